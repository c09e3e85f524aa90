/*
 * Turns QtBluetooth's signals into coroutines that finish or throw BleError. An awaited operation
 * connects the platform's signals to a local Outcome, starts the platform call and then waits on
 * that Outcome. A scan fills m_known, from which connectPeripheral() builds a controller and an
 * entry in m_links; discoverGatt() then fills that entry's service list. The positions in that
 * list travel inside BleCharacteristic and lead setNotifyValue() and writeWithoutResponse() back
 * to the Qt objects, so both need a connected link and a finished discovery. A closed link loses
 * its entry, and with it the meaning of those positions.
 */
#include "qt_ble_central.h"

#include "utils/debug_lines.h"
#include "utils/time_scale.h"
#include <QBluetoothAddress>
#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothLocalDevice>

#include <QLoggingCategory>
#include <QLowEnergyController>
#include <QLowEnergyService>
#include <QTimer>

#include <qcoro/qcorosignal.h>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcQtBle, "quillora.ble.qt", quillora::debugLinesFrom)

namespace quillora {

namespace {

/// The end of one platform operation: finished once, with an error text or none. A coroutine
/// waits on it; the platform's signals settle it.
class Outcome final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Outcome)

public:
    Outcome() = default;

    // An empty error text is the mark of success that wait() tests for.
    void succeed() { finish(QString()); }
    void fail(const QString &error) { finish(error.isEmpty() ? u"Unknown error"_s : error); }

    /// Waits until settled (or until `limit`, which fails it) and throws on failure.
    QCoro::Task<> wait(std::chrono::milliseconds limit, QString what)
    {
        // The platform call may have settled this before the wait began. finished() has then
        // already been emitted, and waiting for it would never end.
        if (!m_done) {
            QTimer timer;
            timer.setSingleShot(true);
            // The limit settles the outcome through fail() like any other error, so a late
            // platform signal finds it already finished. For "Connection" the text becomes
            // "Connection timed out".
            QObject::connect(&timer, &QTimer::timeout, this,
                             [this, what] { fail(what + u" timed out"_s); });
            timer.start(limit);
            co_await qCoro(this, &Outcome::finished);
        }
        // Reached both after a wait and for an outcome settled beforehand, so an early failure is
        // thrown as well.
        if (!m_error.isEmpty())
            throw BleError(m_error);
    }

Q_SIGNALS:
    void finished();

private:
    // The first result wins. A controller that reports an error and then disconnects leaves the
    // error's text, not the less telling one of the disconnection.
    void finish(const QString &error)
    {
        if (m_done)
            return;
        // Both members are set before the signal goes out, because the coroutine that finished()
        // resumes reads the result from them.
        m_done = true;
        m_error = error;
        Q_EMIT finished();
    }

    bool m_done = false;
    QString m_error;
};

// Fixed texts for the causes a user can act on; any other error keeps the agent's own text, or a
// general one when that is empty.
QString discoveryErrorText(QBluetoothDeviceDiscoveryAgent::Error error, const QString &fallback)
{
    switch (error) {
    case QBluetoothDeviceDiscoveryAgent::PoweredOffError:
        return u"Bluetooth is switched off"_s;
    case QBluetoothDeviceDiscoveryAgent::InvalidBluetoothAdapterError:
        return u"No Bluetooth adapter found"_s;
    case QBluetoothDeviceDiscoveryAgent::MissingPermissionsError:
        return u"Bluetooth permission denied"_s;
    default:
        return fallback.isEmpty() ? u"Bluetooth discovery failed"_s : fallback;
    }
}

// Falls back to the numeric error code when Qt has no text, so that the message is never empty;
// Outcome::fail() would otherwise reduce it to "Unknown error".
QString controllerErrorText(const QLowEnergyController &controller)
{
    const QString text = controller.errorString();
    return text.isEmpty() ? u"Bluetooth connection error %1"_s.arg(int(controller.error())) : text;
}

} // namespace

