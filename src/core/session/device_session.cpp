#include "device_session.h"

#include "imaging/serial_image_loader.h"
#include "models/device_model.h"
#include "models/firmware_image.h"
#include "providers/bluetooth_provider.h"
#include "providers/device_provider.h"
#include "services/http_service.h"
#include "services/update_service.h"
#include "utils/async.h"
#include "utils/errors.h"
#include "utils/file_read.h"
#include "utils/time_scale.h"

#include <QFileInfo>
#include <QSettings>

#include <qcoro/qcorotimer.h>

using namespace Qt::StringLiterals;

namespace quillora {

DeviceSession::DeviceSession(BluetoothProvider &bluetooth, DeviceProvider &devices,
                             QString remoteId, QObject *parent)
    : QObject(parent)
    , m_bluetooth(&bluetooth)
    , m_devices(&devices)
    , m_remoteId(std::move(remoteId))
{
    m_keepAlive.setInterval(TimeScale::scaled(keepAliveInterval));
    connect(&m_keepAlive, &QTimer::timeout, this,
            [this] { startDetached(keepAliveTick(), u"keep-alive"_s); });
    // While the session lives, a greeting without a network is its to handle.
    bluetooth.setOnWifiConfigNeeded([self = QPointer<DeviceSession>(this)] {
        if (self)
            self->onWifiConfigNeeded();
    });
    connect(&devices, &DeviceProvider::changed, this, &DeviceSession::onDeviceChanged);
    connect(&devices, &DeviceProvider::unusableWifiAddress, this,
            &DeviceSession::wifiAddressUnusable);
    onDeviceChanged();
}

DeviceSession::~DeviceSession()
{
    m_keepAlive.stop();
    SerialImageLoader::instance().cancelAll();
    SerialImageLoader::instance().setFrameIdentity({});
    if (m_bluetooth) {
        m_bluetooth->setOnWifiConfigNeeded({});
        startDetached(m_bluetooth->manualDisconnect(), u"manualDisconnect on close"_s);
    }
    if (m_devices)
        m_devices->disconnectDevice(m_remoteId);
}

QCoro::Task<> DeviceSession::bringUp()
{
    QPointer<DeviceSession> self(this);
    // The holders outlive every session; the session itself may go at any wait.
    DeviceProvider *devices = m_devices;
    // An address that came before the session did is told now; later ones as they come.
    if (devices->connectedDevice() && !devices->connectedDevice()->unusableWifiIP().isEmpty())
        Q_EMIT wifiAddressUnusable();
    // The platform's time to refuse each write runs alongside these waits: a refusal ends the
    // wait it comes in, and the steps keep their own timing.
    BleWriteWatch writes;
    co_await wakeAndSettle(writes);
    if (!self)
        co_return;
    std::function<bool(const DeviceModel &)> hasAddress = [](const DeviceModel &device) {
        return !device.wifiIP().isEmpty();
    };
    co_await awaitGreeting(writes, std::move(hasAddress));
    if (!self)
        co_return;
    if (devices->isWifiConnected()) {
        const QString ip = devices->connectedDevice()->wifiIP();
        startDetached(devices->getDeviceInfo(ip), u"getDeviceInfo"_s);
        m_wifiAnnounced = true;
        Q_EMIT wifiReady(ip); // the playlists and albums load here, in that order
    }
    m_broughtUp = true;
    m_keepAlive.start();
    // The last greeting may still be refused (the frame then never reported an address): that
    // fails the bring-up as any refusal before it, and the keep-alive stops again.
    std::exception_ptr refused;
    try {
        co_await writes.settle();
    } catch (...) {
        refused = std::current_exception();
    }
    if (refused) {
        if (self) {
            m_keepAlive.stop();
            m_broughtUp = false;
        }
        std::rethrow_exception(refused);
    }
}

QCoro::Task<> DeviceSession::wakeAndSettle(BleWriteWatch &writes)
{
    BluetoothProvider *bluetooth = m_bluetooth;
    co_await bluetooth->sendWake(&writes);
    co_await writes.pause(TimeScale::scaled(wakeSettle));
}

QCoro::Task<bool> DeviceSession::awaitGreeting(BleWriteWatch &writes,
                                               std::function<bool(const DeviceModel &)> answered,
                                               int polls, AskFailures failures)
{
    QPointer<DeviceSession> self(this);
    BluetoothProvider *bluetooth = m_bluetooth;
    DeviceProvider *devices = m_devices;
    BleWriteWatch *watch = &writes;
    const auto ask = [bluetooth, watch, failures]() -> QCoro::Task<> {
        try {
            co_await bluetooth->getGreetInfo(watch);
        } catch (const std::exception &) {
            if (failures == AskFailures::Throw)
                throw;
        }
    };
    // A refusal ends the pause it comes in when failures count; otherwise the next turn asks
    // again (the refusal is in the BLE log).
    const auto pause = [watch, failures]() -> QCoro::Task<> {
        if (failures == AskFailures::Throw)
            co_await watch->pause(TimeScale::scaled(pollInterval));
        else
            co_await QCoro::sleepFor(TimeScale::scaled(pollInterval));
    };
    const auto hasAnswered = [devices, &answered] {
        const auto &device = devices->connectedDevice();
        return device && answered(*device);
    };
    co_await ask();
    for (int i = 0; i < polls && self; ++i) {
        co_await pause();
        if (!self)
            co_return false;
        if (hasAnswered())
            co_return true;
        if (i % 2 == 1)
            co_await ask();
    }
    co_return self &&hasAnswered();
}

QCoro::Task<> DeviceSession::keepAliveTick()
{
    QPointer<DeviceSession> self(this);
    DeviceProvider *devices = m_devices;
    if (!devices)
        co_return;
    const auto &device = devices->connectedDevice();
    if (!device || device->wifiIP().isEmpty())
        co_return;
    const QString ip = device->wifiIP();
    try {
        co_await devices->whistle(ip);
    } catch (const std::exception &) {
        co_return; // an unanswered tick changes nothing
    }
    if (!self)
        co_return;
    co_await devices->getDeviceInfo(ip);
}

QCoro::Task<> DeviceSession::leave()
{
    QPointer<DeviceSession> self(this);
    BluetoothProvider *bluetooth = m_bluetooth;
    DeviceProvider *devices = m_devices;
    // A frame taking new firmware restarts by itself; a sleep request would only disturb it.
    if (devices->isWifiConnected() && !bluetooth->isOtaInProgress()) {
        try {
            co_await devices->sleep();
        } catch (const std::exception &) {
            // A frame that cannot be put to sleep is still let go.
        }
        if (!self)
            co_return;
    }
    m_keepAlive.stop();
    startDetached(bluetooth->manualDisconnect(), u"manualDisconnect"_s);
    devices->disconnectDevice(m_remoteId);
}

QCoro::Task<> DeviceSession::wake()
{
    BluetoothProvider *bluetooth = m_bluetooth;
    // A refused pulse fails the wait for the confirmation when it comes, not after it.
    BleWriteWatch writes;
    co_await bluetooth->ensureConnected(&writes);
    co_await bluetooth->sendWake(&writes);
    co_await writes.pause(TimeScale::scaled(wakeConfirmDelay));
    co_await writes.settle();
}

QCoro::Task<> DeviceSession::connectWiFi(QString ssid, QString password)
{
    QPointer<DeviceSession> self(this);
    // Known before the command goes out: the frame may give up before the write is confirmed.
    m_joining = ssid;
    std::exception_ptr failure;
    try {
        co_await m_bluetooth->connectWiFi(ssid, password);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (self)
            m_joining.clear();
        std::rethrow_exception(failure);
    }
}

void DeviceSession::onDeviceChanged()
{
    if (!m_devices)
        return;
    const auto &device = m_devices->connectedDevice();
    // The cached pictures are this frame's: by its serial number once its information is read,
    // by its link until then.
    SerialImageLoader::instance().setFrameIdentity(device && !device->serialNumber().isEmpty()
                                                       ? device->serialNumber()
                                                       : u"link:"_s + m_remoteId);
    if (!m_joining.isEmpty() && device &&
        (!device->wifiIP().isEmpty() || device->wifiSSID() == m_joining))
        m_joining.clear(); // joined
    // A frame given WiFi after it was brought up: its lists load once it has an address, as
    // they would have had it been on WiFi from the start.
    if (m_broughtUp && !m_wifiAnnounced && m_devices->isWifiConnected()) {
        m_wifiAnnounced = true;
        Q_EMIT wifiReady(device->wifiIP());
    }
}

void DeviceSession::onWifiConfigNeeded()
{
    if (!m_joining.isEmpty()) {
        const QString ssid = std::exchange(m_joining, QString());
        Q_EMIT joinFailed(ssid);
    }
    Q_EMIT wifiConfigNeeded();
}

QCoro::Task<bool> DeviceSession::shouldOfferLogging(QString ip)
{
    if (QSettings().value(QString(logPromptDismissedKey), false).toBool())
        co_return false;
    HttpService http(u"http://"_s + ip);
    try {
        const QJsonObject config = co_await http.getLogConfig();
        co_return !config.value(u"log_on").toBool(false);
    } catch (const std::exception &) {
        co_return false;
    }
}

QCoro::Task<bool> DeviceSession::enableLogging(QString ip)
{
    HttpService http(u"http://"_s + ip);
    try {
        co_return co_await http.updateLogConfig(7, true);
    } catch (const std::exception &) {
        co_return false;
    }
}

void DeviceSession::dismissLoggingOffer()
{
    QSettings settings;
    settings.setValue(QString(logPromptDismissedKey), true);
    // Checked through to the disk: a full disk means the offer comes again, nothing worse.
    settings.sync();
    if (settings.status() != QSettings::NoError)
        qWarning("Cannot store that the logging offer was dismissed: the settings file cannot be "
                 "written");
}

QCoro::Task<> DeviceSession::updateFirmware(QString ip, QString path)
{
    QPointer<BluetoothProvider> bluetooth(m_bluetooth);
    std::exception_ptr failure;
    try {
        // An empty or oversized file is refused before anything is read or sent.
        const QString refused = firmware_image::refusal(path);
        if (!refused.isEmpty())
            throw UserError(refused);
        bluetooth->setOtaInProgress(true);
        // Off the window's thread: firmware images can be large.
        const FileRead read = co_await readWholeFile(path);
        if (!read.error.isEmpty())
            throw UserError(u"Cannot read %1: %2"_s.arg(QFileInfo(path).fileName(), read.error));
        // The file may have changed since it was looked at.
        const QString refusedBytes =
            firmware_image::refusalForSize(QFileInfo(path).fileName(), read.bytes.size());
        if (!refusedBytes.isEmpty())
            throw UserError(refusedBytes);
        HttpService http(u"http://"_s + ip);
        const bool accepted = co_await http.otaUpdate(read.bytes);
        if (!accepted)
            throw UserError(u"Device returned failure"_s);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && bluetooth)
        bluetooth->setOtaInProgress(false);
    // Let the flag go also when the session has ended meanwhile: left set, it would keep every
    // later dropped link from being reconnected.
    if (bluetooth)
        QTimer::singleShot(TimeScale::scaled(otaFlagHold), bluetooth, [bluetooth] {
            if (bluetooth && bluetooth->isOtaInProgress())
                bluetooth->setOtaInProgress(false);
        });
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> DeviceSession::checkForUpdates(std::optional<QString> updateServiceHost)
{
    QPointer<DeviceSession> self(this);
    UpdateService desktopService(updateServiceHost);
    UpdateService firmwareService(updateServiceHost);
    // Both requests run at once; the tasks start as they are made.
    QCoro::Task<std::optional<UpdateInfo>> desktopRequest = desktopService.getDesktopUpdateInfo();
    QCoro::Task<std::optional<UpdateInfo>> firmwareRequest = firmwareService.getFirmwareInfo();
    std::optional<UpdateInfo> desktop = co_await std::move(desktopRequest);
    std::optional<UpdateInfo> firmware = co_await std::move(firmwareRequest);
    if (!self)
        co_return;
    m_desktopUpdate = std::move(desktop);
    m_firmwareUpdate = std::move(firmware);
    Q_EMIT changed();
}

bool DeviceSession::hasAppUpdate(const QString &appVersion) const
{
    return m_desktopUpdate && !appVersion.isEmpty() &&
           compareVersions(m_desktopUpdate->version, appVersion) > 0;
}

bool DeviceSession::hasFirmwareUpdate() const
{
    if (!m_devices)
        return false;
    const auto &device = m_devices->connectedDevice();
    return m_firmwareUpdate && device && !device->firmwareVersion().isEmpty() &&
           compareVersions(m_firmwareUpdate->version, device->firmwareVersion()) > 0;
}

} // namespace quillora
