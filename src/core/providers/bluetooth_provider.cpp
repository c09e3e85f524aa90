#include "bluetooth_provider.h"

#include "ble/ble_central_factory.h"
#include "ble/frame_gatt.h"
#include "providers/device_provider.h"
#include "providers/provider_registry.h"
#include "services/ble_log_service.h"
#include "utils/async.h"
#include "utils/errors.h"
#include "utils/json.h"
#include "utils/time_scale.h"

#include <QJsonArray>
#include <QPointer>
#include <QStringDecoder>

#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <exception>

using namespace Qt::StringLiterals;

namespace quillora {

namespace {

/// The text of whatever a step threw.
QString failureText(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const Error &error) {
        return error.message();
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return u"Unknown error"_s;
    }
}

/// Raised when the holder went away while one of its operations waited.
[[noreturn]] void throwClosed()
{
    throw BleError(u"Bluetooth link closed"_s);
}

/// A JSON value as the log shows it: strings bare, absent or null as "null".
QString valueText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return u"null"_s;
    case QJsonValue::Bool:
        return value.toBool() ? u"true"_s : u"false"_s;
    case QJsonValue::Double:
        // Whole numbers without an exponent; others (1.5, 1e+52) as the number's shortest text.
        if (json::isIntegral(value))
            return QString::number(value.toInteger());
        return QString::number(value.toDouble());
    case QJsonValue::Array:
    case QJsonValue::Object:
        return QString::fromUtf8(json::encode(value));
    }
    return {};
}

bool isFrameMessage(const QJsonValue &msg, QStringView name)
{
    return msg.isString() && msg.toString() == name;
}

} // namespace

/// One connection attempt under way. Its token goes when the attempt ends; a caller that waits
/// for the attempt resumes then and takes its outcome.
struct BluetoothProvider::PendingConnection
{
    std::unique_ptr<QObject> token = std::make_unique<QObject>();
    Origin origin = Origin::User;
    /// The user left the frame: the attempt stops at its next step, and a connected event that
    /// still comes for it drops that link.
    bool abandoned = false;
    std::exception_ptr failure{};
};

