#include "bluetooth_commands.h"

#include "ble/ble_write_watch.h"

#include "command_runner.h"
#include "command_support.h"
#include "console.h"
#include "models/device_model.h"
#include "providers/bluetooth_provider.h"
#include "providers/device_provider.h"
#include "session/device_session.h"
#include "utils/time_scale.h"

#include <QCommandLineParser>
#include <QDeadlineTimer>
#include <QFile>

#include <qcoro/qcorotimer.h>

#include <chrono>

using namespace Qt::StringLiterals;

namespace quillora::cli::bluetooth_commands {

namespace {

/// The discovery screen's scan runs ten one-second ticks.
constexpr int maxScanSeconds = 10;
/// How often a running scan is looked at.
constexpr std::chrono::milliseconds scanPoll{100};
/// How long `wifi` asks for the greeting before it gives up on an address.
constexpr std::chrono::seconds wifiAddressWait{30};

/// One trailing line break ("\n" or "\r\n") is the end of the line the password was typed on,
/// not part of it; everything else is kept as typed.
QString withoutLineBreak(QByteArray bytes)
{
    if (bytes.endsWith('\n'))
        bytes.chop(1);
    if (bytes.endsWith('\r'))
        bytes.chop(1);
    return QString::fromUtf8(bytes);
}

QString readPassword(const Invocation &run)
{
    QByteArray bytes;
    if (run.passwordFromStdin) {
        QFile input;
        if (!input.open(stdin, QIODevice::ReadOnly))
            throw BadInput(u"cannot read the password from standard input"_s);
        bytes = input.readAll();
    } else {
        QFile input(run.passwordFile);
        if (!input.open(QIODevice::ReadOnly))
            throw BadInput(u"cannot read '%1'"_s.arg(run.passwordFile));
        bytes = input.readAll();
    }
    return withoutLineBreak(std::move(bytes));
}

/// Scans until the frame `id` is heard or the scan ends; throws "Device not found in scan
/// results" when it was not heard.
QCoro::Task<ScanResultItem> findFrame(BluetoothProvider &ble, QString id)
{
    const auto lookUp = [&ble, &id]() -> std::optional<ScanResultItem> {
        for (const ScanResultItem &item : ble.scanResults()) {
            if (item.peripheral.uuid == id)
                return item;
        }
        return std::nullopt;
    };
    co_await ble.startScan();
    std::optional<ScanResultItem> found = lookUp();
    while (!found && ble.isScanning()) {
        co_await QCoro::sleepFor(scanPoll);
        found = lookUp();
    }
    co_await ble.stopScan();
    if (!found)
        throw UserError(u"Device not found in scan results"_s);
    co_return *found;
}

/// Finds the frame of --id (or the demo's) and connects to it; throws the discovery screen's
/// message.
QCoro::Task<> findAndConnect(CommandRunner &runner)
{
    const QString id = runner.frameId();
    BluetoothProvider &ble = runner.bluetooth();
    QCoro::Task<ScanResultItem> finding = findFrame(ble, id);
    const ScanResultItem frame = co_await std::move(finding);
    bool connected = false;
    try {
        co_await ble.connectToPeripheral(frame.peripheral);
        connected = true;
    } catch (const Error &) {
        // The reason is in the BLE log (--verbose), as on the discovery screen.
    }
    if (!connected)
        throw UserError(tr("Unable to connect. The device might be busy."));
}

} // namespace

QList<QCommandLineOption> scanOptions()
{
    return {QCommandLineOption(
        u"seconds"_s,
        u"Stop scanning after N seconds (1 to 10); without it the scan runs its full length."_s,
        u"N"_s)};
}

std::optional<QString> readScan(const OptionReading &reading)
{
    if (!reading.parser.isSet(u"seconds"_s))
        return std::nullopt;
    const std::optional<int> value =
        reading::boundedInt(reading.parser.value(u"seconds"_s), 1, maxScanSeconds);
    if (!value)
        return u"--seconds takes a whole number from 1 to %1"_s.arg(maxScanSeconds);
    reading.run.scanSeconds = *value;
    return std::nullopt;
}

QCoro::Task<int> scan(CommandRunner &runner)
{
    BluetoothProvider &ble = runner.bluetooth();
    const int seconds = runner.invocation().scanSeconds;
    co_await ble.startScan(); // "Scan failed: …"
    const QDeadlineTimer deadline = seconds > 0 ? QDeadlineTimer(std::chrono::seconds(seconds))
                                                : QDeadlineTimer(QDeadlineTimer::Forever);
    // The scan ends by itself after its countdown, as on the discovery screen.
    while (ble.isScanning() && !deadline.hasExpired())
        co_await QCoro::sleepFor(scanPoll);
    co_await ble.stopScan();

    const QList<ScanResultItem> &found = ble.scanResults();
    if (found.isEmpty()) {
        Console::err(tr("No devices found"));
        co_return ExitSuccess;
    }
    for (const ScanResultItem &item : found) {
        const QString name = item.name.isEmpty() ? DeviceProvider::defaultDeviceName() : item.name;
        Console::out(u"%1\t%2\t%3"_s.arg(Console::safe(item.peripheral.uuid),
                                         Console::safe(QString(name).replace(u'\t', u' ')),
                                         QString::number(item.rssi)));
    }
    co_return ExitSuccess;
}

QCoro::Task<int> wake(CommandRunner &runner)
{
    co_await findAndConnect(runner);
    BluetoothProvider &ble = runner.bluetooth();
    std::optional<QString> failure;
    {
        // The device screen's "Wake": the pulse, and the time the frame takes to come to.
        DeviceSession session(ble, runner.devices(), runner.frameId());
        try {
            co_await session.wake();
        } catch (const Error &error) {
            failure = tr("Wake failed: ") + error.message();
        }
        co_await ble.manualDisconnect();
    }
    if (failure)
        co_return failed(*failure);
    Console::out(tr("Device wakeup sent"));
    co_return ExitSuccess;
}

QList<QCommandLineOption> wifiOptions()
{
    return {
        QCommandLineOption(u"ssid"_s, u"The network to join, as typed (not trimmed)."_s, u"SSID"_s),
        QCommandLineOption(
            u"password-file"_s,
            u"Read the network's password from FILE, or from standard input when FILE is '-' "
            u"(one trailing line break is dropped)."_s,
            u"FILE"_s),
        QCommandLineOption(u"password-stdin"_s,
                           u"Read the network's password from standard input (one trailing line "
                           u"break is dropped)."_s),
    };
}

std::optional<QString> readWifi(const OptionReading &reading)
{
    const QCommandLineParser &parser = reading.parser;
    Invocation &run = reading.run;
    if (!parser.isSet(u"ssid"_s))
        return u"--ssid is required"_s;
    run.ssid = parser.value(u"ssid"_s);
    if (parser.isSet(u"password-file"_s) == parser.isSet(u"password-stdin"_s))
        return u"give the password with exactly one of --password-file FILE and "
               u"--password-stdin"_s;
    // "--password-file -" reads standard input, as "-" does for every input file.
    run.passwordFromStdin =
        parser.isSet(u"password-stdin"_s) || parser.value(u"password-file"_s) == standardStream;
    if (!run.passwordFromStdin)
        run.passwordFile = parser.value(u"password-file"_s);
    return std::nullopt;
}

QStringList wifiInputs(const Invocation &run)
{
    return run.passwordFile.isEmpty() ? QStringList() : QStringList{run.passwordFile};
}

QCoro::Task<int> wifi(CommandRunner &runner)
{
    const Invocation &run = runner.invocation();
    // Read before any radio work, so a wrong file costs nothing at the frame.
    QString password = readPassword(run);
    if (run.ssid.isEmpty() || password.isEmpty())
        throw BadInput(tr("Please enter WiFi name and password"));

    co_await findAndConnect(runner);
    BluetoothProvider &ble = runner.bluetooth();
    DeviceProvider &devices = runner.devices();
    std::optional<QString> failure;
    std::optional<QString> address;
    {
        // Brought up as the device screen brings a frame up and gives it WiFi.
        DeviceSession session(ble, devices, runner.frameId());
        try {
            // The pulse's refusal may come while the credentials go out.
            BleWriteWatch writes;
            co_await session.wakeAndSettle(writes);
            bool sent = false;
            try {
                co_await session.connectWiFi(run.ssid, password);
                sent = true;
            } catch (const Error &) {
                // "Data length exceeds MTU limit", a lost link…: the BLE log has it.
            }
            password.clear();
            co_await writes.settle(); // the pulse's verdict came while the credentials went out
            if (!sent)
                throw UserError(tr("Unable to configure WiFi"));
            Console::err(tr("WiFi configuration sent"));
            // The frame on the network it was given, no longer joining: an address from
            // before the credentials does not count.
            const QString ssid = run.ssid;
            std::function<bool(const DeviceModel &)> joined = [ssid](const DeviceModel &record) {
                return !record.wifiIP().isEmpty() && record.wifiSSID() == ssid &&
                       record.connectingSSID().isEmpty();
            };
            constexpr int polls =
                int(std::chrono::milliseconds(wifiAddressWait) / DeviceSession::pollInterval);
            // A refused greeting is only logged: the next poll asks again.
            BleWriteWatch greetings;
            const bool answered = co_await session.awaitGreeting(
                greetings, std::move(joined), polls, DeviceSession::AskFailures::Retry);
            if (!answered)
                throw UserError(tr("Unable to configure WiFi"));
            address = devices.connectedDevice()->wifiIP();
        } catch (const Error &error) {
            failure = error.message();
        }
        co_await ble.manualDisconnect();
    }
    if (failure)
        co_return failed(*failure);
    Console::out(Console::safe(*address));
    co_return ExitSuccess;
}

} // namespace quillora::cli::bluetooth_commands