QtBleCentral::QtBleCentral(QObject *parent)
    : BleCentral(parent)
{}

QtBleCentral::~QtBleCentral()
{
    // The agent and the controllers are children and die after this object's members: nothing
    // they emit on the way may reach this object any more.
    if (m_agent)
        m_agent->disconnect(this);
    // A controller may already be gone while its entry is still here, hence the test of the
    // QPointer.
    for (auto it = m_links.begin(); it != m_links.end(); ++it) {
        if (it->controller)
            it->controller->disconnect(this);
    }
}

QString QtBleCentral::peripheralUuid(const QBluetoothDeviceInfo &info)
{
    // A null address converts to 0, which marks a platform that gives none. The resulting text is
    // the key of both m_known and m_links, so scans and connections must derive it here in the
    // same way.
    const quint64 address = info.address().toUInt64();
    if (address != 0)
        return blePeripheralUuidFromMac(address);
    // Platforms that hide the address (macOS) identify the peripheral by a stable UUID.
    return bleUuidText(info.deviceUuid());
}

// Checks the adapter, creates the agent on the first call and starts it. A failure to start is
// thrown; an error that comes later, during the scan, is only logged.
QCoro::Task<> QtBleCentral::startDiscovery()
{
    {
        const QBluetoothLocalDevice adapter;
        if (!adapter.isValid())
            throw BleError(u"No Bluetooth adapter found"_s);
        if (adapter.hostMode() == QBluetoothLocalDevice::HostPoweredOff)
            throw BleError(u"Bluetooth is switched off"_s);
    }

    // The agent is kept for later scans. Connecting its signals just once, at its creation, keeps
    // a device from being reported several times after a restart.
    if (!m_agent) {
        m_agent = new QBluetoothDeviceDiscoveryAgent(this);
        // Runs until stopDiscovery(); the caller decides how long a scan lasts.
        m_agent->setLowEnergyDiscoveryTimeout(0);
        connect(m_agent, &QBluetoothDeviceDiscoveryAgent::deviceDiscovered, this,
                &QtBleCentral::handleDeviceInfo);
        // Changes to a device already found, such as a new signal strength, arrive here and are
        // announced like a first sighting. Listeners of discovered() therefore see the same
        // peripheral repeatedly.
        connect(m_agent, &QBluetoothDeviceDiscoveryAgent::deviceUpdated, this,
                [this](const QBluetoothDeviceInfo &info, QBluetoothDeviceInfo::Fields) {
                    handleDeviceInfo(info);
                });
        connect(m_agent, &QBluetoothDeviceDiscoveryAgent::errorOccurred, this,
                [this](QBluetoothDeviceDiscoveryAgent::Error error) {
                    qCWarning(lcQtBle)
                        << "discovery error" << discoveryErrorText(error, m_agent->errorString());
                });
    }
    // A second start during a running scan changes nothing and counts as success.
    if (m_agent->isActive())
        co_return;
    m_agent->start(QBluetoothDeviceDiscoveryAgent::LowEnergyMethod);
    // start() returns nothing, so an immediate failure shows only in the agent's error state.
    if (m_agent->error() != QBluetoothDeviceDiscoveryAgent::NoError)
        throw BleError(discoveryErrorText(m_agent->error(), m_agent->errorString()));
    // Covers an agent that neither reports an error nor runs; the caller would otherwise wait for
    // devices that cannot come.
    if (!m_agent->isActive())
        throw BleError(u"Bluetooth discovery did not start"_s);
    co_return;
}

QCoro::Task<> QtBleCentral::stopDiscovery()
{
    if (m_agent && m_agent->isActive())
        m_agent->stop();
    // The only coroutine keyword in this body: without it the function would not be a coroutine
    // and would have to return a Task itself.
    co_return;
}