BluetoothProvider::BluetoothProvider(ProviderRegistry &context, std::unique_ptr<BleCentral> central,
                                     QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_centralManager(central ? std::move(central) : createPlatformBleCentral())
    , m_logService(BleLogService::instance())
{
    m_scanTimer.setSingleShot(false);
    connect(&m_scanTimer, &QTimer::timeout, this, [this] {
        if (m_scanCountdown < 1) {
            m_scanTimer.stop();
            startDetached(stopScan(), u"stopScan"_s);
            return;
        }
        --m_scanCountdown;
        Q_EMIT changed();
    });
    m_reconnectTimer.setSingleShot(true);
    connect(&m_reconnectTimer, &QTimer::timeout, this,
            [this] { startDetached(reconnectAttempt(m_reconnectPeripheral), u"reconnection"_s); });

    m_logService.info(u"BluetoothProvider initialized"_s);
    initListeners();
}

BluetoothProvider::~BluetoothProvider()
{
    dispose();
}

void BluetoothProvider::setOnWifiConfigNeeded(std::function<void()> callback)
{
    m_onWifiConfigNeeded = std::move(callback);
}

void BluetoothProvider::initListeners()
{
    m_logService.info(u"Setting up BLE listeners"_s);

    disconnect(m_discoveredSubscription);
    m_discoveredSubscription = connect(m_centralManager.get(), &BleCentral::discovered, this,
                                       &BluetoothProvider::handleDiscovered);

    disconnect(m_connectionStateSubscription);
    m_connectionStateSubscription =
        connect(m_centralManager.get(), &BleCentral::connectionStateChanged, this,
                [this](const BlePeripheral &peripheral, BleConnectionState state) {
                    m_logService.connection(u"connectionStateChanged event: "_s + toText(state),
                                            u"peripheral: "_s + peripheral.uuid);
                    handleConnectionStateChanged(peripheral, state);
                });

    disconnect(m_notificationSubscription);
    m_notificationSubscription =
        connect(m_centralManager.get(), &BleCentral::characteristicValueReceived, this,
                [this](const BleCharacteristic &, const QByteArray &value) {
                    if (!m_currentDevice)
                        return;
                    handleNotificationData(m_currentDevice->peripheral.uuid, value);
                });

    m_logService.info(u"BLE listeners setup complete"_s);
}

void BluetoothProvider::dispose()
{
    disconnect(m_discoveredSubscription);
    disconnect(m_connectionStateSubscription);
    disconnect(m_notificationSubscription);
    m_reconnectTimer.stop();
    m_scanTimer.stop();
    disconnect(this, &BluetoothProvider::changed, nullptr, nullptr);
}

// Scanning -------------------------------------------------------------------------------------

QCoro::Task<> BluetoothProvider::startScan()
{
    if (m_isScanning)
        co_return;
    QPointer<BluetoothProvider> self(this);
    std::exception_ptr failure;
    try {
        m_logService.info(u"Starting BLE scan..."_s);
        m_isScanning = true;
        m_scanCountdown = scanDurationTicks;
        m_scanResults.clear();
        Q_EMIT changed();

        m_scanTimer.start(TimeScale::scaled(scanTick));

        co_await m_centralManager->startDiscovery();
        if (!self)
            throwClosed();
        m_logService.info(u"BLE scan started successfully"_s);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    if (!self)
        std::rethrow_exception(failure);
    // The countdown keeps running; its end stops the scan as usual.
    const QString text = failureText(failure);
    m_logService.error(u"Scan failed"_s, text);
    m_isScanning = false;
    Q_EMIT changed();
    throw BleError(u"Scan failed: "_s + text);
}

QCoro::Task<> BluetoothProvider::stopScan()
{
    QPointer<BluetoothProvider> self(this);
    m_logService.info(u"Stopping BLE scan..."_s);
    m_scanTimer.stop();
    m_isScanning = false;
    m_scanCountdown = scanDurationTicks;
    std::exception_ptr failure;
    try {
        co_await m_centralManager->stopDiscovery();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        m_logService.error(u"Error stopping scan"_s, failureText(failure));
    else
        m_logService.info(u"BLE scan stopped, found %1 devices"_s.arg(m_scanResults.size()));
    Q_EMIT changed();
}

void BluetoothProvider::handleDiscovered(const BleDiscovery &event)
{
    const QString name = event.localName.value_or(QString());
    const QBluetoothUuid mainService = frame_gatt::mainServiceUuid();
    const bool hasService = event.serviceUuids.contains(mainService);
    bool hasMfg = false;
    QStringList companyIds;
    for (const BleManufacturerData &entry : event.manufacturerData) {
        if (entry.companyId == frame_gatt::companyIdPrimary ||
            entry.companyId == frame_gatt::companyIdSecondary)
            hasMfg = true;
        companyIds.append(u"0x"_s + QString::number(entry.companyId, 16));
    }
    QStringList services;
    for (const QBluetoothUuid &uuid : event.serviceUuids)
        services.append(bleUuidText(uuid).left(8));

    m_logService.discovery(u"RAW: "_s + (name.isEmpty() ? u"(no name)"_s : name),
                           u"UUID: %1..., RSSI: %2, mfg: [%3], svc: [%4]"_s.arg(
                               event.peripheral.uuid.left(8), QString::number(event.rssi),
                               companyIds.join(u','), services.join(u',')));
    if (!hasService && !hasMfg)
        return;

    m_logService.discovery(u"MATCHED: "_s + (name.isEmpty() ? u"Unknown"_s : name),
                           u"hasService: %1, hasMfg: %2"_s.arg(hasService ? u"true"_s : u"false"_s,
                                                               hasMfg ? u"true"_s : u"false"_s));

    const auto found =
        std::find_if(m_scanResults.begin(), m_scanResults.end(), [&](const ScanResultItem &item) {
            return item.peripheral.uuid == event.peripheral.uuid;
        });
    int rssi = event.rssi;
    if (rssi == rssiUnavailable)
        rssi = found != m_scanResults.end() ? found->rssi : rssiUnknown;
    ScanResultItem item{event.peripheral, name, rssi};
    // A frame advertises several times a second; the same advertisement again changes nothing.
    if (found != m_scanResults.end() && *found == item)
        return;
    if (found != m_scanResults.end())
        *found = std::move(item);
    else
        m_scanResults.append(std::move(item));
    std::stable_sort(
        m_scanResults.begin(), m_scanResults.end(),
        [](const ScanResultItem &a, const ScanResultItem &b) { return a.name < b.name; });
    Q_EMIT changed();
}

QCoro::Task<> BluetoothProvider::disconnectAllDevices()
{
    QPointer<BluetoothProvider> self(this);
    const bool forgotten = co_await forgetCurrentDevice(false);
    if (!self)
        co_return;
    if (forgotten) {
        m_isConnected = false;
        Q_EMIT changed();
    }
    co_await stopScan();
}

QCoro::Task<bool> BluetoothProvider::forgetCurrentDevice(bool leaving)
{
    QPointer<BluetoothProvider> self(this);
    m_isManualDisconnect = true;
    // Leaving a frame abandons the attempts under way too: each stops at its next step, and a
    // connected event that still comes for one of them drops that link. (The discovery screen
    // drops earlier links as it opens, while the user may already be connecting from it.)
    if (leaving) {
        ++m_linkGeneration;
        for (const std::shared_ptr<PendingConnection> &attempt : std::as_const(m_connecting)) {
            if (attempt->origin == Origin::Link)
                attempt->abandoned = true;
        }
    }
    m_reconnectTimer.stop();
    m_isReconnecting = false;
    m_reconnectAttempts = 0;
    if (!m_currentDevice)
        co_return false;
    const BlePeripheral peripheral = m_currentDevice->peripheral;
    try {
        co_await m_centralManager->disconnectPeripheral(peripheral);
    } catch (...) {
        // The frame is forgotten whether or not the platform confirms.
    }
    if (!self)
        co_return false;
    m_currentDevice.reset();
    co_return true;
}

// Connection -----------------------------------------------------------------------------------

QCoro::Task<> BluetoothProvider::cleanupCurrentDevice()
{
    if (!m_currentDevice)
        co_return;
    // Forgotten before the link closes: the disconnection event this causes must not look like
    // the loss of the current frame, which would arm a reconnection to the frame being left.
    const BlePeripheral peripheral = m_currentDevice->peripheral;
    m_currentDevice.reset();
    m_isConnected = false;
    try {
        co_await m_centralManager->disconnectPeripheral(peripheral);
    } catch (...) {
        // A link that cannot be closed is forgotten all the same.
    }
}

void BluetoothProvider::throwIfAbandoned(const PendingConnection &attempt)
{
    if (attempt.abandoned)
        throw BleError(u"Connection cancelled"_s);
}

QCoro::Task<> BluetoothProvider::connectToPeripheral(BlePeripheral peripheral)
{
    co_await connectSerialised(std::move(peripheral), Origin::User);
}

QCoro::Task<> BluetoothProvider::connectSerialised(BlePeripheral peripheral, Origin origin)
{
    QPointer<BluetoothProvider> self(this);
    const quint64 generation = m_linkGeneration;
    // One attempt per frame at a time: two would make each other fail. A caller that comes
    // while one runs takes its outcome; after an attempt the user abandoned, it makes its own.
    for (;;) {
        const std::shared_ptr<PendingConnection> running = m_connecting.value(peripheral.uuid);
        if (!running)
            break;
        m_logService.connection(u"Connection already in progress, waiting for it"_s,
                                u"UUID: "_s + peripheral.uuid);
        QObject *token = running->token.get();
        if (token) {
            const bool ended = co_await signalOnce(token, &QObject::destroyed);
            Q_UNUSED(ended)
        }
        if (!self)
            throwClosed();
        // The link's own attempts end when the user has left the frame meanwhile.
        if (origin == Origin::Link && generation != m_linkGeneration)
            throw BleError(u"Connection cancelled"_s);
        if (!running->abandoned) {
            if (running->failure)
                std::rethrow_exception(running->failure);
            co_return;
        }
    }

    auto pending = std::make_shared<PendingConnection>();
    pending->origin = origin;
    pending->abandoned = origin == Origin::Link && generation != m_linkGeneration;
    m_connecting.insert(peripheral.uuid, pending);
    std::exception_ptr failure;
    try {
        co_await connectOnce(peripheral, pending);
    } catch (...) {
        failure = std::current_exception();
    }
    pending->failure = failure;
    if (self && m_connecting.value(peripheral.uuid) == pending)
        m_connecting.remove(peripheral.uuid);
    // Callers waiting for this attempt resume here, each with its outcome.
    pending->token.reset();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> BluetoothProvider::connectOnce(BlePeripheral peripheral,
                                             std::shared_ptr<PendingConnection> attempt)
{
    QPointer<BluetoothProvider> self(this);
    m_logService.connection(u"Connecting to peripheral..."_s, u"UUID: "_s + peripheral.uuid);
    std::exception_ptr failure;
    try {
        co_await cleanupCurrentDevice();
        if (!self)
            throwClosed();

        m_logService.connection(u"Calling centralManager.connect()"_s);
        co_await m_centralManager->connectPeripheral(peripheral);
        if (!self)
            throwClosed();
        m_logService.connection(u"centralManager.connect() returned successfully"_s);
        throwIfAbandoned(*attempt);

        m_logService.connection(u"Requesting MTU %1..."_s.arg(frame_gatt::requestedMtu));
        try {
            const int mtu =
                co_await m_centralManager->requestMtu(peripheral, frame_gatt::requestedMtu);
            if (self)
                m_logService.connection(u"MTU negotiated"_s, u"mtu: %1"_s.arg(mtu));
        } catch (...) {
            // Some platforms refuse every request; commands stay within 240 bytes anyway.
            if (self)
                m_logService.error(u"MTU negotiation failed (continuing anyway)"_s,
                                   failureText(std::current_exception()));
        }
        if (!self)
            throwClosed();
        throwIfAbandoned(*attempt);

        DeviceConnectionInfo started;
        started.peripheral = peripheral;
        m_currentDevice = started;

        m_logService.connection(u"Discovering services and characteristics..."_s);
        // No braced aggregate temporary inside a co_await operand: GCC 12 destroys its members
        // twice (docs/pitfalls.md).
        const DeviceConnectionInfo info =
            co_await discoverServicesAndCharacteristics(peripheral, std::move(started));
        if (!self)
            throwClosed();
        throwIfAbandoned(*attempt);
        // A disconnection during discovery has forgotten the device; it is not brought back.
        if (m_currentDevice && m_currentDevice->peripheral == peripheral)
            m_currentDevice = info;
        m_logService.connection(u"Services and characteristics discovered"_s);
        m_logService.connection(u"Connection complete"_s);
        // Reconnection attempts are counted until a set-up succeeds, not until the link is up.
        m_reconnectAttempts = 0;
        if (m_recordMadeFor == peripheral.uuid)
            m_recordMadeFor.clear();
        Q_EMIT changed();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    if (!self)
        std::rethrow_exception(failure);
    m_logService.error(u"Connection failed"_s, failureText(failure));
    // A record that this link's connected event made is not left behind for the next frame.
    if (m_recordMadeFor == peripheral.uuid) {
        m_recordMadeFor.clear();
        m_context.get<DeviceProvider>().disconnectDevice(peripheral.uuid);
    }
    try {
        co_await m_centralManager->disconnectPeripheral(peripheral);
    } catch (...) {
        // The original failure is what the caller needs to see.
    }
    std::rethrow_exception(failure);
}

QCoro::Task<DeviceConnectionInfo>
BluetoothProvider::discoverServicesAndCharacteristics(BlePeripheral peripheral,
                                                      DeviceConnectionInfo info)
{
    QPointer<BluetoothProvider> self(this);
    std::exception_ptr failure;
    try {
        m_logService.info(u"Calling discoverGATT..."_s);
        const QList<BleService> services = co_await m_centralManager->discoverGatt(peripheral);
        if (!self)
            throwClosed();
        m_logService.info(u"Found %1 services"_s.arg(services.size()));

        for (const BleService &service : services) {
            m_logService.info(u"Service: "_s + bleUuidText(service.uuid));
            if (service.uuid == frame_gatt::mainServiceUuid()) {
                m_logService.info(u"Found main service (FFF0)"_s);
                for (const BleCharacteristic &characteristic : service.characteristics) {
                    m_logService.info(u"  Characteristic: "_s + bleUuidText(characteristic.uuid));
                    if (characteristic.uuid == frame_gatt::notifyCharacteristicUuid()) {
                        info.notifyCharacteristic = characteristic;
                        m_logService.info(u"  -> Notify characteristic (FFF1) assigned"_s);
                        continue;
                    }
                    if (characteristic.uuid == frame_gatt::writeCharacteristicUuid()) {
                        info.writeCharacteristic = characteristic;
                        m_logService.info(u"  -> Write characteristic (FFF2) assigned"_s);
                    }
                }
            } else if (service.uuid == frame_gatt::wakeServiceUuid()) {
                m_logService.info(u"Found wake service (F000)"_s);
                for (const BleCharacteristic &characteristic : service.characteristics) {
                    m_logService.info(u"  Characteristic: "_s + bleUuidText(characteristic.uuid));
                    if (characteristic.uuid == frame_gatt::wakeCharacteristicUuid()) {
                        info.wakeCharacteristic = characteristic;
                        m_logService.info(u"  -> Wake characteristic (F001) assigned"_s);
                    }
                }
            }
        }

        if (!info.notifyCharacteristic) {
            m_logService.error(u"Notify characteristic NOT FOUND"_s);
            throw BleError(u"通知特征值未找到"_s);
        }
        if (!info.writeCharacteristic) {
            m_logService.error(u"Write characteristic NOT FOUND"_s);
            throw BleError(u"写入特征值未找到"_s);
        }

        m_logService.info(u"Enabling notifications on FFF1..."_s);
        co_await m_centralManager->setNotifyValue(*info.notifyCharacteristic, true);
        if (!self)
            throwClosed();
        m_logService.info(u"Notifications enabled successfully"_s);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return info;
    if (!self)
        std::rethrow_exception(failure);
    const QString text = failureText(failure);
    m_logService.error(u"discoverServicesAndCharacteristics failed"_s, text);
    throw BleError(u"发现服务和特征值失败: "_s + text);
}

void BluetoothProvider::handleConnectionStateChanged(const BlePeripheral &peripheral,
                                                     BleConnectionState state)
{
    DeviceProvider &devices = m_context.get<DeviceProvider>();
    m_logService.connection(u"Connection state changed: "_s + toText(state),
                            u"deviceId: "_s + peripheral.uuid);

    const std::shared_ptr<PendingConnection> attempt = m_connecting.value(peripheral.uuid);
    if (state == BleConnectionState::Connected && attempt && attempt->abandoned) {
        // The user left this frame while the attempt was under way: the link goes again and
        // nothing of it reaches the holder or the device record.
        m_logService.connection(u"Dropping a connection that was cancelled"_s,
                                u"deviceId: "_s + peripheral.uuid);
        startDetached(m_centralManager->disconnectPeripheral(peripheral), u"disconnect"_s);
        return;
    }

    if (state == BleConnectionState::Connected) {
        m_isConnected = true;
        m_isReconnecting = false;
        m_isManualDisconnect = false;
        // The attempt counter is reset once set-up succeeds (connectOnce): a frame whose link
        // comes up but whose set-up fails must not be retried for ever.
        m_reconnectTimer.stop();

        // A held record is reused only for the frame it belongs to.
        const std::optional<DeviceModel> held = devices.connectedDevice();
        if (!held || !DeviceProvider::isSameFrame(*held, peripheral.uuid)) {
            const auto item = std::find_if(m_scanResults.cbegin(), m_scanResults.cend(),
                                           [&](const ScanResultItem &candidate) {
                                               return candidate.peripheral.uuid == peripheral.uuid;
                                           });
            devices.connectDeviceFromPeripheral(
                peripheral.uuid, item != m_scanResults.cend() ? item->name : QString());
            m_recordMadeFor = peripheral.uuid;
        } else if (!devices.connectedDevice()->wifiIP().isEmpty()) {
            // A known, networked frame came back: point HTTP at it again and refresh its record.
            const QString ip = devices.connectedDevice()->wifiIP();
            devices.setConnectedDevice(devices.connectedDevice());
            QPointer<DeviceProvider> target(&devices);
            QTimer::singleShot(TimeScale::scaled(deviceInfoRefreshDelay), this, [target, ip] {
                if (target)
                    startDetached(target->getDeviceInfo(ip), u"getDeviceInfo"_s);
            });
        }
    } else {
        m_isConnected = false;
        std::optional<BlePeripheral> remembered;
        if (m_currentDevice)
            remembered = m_currentDevice->peripheral;
        m_currentDevice.reset();

        const bool wasManual = m_isManualDisconnect;
        if (wasManual || m_isOtaInProgress || !remembered) {
            m_isManualDisconnect = false;
            m_isReconnecting = false;
            m_reconnectAttempts = 0;
            m_reconnectTimer.stop();
            if (wasManual)
                devices.disconnectDevice(peripheral.uuid);
        } else {
            startAutoReconnect(*remembered);
        }
    }
    Q_EMIT changed();
}

void BluetoothProvider::startAutoReconnect(const BlePeripheral &peripheral)
{
    if (!m_isOtaInProgress && m_reconnectAttempts < maxReconnectAttempts) {
        m_isReconnecting = true;
        ++m_reconnectAttempts;
        m_reconnectPeripheral = peripheral;
        m_reconnectTimer.start(TimeScale::scaled(reconnectDelay));
    } else {
        m_isReconnecting = false;
    }
}

QCoro::Task<> BluetoothProvider::reconnectAttempt(BlePeripheral peripheral)
{
    if (!m_isReconnecting || m_isOtaInProgress)
        co_return;
    QPointer<BluetoothProvider> self(this);
    const quint64 generation = m_linkGeneration;
    bool failed = false;
    try {
        co_await connectSerialised(peripheral, Origin::Link);
        if (!self)
            co_return;
        co_await QCoro::sleepFor(settlePause);
    } catch (...) {
        failed = true;
    }
    if (!self)
        co_return;
    if (failed) {
        // Another attempt unless reconnection was cancelled meanwhile or has run out. When the
        // link came up before set-up failed, its disconnection has armed the next attempt
        // already: one failure counts once.
        if (m_isReconnecting && !m_reconnectTimer.isActive())
            startAutoReconnect(peripheral);
        Q_EMIT changed();
        co_return;
    }
    if (generation != m_linkGeneration)
        co_return; // the user left the frame meanwhile
    try {
        // Refusals that come after the greeting went out are only logged: nothing waits here.
        BleWriteWatch watch;
        co_await wakeAndGreet(watch);
    } catch (...) {
        // The link is up; a frame that does not wake or greet is asked again by the screens.
    }
}

QCoro::Task<> BluetoothProvider::sendWake(BleWriteWatch *watch)
{
    QPointer<BluetoothProvider> self(this);
    m_logService.sent(u"Sending WAKE command"_s);
    if (!m_currentDevice) {
        m_logService.error(u"sendWake: No device connected"_s);
        throw BleError(u"No device connected"_s);
    }
    if (!m_currentDevice->wakeCharacteristic) {
        m_logService.error(u"sendWake: Wake characteristic not found"_s);
        throw BleError(u"Wake characteristic not found"_s);
    }
    const BleCharacteristic wake = *m_currentDevice->wakeCharacteristic;
    std::shared_ptr<BleWriteCheck> high;
    std::shared_ptr<BleWriteCheck> low;
    std::exception_ptr failure;
    try {
        // The pulse's two writes go out wakePulseGap apart. Whether the platform refused either
        // is known only some time after each; the caller's own waits run meanwhile.
        m_logService.sent(u"Writing 0x01 to wake characteristic"_s);
        high = co_await m_centralManager->writeWithoutResponse(wake, QByteArray(1, '\x01'));
        if (!self)
            throwClosed();
        co_await QCoro::sleepFor(wakePulseGap);
        if (!self)
            throwClosed();
        m_logService.sent(u"Writing 0x00 to wake characteristic"_s);
        low = co_await m_centralManager->writeWithoutResponse(wake, QByteArray(1, '\x00'));
        if (!self)
            throwClosed();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (self)
            m_logService.error(u"sendWake failed"_s, failureText(failure));
        std::rethrow_exception(failure);
    }

    // The pulse is complete once neither write was refused; the first refusal is its failure.
    struct Pulse
    {
        int open = 2;
        bool failed = false;
    };
    auto pulse = std::make_shared<Pulse>();
    QList<std::shared_ptr<BleWriteCheck>> checks;
    checks.append(high);
    checks.append(low);
    for (const std::shared_ptr<BleWriteCheck> &check : std::as_const(checks)) {
        BleWriteCheck *raw = check.get();
        reportVerdict(check, [this, pulse, raw] {
            --pulse->open;
            if (raw->isRefused() && !pulse->failed) {
                pulse->failed = true;
                m_logService.error(u"sendWake failed"_s, raw->refusal());
            } else if (pulse->open == 0 && !pulse->failed) {
                m_logService.sent(u"WAKE command complete"_s);
            }
        });
    }
    BleWriteWatch::Failure refused = [](const QString &reason) {
        return std::make_exception_ptr(BleError(reason));
    };
    co_await awaitVerdicts(std::move(checks), std::move(refused), watch);
}

QCoro::Task<> BluetoothProvider::ensureConnected(BleWriteWatch *watch)
{
    if (m_isConnected && m_currentDevice)
        co_return;
    const std::optional<DeviceModel> device = m_context.get<DeviceProvider>().connectedDevice();
    if (!device)
        throw BleError(u"No device to connect"_s);
    // After a device-information merge the record carries the frame's MAC rather than the
    // peripheral's UUID text: the frame is recognised the way the device holder does.
    const auto item = std::find_if(
        m_scanResults.cbegin(), m_scanResults.cend(), [&](const ScanResultItem &candidate) {
            return DeviceProvider::isSameFrame(*device, candidate.peripheral.uuid);
        });
    if (item == m_scanResults.cend())
        throw BleError(u"Device not found in scan results"_s);
    const BlePeripheral peripheral = item->peripheral;

    QPointer<BluetoothProvider> self(this);
    co_await connectSerialised(peripheral, Origin::Link);
    co_await QCoro::sleepFor(settlePause);
    if (!self)
        throwClosed();
    // Without the caller's watch, the verdicts on the pulse and the greeting are waited for here.
    BleWriteWatch own;
    BleWriteWatch &target = watch ? *watch : own;
    co_await wakeAndGreet(target);
    co_await own.settle();
}

QCoro::Task<> BluetoothProvider::wakeAndGreet(BleWriteWatch &watch)
{
    QPointer<BluetoothProvider> self(this);
    co_await sendWake(&watch);
    if (!self)
        throwClosed();
    co_await watch.pause(settlePause);
    if (!self)
        throwClosed();
    co_await getGreetInfo(&watch);
}

QCoro::Task<> BluetoothProvider::manualDisconnect()
{
    QPointer<BluetoothProvider> self(this);
    co_await forgetCurrentDevice(true);
    if (!self)
        co_return;
    m_isConnected = false;
}

void BluetoothProvider::setOtaInProgress(bool inProgress)
{
    m_isOtaInProgress = inProgress;
    if (inProgress) {
        m_reconnectTimer.stop();
        m_isReconnecting = false;
    }
}

// Commands -------------------------------------------------------------------------------------

QCoro::Task<> BluetoothProvider::getGreetInfo(BleWriteWatch *watch)
{
    // Built before the co_await: GCC 12 miscompiles braced lists inside co_await operands.
    QList<std::pair<QString, QString>> command{{u"cmd"_s, u"getInfo"_s}};
    co_await sendJsonData(std::move(command), watch);
}

QCoro::Task<> BluetoothProvider::scanWiFi()
{
    m_wifiNetworks.clear();
    m_isWifiScanning = true;
    Q_EMIT changed();
    QList<std::pair<QString, QString>> command{{u"cmd"_s, u"scanWiFi"_s}};
    co_await sendJsonData(std::move(command));
}

void BluetoothProvider::clearWiFiNetworks()
{
    m_wifiNetworks.clear();
    m_isWifiScanning = false;
    Q_EMIT changed();
}

QCoro::Task<> BluetoothProvider::connectWiFi(QString ssid, QString password)
{
    QList<std::pair<QString, QString>> command{
        {u"cmd"_s, u"connWiFi"_s}, {u"ssid"_s, std::move(ssid)}, {u"pwd"_s, std::move(password)}};
    co_await sendJsonData(std::move(command));
}

QCoro::Task<> BluetoothProvider::sendJsonData(QList<std::pair<QString, QString>> members,
                                              BleWriteWatch *watch)
{
    QPointer<BluetoothProvider> self(this);
    if (!m_currentDevice) {
        m_logService.error(u"_sendJsonData: No device connected"_s);
        throw BleError(u"No device connected"_s);
    }

    // The logged copy carries six asterisks in place of a password; the real bytes go only to
    // the frame.
    json::OrderedObject command;
    json::OrderedObject logged;
    QString cmd;
    for (const auto &[key, value] : members) {
        command.insert(key, value);
        logged.insert(key, key == u"pwd" ? u"******"_s : value);
        if (key == u"cmd")
            cmd = value;
    }
    const QByteArray bytes = command.toJson() + "\r\n";
    const qsizetype n = bytes.size();
    m_logService.sent(u"CMD: "_s + cmd,
                      u"data: %1 (%2 bytes)"_s.arg(QString::fromUtf8(logged.toJson() + "\r\n"),
                                                   QString::number(n)));

    if (n > maxCommandBytes) {
        m_logService.error(u"Data exceeds MTU"_s,
                           u"%1 > %2"_s.arg(QString::number(n), QString::number(maxCommandBytes)));
        throw BleError(u"Data length exceeds MTU limit"_s);
    }
    if (!m_currentDevice->writeCharacteristic) {
        // Set-up never completed: there is nowhere to write.
        m_logService.error(u"Write failed"_s, u"Write characteristic not found"_s);
        throw BleError(u"Failed to send data: Write characteristic not found"_s);
    }

    std::shared_ptr<BleWriteCheck> check;
    std::exception_ptr failure;
    try {
        check = co_await m_centralManager->writeWithoutResponse(
            *m_currentDevice->writeCharacteristic, bytes);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        throwClosed();
    if (failure) {
        const QString text = failureText(failure);
        m_logService.error(u"Write failed"_s, text);
        throw BleError(u"Failed to send data: "_s + text);
    }

    // The write counts as successful once the platform's time to refuse it has gone by.
    BleWriteCheck *raw = check.get();
    reportVerdict(check, [this, raw] {
        if (raw->isRefused())
            m_logService.error(u"Write failed"_s, raw->refusal());
        else
            m_logService.sent(u"Write successful"_s);
    });
    BleWriteWatch::Failure refused = [](const QString &reason) {
        return std::make_exception_ptr(BleError(u"Failed to send data: "_s + reason));
    };
    QList<std::shared_ptr<BleWriteCheck>> checks;
    checks.append(std::move(check));
    co_await awaitVerdicts(std::move(checks), std::move(refused), watch);
}

void BluetoothProvider::reportVerdict(const std::shared_ptr<BleWriteCheck> &check,
                                      std::function<void()> report)
{
    // The check is kept until its verdict, which the log records also when nobody waits for
    // it any more.
    m_openChecks.removeIf(
        [](const std::shared_ptr<BleWriteCheck> &open) { return open->isSettled(); });
    if (check->isSettled()) {
        report();
        return;
    }
    m_openChecks.append(check);
    connect(check.get(), &BleWriteCheck::settled, this, std::move(report));
}

QCoro::Task<> BluetoothProvider::awaitVerdicts(QList<std::shared_ptr<BleWriteCheck>> checks,
                                               BleWriteWatch::Failure failure, BleWriteWatch *watch)
{
    // With the caller's watch the verdicts come to its waits; alone, they are waited for here.
    BleWriteWatch own;
    BleWriteWatch &target = watch ? *watch : own;
    for (std::shared_ptr<BleWriteCheck> &check : checks)
        target.add(std::move(check), failure);
    if (!watch)
        co_await own.settle();
}

void BluetoothProvider::handleNotificationData(const QString &uuid, const QByteArray &bytes)
{
    m_logService.received(u"Notification received"_s,
                          u"%1 bytes from %2"_s.arg(QString::number(bytes.size()), uuid));
    if (bytes.isEmpty()) {
        m_logService.received(u"Empty data, ignoring"_s);
        return;
    }
    try {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString decoded = decoder.decode(bytes);
        if (decoder.hasError())
            throw JsonError(u"FormatException: Invalid UTF-8 data"_s);
        m_logService.received(u"Decoded string"_s, decoded);

        const QString text = decoded.trimmed();
        if (text.isEmpty()) {
            m_logService.received(u"Empty string after trim, ignoring"_s);
            return;
        }
        if (!text.startsWith(u'{') && !text.startsWith(u'[')) {
            m_logService.received(u"Not JSON format, ignoring"_s,
                                  u"starts with: "_s + text.left(10));
            return;
        }

        const QJsonObject message = json::parseObject(text.toUtf8());
        const QJsonValue msg = message.value(u"msg");
        m_logService.received(u"Parsed JSON"_s, u"msg: "_s + valueText(msg));

        const QJsonValue data = message.value(u"data");
        if (isFrameMessage(msg, u"greet") && !data.isUndefined() && !data.isNull()) {
            m_logService.received(u"Processing greet message"_s);
            DeviceProvider &devices = m_context.get<DeviceProvider>();
            const std::optional<DeviceModel> current = devices.connectedDevice();
            m_logService.received(u"connectedDevice check"_s,
                                  u"isNull: "_s + (current ? u"false"_s : u"true"_s));
            if (!current) {
                m_logService.error(u"Cannot process greet: connectedDevice is null!"_s);
                return;
            }
            const DeviceModel updated = current->updateFromBluetoothResponse(message);
            devices.setConnectedDevice(updated);
            m_logService.received(u"Device updated from greet"_s, u"wifiIP: "_s + updated.wifiIP());
            if (updated.connectingSSID().isEmpty() && updated.wifiSSID().isEmpty() &&
                updated.wifiIP().isEmpty()) {
                m_logService.received(u"Device needs WiFi config"_s);
                if (m_onWifiConfigNeeded)
                    m_onWifiConfigNeeded();
            }
        } else if (isFrameMessage(msg, u"scanWiFi")) {
            m_logService.received(u"Processing scanWiFi message"_s);
            handleWiFiScanResult(message);
        } else if (isFrameMessage(msg, u"System booted")) {
            m_logService.received(u"Processing System booted message"_s);
            startDetached(rereadAfterBoot(), u"getDeviceInfo"_s);
        } else {
            m_logService.received(u"Unknown message type"_s, u"msg: "_s + valueText(msg));
        }
    } catch (...) {
        m_logService.error(u"Error handling notification"_s, failureText(std::current_exception()));
    }
}

QCoro::Task<> BluetoothProvider::rereadAfterBoot()
{
    // A frame that repeats the notice while the read is under way gets one more read after it,
    // not one per notice.
    if (m_bootRead != BootRead::Idle) {
        m_bootRead = BootRead::Again;
        co_return;
    }
    QPointer<BluetoothProvider> self(this);
    do {
        m_bootRead = BootRead::Running;
        DeviceProvider &devices = m_context.get<DeviceProvider>();
        if (!devices.connectedDevice() || devices.connectedDevice()->wifiIP().isEmpty())
            break;
        auto reading = devices.getDeviceInfo(devices.connectedDevice()->wifiIP());
        co_await std::move(reading);
        if (!self)
            co_return;
    } while (m_bootRead == BootRead::Again);
    m_bootRead = BootRead::Idle;
}

void BluetoothProvider::handleWiFiScanResult(const QJsonObject &message)
{
    const QJsonValue list = message.value(u"list");
    if (list.isArray()) {
        // Read every element before anything changes: a bad "r" fails the whole message.
        QList<WiFiNetwork> collected;
        const QJsonArray elements = list.toArray();
        for (const QJsonValue &element : elements) {
            if (!element.isObject())
                throw JsonError(u"scanWiFi list element is %1, expected an object"_s.arg(
                    json::typeName(element)));
            const QJsonObject entry = element.toObject();
            const QJsonValue s = entry.value(u"s");
            if (s.isUndefined() || s.isNull())
                continue;
            const QString ssid = valueText(s);
            if (ssid.isEmpty())
                continue;
            const QJsonValue r = entry.value(u"r");
            const qint64 rssi = (r.isUndefined() || r.isNull()) ? -200 : json::toInt(r, u"r");
            collected.append(WiFiNetwork(ssid, rssi));
        }

        QList<WiFiNetwork> merged;
        const QList<WiFiNetwork> all = m_wifiNetworks + collected;
        for (const WiFiNetwork &network : all) {
            auto kept = std::find_if(merged.begin(), merged.end(), [&](const WiFiNetwork &other) {
                return other.ssid() == network.ssid();
            });
            if (kept == merged.end())
                merged.append(network);
            else if (network.rssi() > kept->rssi())
                *kept = network;
        }
        std::stable_sort(
            merged.begin(), merged.end(),
            [](const WiFiNetwork &a, const WiFiNetwork &b) { return a.rssi() > b.rssi(); });
        m_wifiNetworks = merged;
    }
    m_isWifiScanning = false;
    Q_EMIT changed();
}

} // namespace quillora