// Serves first sightings and updates alike: stores the platform's device info for a later
// connection, then announces what the advertisement holds.
void QtBleCentral::handleDeviceInfo(const QBluetoothDeviceInfo &info)
{
    // Classic Bluetooth devices are dropped here, so m_known holds low-energy devices only.
    if (!(info.coreConfigurations() & QBluetoothDeviceInfo::LowEnergyCoreConfiguration))
        return;
    const QString uuid = peripheralUuid(info);
    // Replaces an older entry, so a connection uses the most recent info.
    m_known.insert(uuid, info);

    BleDiscovery event;
    event.peripheral = BlePeripheral{uuid};
    event.rssi = info.rssi();
    // BlueZ reports the address with dashes as the alias of a device that advertises no name.
    const QString name = info.name();
    // Qt writes the address with colons; with dashes instead it can be compared to the alias. A
    // name equal to it, in upper or lower case, is left out of the event.
    const QString addressAlias = info.address().toString().replace(u':', u'-');
    if (!name.isEmpty() && name.compare(addressAlias, Qt::CaseInsensitive) != 0)
        event.localName = name;
    event.serviceUuids = info.serviceUuids();
    const QMultiHash<quint16, QByteArray> manufacturer = info.manufacturerData();
    // The hash may hold several values under one company identifier; each becomes an entry of its
    // own.
    for (auto it = manufacturer.cbegin(); it != manufacturer.cend(); ++it)
        event.manufacturerData.append(BleManufacturerData{it.key(), it.value()});
    Q_EMIT discovered(event);
}

// Prefers the info stored by a scan and otherwise rebuilds one from the MAC held in the UUID text.
// A UUID that holds no MAC can be reached only after a scan has seen the device, and throws until
// then.
QBluetoothDeviceInfo QtBleCentral::deviceInfoFor(const BlePeripheral &peripheral) const
{
    if (auto it = m_known.constFind(peripheral.uuid); it != m_known.cend())
        return *it;
    // Not seen in this run: a peripheral known by its MAC can still be reached.
    if (const std::optional<quint64> address = bleMacFromPeripheralUuid(peripheral.uuid)) {
        QBluetoothDeviceInfo info(QBluetoothAddress(*address), QString(), 0);
        // Scanned devices carry this flag already, as handleDeviceInfo() demands it; an info built
        // by hand has to be given it.
        info.setCoreConfigurations(QBluetoothDeviceInfo::LowEnergyCoreConfiguration);
        return info;
    }
    throw BleError(u"Unknown peripheral %1"_s.arg(peripheral.uuid));
}

// Can be called again for the same peripheral: value() gives a default Link with connected false
// once the entry is gone, so the disconnection is announced once. The signal comes last, when
// m_links no longer holds the entry, so a listener may connect again at once.
void QtBleCentral::closeLink(const BlePeripheral &peripheral)
{
    const bool wasConnected = m_links.value(peripheral.uuid).connected;
    dropLink(peripheral.uuid);
    if (wasConnected)
        Q_EMIT connectionStateChanged(peripheral, BleConnectionState::Disconnected);
}

// Takes the entry out of the map first and leaves the objects to deleteLater(), because the call
// can come from inside a signal of the very controller it removes. Announces nothing; that is up
// to closeLink(). An unknown UUID has no effect.
void QtBleCentral::dropLink(const QString &uuid)
{
    const Link link = m_links.take(uuid);
    for (const QPointer<QLowEnergyService> &service : link.services) {
        if (service)
            service->deleteLater();
    }
    if (link.controller) {
        // Between now and its deletion the controller may still emit. Its handlers look links up
        // by UUID and could otherwise act on a newer link to the same peripheral.
        link.controller->disconnect(this);
        link.controller->deleteLater();
    }
}

// Creates a fresh controller, registers its link as not yet connected and waits for the first
// signal that decides the attempt. Returns at once when the peripheral is already connected.
QCoro::Task<> QtBleCentral::connectPeripheral(BlePeripheral peripheral)
{
    const QString uuid = peripheral.uuid;
    if (auto it = m_links.constFind(uuid); it != m_links.cend() && it->connected)
        co_return;
    // Clears a link left unconnected. An earlier attempt still waiting on it ends too: the
    // deletion of its controller fails its Outcome with "Connection closed".
    dropLink(uuid);

    const QBluetoothDeviceInfo info = deviceInfoFor(peripheral);
    QPointer<QLowEnergyController> controller = QLowEnergyController::createCentral(info, this);
    if (!controller)
        throw BleError(u"Bluetooth is not available"_s);
    m_links.insert(uuid, Link{controller, {}, false});

    // This object may be destroyed while the coroutine is suspended; the guard tells so
    // afterwards, when touching a member would be invalid.
    QPointer<QtBleCentral> self(this);
    // Connected ahead of the Outcome below. Qt calls slots in the order of their connection, so
    // the link is marked and announced as connected before the waiting coroutine learns of it.
    connect(controller, &QLowEnergyController::connected, this, [this, uuid, peripheral] {
        auto it = m_links.find(uuid);
        if (it == m_links.end() || it->connected)
            return;
        it->connected = true;
        Q_EMIT connectionStateChanged(peripheral, BleConnectionState::Connected);
    });
    // Stays in place for the life of the link, so a connection lost much later also clears the
    // entry and is announced.
    connect(controller, &QLowEnergyController::disconnected, this,
            [this, peripheral] { closeLink(peripheral); });
    connect(controller, &QLowEnergyController::errorOccurred, this,
            [uuid, controller](QLowEnergyController::Error) {
                if (controller)
                    qCWarning(lcQtBle)
                        << "controller error" << uuid << controllerErrorText(*controller);
            });

    // The lambdas may hold this local by reference because it is also their receiver: their
    // connections end when it is destroyed.
    Outcome outcome;
    connect(controller, &QLowEnergyController::connected, &outcome, &Outcome::succeed);
    connect(controller, &QLowEnergyController::errorOccurred, &outcome,
            [&outcome, controller](QLowEnergyController::Error) {
                outcome.fail(controller ? controllerErrorText(*controller)
                                        : u"Connection failed"_s);
            });
    connect(controller, &QLowEnergyController::disconnected, &outcome,
            [&outcome] { outcome.fail(u"Disconnected while connecting"_s); });
    // The controller can be deleted during the attempt, by dropLink() or together with this
    // object. Without this the coroutine would sit until the time limit.
    connect(controller, &QObject::destroyed, &outcome,
            [&outcome] { outcome.fail(u"Connection closed"_s); });

    // Started only after all signals are connected, since some may be emitted during the call
    // itself.
    controller->connectToDevice();
    try {
        co_await outcome.wait(operationLimit, u"Connection"_s);
    } catch (const BleError &) {
        // Cleans up only what belongs to this attempt. By now a newer attempt may have put its own
        // controller under the same UUID, and that one must stay.
        if (self && m_links.value(uuid).controller == controller) {
            if (controller)
                controller->disconnectFromDevice();
            // No disconnection is announced for a connection that did not come up.
            dropLink(uuid);
        }
        throw;
    }
}

// Asks the platform to disconnect and waits for its confirmation. The announcement comes from the
// handler that connectPeripheral() attached, or from closeLink() below when the confirmation stays
// away. Without a link there is nothing to do.
QCoro::Task<> QtBleCentral::disconnectPeripheral(BlePeripheral peripheral)
{
    const auto it = m_links.constFind(peripheral.uuid);
    if (it == m_links.cend() || !it->controller)
        co_return;
    // A copy, because the entry behind the iterator may be removed during the wait.
    QPointer<QLowEnergyController> controller = it->controller;
    // An unconnected controller would emit no disconnected signal to wait for.
    if (controller->state() == QLowEnergyController::UnconnectedState) {
        dropLink(peripheral.uuid);
        co_return;
    }
    Outcome outcome;
    connect(controller, &QLowEnergyController::disconnected, &outcome, &Outcome::succeed);
    // A controller that is gone is as good as disconnected, so its destruction counts as success
    // here, unlike while connecting.
    connect(controller, &QObject::destroyed, &outcome, &Outcome::succeed);
    controller->disconnectFromDevice();
    try {
        co_await outcome.wait(std::chrono::seconds(5), u"Disconnection"_s);
    } catch (const BleError &) {
        // The platform did not confirm; forget the link all the same.
        if (m_links.value(peripheral.uuid).controller == controller)
            closeLink(peripheral);
    }
}

// The controller stays owned by this object and can vanish whenever a coroutine suspends; a caller
// that waits should hold it in a QPointer, as discoverGatt() does.
QLowEnergyController *QtBleCentral::connectedController(const QString &uuid) const
{
    const auto it = m_links.constFind(uuid);
    if (it == m_links.cend() || !it->connected || !it->controller)
        throw BleError(u"Not connected"_s);
    return it->controller;
}

QCoro::Task<int> QtBleCentral::requestMtu(BlePeripheral peripheral, int mtu)
{
    Q_UNUSED(mtu)
    // QtBluetooth has no MTU request for a central; where the platform negotiated one by itself
    // it is reported, otherwise the request counts as refused.
    QLowEnergyController *controller = connectedController(peripheral.uuid);
    // Not positive where the platform does not tell the MTU. Otherwise the value in force is
    // returned whatever was asked: with 240 asked and 185 negotiated, the caller gets 185.
    const int current = controller->mtu();
    if (current <= 0)
        throw BleError(u"MTU request not supported on this platform"_s);
    co_return current;
}

// Works in two stages: the list of services, then the characteristics of one service after the
// other. After each wait the central, the controller and the link are checked again, since any of
// them may have gone meanwhile.
QCoro::Task<QList<BleService>> QtBleCentral::discoverGatt(BlePeripheral peripheral)
{
    const QString uuid = peripheral.uuid;
    QPointer<QLowEnergyController> controller = connectedController(uuid);
    QPointer<QtBleCentral> self(this);

    {
        Outcome outcome;
        connect(controller, &QLowEnergyController::discoveryFinished, &outcome, &Outcome::succeed);
        connect(controller, &QLowEnergyController::errorOccurred, &outcome,
                [&outcome, controller](QLowEnergyController::Error) {
                    outcome.fail(controller ? controllerErrorText(*controller)
                                            : u"Service discovery failed"_s);
                });
        connect(controller, &QLowEnergyController::disconnected, &outcome,
                [&outcome] { outcome.fail(u"Disconnected during service discovery"_s); });
        connect(controller, &QObject::destroyed, &outcome,
                [&outcome] { outcome.fail(u"Disconnected during service discovery"_s); });
        // A controller that has already discovered its services would not announce it again.
        // Settling the outcome by hand lets wait() return without suspending.
        if (controller->state() == QLowEnergyController::DiscoveredState)
            outcome.succeed();
        else
            controller->discoverServices();
        co_await outcome.wait(operationLimit, u"Service discovery"_s);
    }
    if (!self || !controller)
        throw BleError(u"Disconnected during service discovery"_s);

    auto linkIt = m_links.find(uuid);
    if (linkIt == m_links.end())
        throw BleError(u"Disconnected during service discovery"_s);
    // A repeated discovery replaces the service objects of the previous one. Left alive, their
    // handlers would report each notification a second time.
    for (const QPointer<QLowEnergyService> &old : std::as_const(linkIt->services)) {
        if (old)
            old->deleteLater();
    }
    linkIt->services.clear();

    QList<BleService> result;
    const QList<QBluetoothUuid> serviceUuids = controller->services();
    for (int serviceIndex = 0; serviceIndex < serviceUuids.size(); ++serviceIndex) {
        const QBluetoothUuid serviceUuid = serviceUuids.at(serviceIndex);
        // Looked up anew in each round, because the wait of the round before may have let m_links
        // change and made an older iterator invalid.
        const auto link = m_links.find(uuid);
        if (link == m_links.end() || !controller)
            throw BleError(u"Disconnected during service discovery"_s);
        // The controller is the parent, so the service object cannot outlive it.
        QPointer<QLowEnergyService> service =
            controller->createServiceObject(serviceUuid, controller);
        if (!service)
            throw BleError(u"Service %1 is not available"_s.arg(bleUuidText(serviceUuid)));
        // Appended before the wait, once per round, so that the position in the list equals
        // serviceIndex; dropLink() also finds the object here if the discovery breaks off.
        link->services.append(service);

        if (service->state() != QLowEnergyService::RemoteServiceDiscovered) {
            Outcome outcome;
            // The other states are steps on the way and leave the outcome open.
            connect(service, &QLowEnergyService::stateChanged, &outcome,
                    [&outcome](QLowEnergyService::ServiceState state) {
                        if (state == QLowEnergyService::RemoteServiceDiscovered)
                            outcome.succeed();
                        else if (state == QLowEnergyService::InvalidService)
                            outcome.fail(u"Service became invalid"_s);
                    });
            connect(service, &QLowEnergyService::errorOccurred, &outcome,
                    [&outcome](QLowEnergyService::ServiceError error) {
                        outcome.fail(u"Service discovery error %1"_s.arg(int(error)));
                    });
            connect(service, &QObject::destroyed, &outcome,
                    [&outcome] { outcome.fail(u"Disconnected during service discovery"_s); });
            // Values are not needed: the frame speaks through notifications.
            service->discoverDetails(QLowEnergyService::SkipValueDiscovery);
            // The limit holds for each service on its own: four services may take up to four times
            // 30 seconds, on top of the first stage.
            co_await outcome.wait(operationLimit, u"Characteristic discovery"_s);
            if (!self || !service)
                throw BleError(u"Disconnected during service discovery"_s);
        }

        const int thisService = serviceIndex;
        // Lives as long as the service object. It rebuilds the same indices that the returned list
        // carries, so a receiver can match a notification to its BleCharacteristic.
        connect(service, &QLowEnergyService::characteristicChanged, this,
                [this, peripheral, serviceUuid, thisService,
                 service](const QLowEnergyCharacteristic &changed, const QByteArray &value) {
                    if (!service)
                        return;
                    const QList<QLowEnergyCharacteristic> all = service->characteristics();
                    // Gives -1 for a characteristic missing from the list; the event then carries
                    // index 0 along with the UUID of the one that changed.
                    const int index = int(all.indexOf(changed));
                    Q_EMIT characteristicValueReceived(
                        BleCharacteristic{peripheral, serviceUuid, changed.uuid(), thisService,
                                          index < 0 ? 0 : index},
                        value);
                });
        connect(service, &QLowEnergyService::errorOccurred, this,
                [uuid](QLowEnergyService::ServiceError error) {
                    // Normal while a link closes; a failed operation raises its own error.
                    qCDebug(lcQtBle) << "service error" << uuid << error;
                });

        BleService entry{serviceUuid, {}};
        const QList<QLowEnergyCharacteristic> characteristics = service->characteristics();
        // The index is the position in service->characteristics(), which setNotifyValue() and
        // writeWithoutResponse() later use to fetch the characteristic.
        for (int index = 0; index < characteristics.size(); ++index) {
            entry.characteristics.append(BleCharacteristic{
                peripheral, serviceUuid, characteristics.at(index).uuid(), serviceIndex, index});
        }
        result.append(entry);
    }
    co_return result;
}

QLowEnergyService *QtBleCentral::serviceFor(const BleCharacteristic &characteristic) const
{
    // Called only for its exception: once it returns, the link exists, and the iterator below may
    // be dereferenced.
    connectedController(characteristic.peripheral.uuid);
    const Link &link = *m_links.constFind(characteristic.peripheral.uuid);
    // The list is empty on a link whose services were not discovered yet, so a characteristic kept
    // from an earlier connection ends here.
    if (characteristic.serviceIndex < 0 || characteristic.serviceIndex >= link.services.size() ||
        !link.services.at(characteristic.serviceIndex))
        throw BleError(u"Service not discovered"_s);
    QLowEnergyService *service = link.services.at(characteristic.serviceIndex);
    if (characteristic.index < 0 || characteristic.index >= service->characteristics().size())
        throw BleError(u"Characteristic not found"_s);
    return service;
}

// Switches notifications by writing the characteristic's configuration descriptor, and waits until
// the device has confirmed that write.
QCoro::Task<> QtBleCentral::setNotifyValue(BleCharacteristic characteristic, bool enable)
{
    QPointer<QLowEnergyService> service = serviceFor(characteristic);
    const QLowEnergyCharacteristic target = service->characteristics().at(characteristic.index);
    const QLowEnergyDescriptor cccd = target.clientCharacteristicConfiguration();
    if (!cccd.isValid())
        throw BleError(u"Characteristic %1 has no client characteristic configuration"_s.arg(
            bleUuidText(characteristic.uuid)));

    Outcome outcome;
    // The signal reports each descriptor written in this service, so only the one written here may
    // settle the outcome.
    connect(service, &QLowEnergyService::descriptorWritten, &outcome,
            [&outcome, cccd](const QLowEnergyDescriptor &written, const QByteArray &) {
                if (written == cccd)
                    outcome.succeed();
            });
    connect(service, &QLowEnergyService::errorOccurred, &outcome,
            [&outcome](QLowEnergyService::ServiceError error) {
                outcome.fail(u"Descriptor write error %1"_s.arg(int(error)));
            });
    connect(service, &QObject::destroyed, &outcome,
            [&outcome] { outcome.fail(u"Disconnected"_s); });
    service->writeDescriptor(cccd, enable ? QLowEnergyCharacteristic::CCCDEnableNotification
                                          : QLowEnergyCharacteristic::CCCDDisable);
    co_await outcome.wait(operationLimit, u"Enabling notifications"_s);
}

// Sends the value and returns an open check without suspending. The verdict comes later: a refusal
// through the service's signals, or a pass when the window ends.
QCoro::Task<std::shared_ptr<BleWriteCheck>>
QtBleCentral::writeWithoutResponse(BleCharacteristic characteristic, QByteArray value)
{
    QPointer<QLowEnergyService> service = serviceFor(characteristic);
    const QLowEnergyCharacteristic target = service->characteristics().at(characteristic.index);
    // Nothing confirms a write without response, and the platform reports a refusal later,
    // through the service's error signal (BlueZ answers the D-Bus call after the write went
    // out). The check passes once the platform had writeRefusalWindow to refuse the write; the
    // caller goes on meanwhile.
    auto check = std::make_shared<BleWriteCheck>();
    // The handlers hold a plain pointer, as a shared one would make the check keep itself alive.
    // The check is also their receiver, so they fall away, the timer's too, when its last owner
    // lets go.
    BleWriteCheck *raw = check.get();
    // The signal belongs to the service and names no write. An error therefore refuses every check
    // still open on this service, not just that of the write that caused it.
    connect(service, &QLowEnergyService::errorOccurred, raw,
            [raw](QLowEnergyService::ServiceError error) {
                if (error == QLowEnergyService::CharacteristicWriteError)
                    raw->refuse(u"Write refused by the device"_s);
                else if (error != QLowEnergyService::NoError)
                    raw->refuse(u"Write error "_s + QString::number(int(error)));
            });
    connect(service, &QObject::destroyed, raw, [raw] { raw->refuse(u"Disconnected"_s); });
    // Comes after the connections, so that an error raised during the call still reaches the
    // check.
    service->writeCharacteristic(target, value, QLowEnergyService::WriteWithoutResponse);
    QTimer::singleShot(TimeScale::scaled(writeRefusalWindow), raw, [raw] { raw->pass(); });
    co_return check;
}

} // namespace quillora

#include "qt_ble_central.moc"
