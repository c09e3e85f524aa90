/*
 * Plays the Bluetooth platform for simulated frames: a timer emits their advertisements during
 * discovery, and coroutines wait out a latency before they act on a frame. m_connected is the
 * central's own record of links; it is changed before a state change is emitted, and link losses
 * from whatever source pass through it so that they are reported once. Because the central or a
 * frame can be destroyed during a wait, operations check a QPointer to the central and look the
 * frame up again before going on. Failures reach the caller as BleError through the awaited task.
 */
#include "simulated_ble_central.h"

#include "simulated_ble_frame.h"

#include <qcoro/qcorotimer.h>

using namespace Qt::StringLiterals;

namespace quillora::sim {

// The timer is configured but not started; startDiscovery() does that.
SimulatedBleCentral::SimulatedBleCentral(QObject *parent)
    : BleCentral(parent)
{
    m_advertisingTimer.setInterval(std::chrono::milliseconds(100));
    connect(&m_advertisingTimer, &QTimer::timeout, this, &SimulatedBleCentral::advertise);
}

// Frames outlive the central, so their links are brought down here. Disconnecting the signals
// first keeps whatever linkDown() emits from reaching a central that is being torn down, and no
// state change is emitted.
SimulatedBleCentral::~SimulatedBleCentral()
{
    for (const QPointer<SimulatedBleFrame> &frame : std::as_const(m_frames)) {
        if (frame) {
            frame->disconnect(this);
            if (frame->isConnected())
                frame->linkDown();
        }
    }
}

void SimulatedBleCentral::addFrame(SimulatedBleFrame *frame)
{
    // Adding a frame twice would connect its signals twice and deliver its notifications double.
    if (!frame || m_frames.contains(frame))
        return;
    m_frames.append(frame);
    connect(frame, &SimulatedBleFrame::linkDropped, this,
            [this, frame] { handleLinkDropped(frame); });
    connect(frame, &SimulatedBleFrame::notificationSent, this,
            [this, frame](const QBluetoothUuid &characteristic, const QByteArray &value) {
                forwardNotification(frame, characteristic, value);
            });
    // Copied now, because when destroyed() fires just the QObject part of the frame is left and
    // its UUID can no longer be asked for.
    const QString uuid = frame->peripheralUuid();
    connect(frame, &QObject::destroyed, this, [this, uuid] {
        // QObject clears its QPointers before it emits destroyed(), so the dying frame is already
        // a null entry here.
        m_frames.removeAll(nullptr);
        if (m_connected.take(uuid))
            Q_EMIT connectionStateChanged(BlePeripheral{uuid}, BleConnectionState::Disconnected);
    });
}

// Signals are disconnected before linkDown(), so the loss is reported by the emit below and not a
// second time by handleLinkDropped(). The frame itself is not deleted.
void SimulatedBleCentral::removeFrame(SimulatedBleFrame *frame)
{
    if (!frame)
        return;
    frame->disconnect(this);
    m_frames.removeAll(frame);
    if (m_connected.take(frame->peripheralUuid())) {
        frame->linkDown();
        Q_EMIT connectionStateChanged(BlePeripheral{frame->peripheralUuid()},
                                      BleConnectionState::Disconnected);
    }
}

// Returns a fresh list without the null entries, so advertise() can iterate while a slot adds or
// removes frames.
QList<SimulatedBleFrame *> SimulatedBleCentral::frames() const
{
    QList<SimulatedBleFrame *> result;
    for (const QPointer<SimulatedBleFrame> &frame : m_frames) {
        if (frame)
            result.append(frame);
    }
    return result;
}

// Null when no living frame has this UUID; with duplicates the one added first is found.
SimulatedBleFrame *SimulatedBleCentral::frame(const QString &peripheralUuid) const
{
    for (const QPointer<SimulatedBleFrame> &frame : m_frames) {
        if (frame && frame->peripheralUuid() == peripheralUuid)
            return frame;
    }
    return nullptr;
}

// Also applies to a running timer, which Qt restarts with the new interval.
void SimulatedBleCentral::setAdvertisingInterval(std::chrono::milliseconds interval)
{
    m_advertisingTimer.setInterval(interval);
}

// Reads the central's record, not the frame's state; an unknown UUID gives false.
bool SimulatedBleCentral::isConnected(const QString &peripheralUuid) const
{
    return m_connected.value(peripheralUuid);
}

void SimulatedBleCentral::injectAdvertisement(const BleDiscovery &event)
{
    if (m_discovering)
        Q_EMIT discovered(event);
}

// Leaves m_connected alone, so isConnected() and the operations go on as before whatever state is
// injected.
void SimulatedBleCentral::injectConnectionState(const BlePeripheral &peripheral,
                                                BleConnectionState state)
{
    Q_EMIT connectionStateChanged(peripheral, state);
}

// Throws unless the adapter is ready. Operations that wait call it before and after the wait, as
// the state may be changed in between.
void SimulatedBleCentral::checkAdapter() const
{
    switch (m_adapterState) {
    case AdapterState::Ready:
        return;
    case AdapterState::Absent:
        throw BleError(u"No Bluetooth adapter found"_s);
    case AdapterState::PoweredOff:
        throw BleError(u"Bluetooth is switched off"_s);
    }
}

void SimulatedBleCentral::advertise()
{
    // A connected frame stops advertising, as real peripherals do.
    const QList<SimulatedBleFrame *> inRange = frames();
    for (SimulatedBleFrame *frame : inRange) {
        // Tested again for each frame, because a slot on discovered() may stop discovery in the
        // middle of a round. It also silences the queued first round if discovery was stopped
        // before it ran.
        if (!m_discovering)
            return;
        if (frame->isPoweredOn() && !frame->isConnected())
            Q_EMIT discovered(frame->nextAdvertisement());
    }
}

QCoro::Task<> SimulatedBleCentral::startDiscovery()
{
    checkAdapter();
    // The central may be destroyed while the coroutine sleeps, so no member may be touched
    // afterwards until this pointer has been tested.
    QPointer<SimulatedBleCentral> self(this);
    co_await QCoro::sleepFor(m_latency);
    if (!self)
        co_return;
    checkAdapter();
    // Tested after the wait, so of two overlapping calls the later one finds discovery running and
    // does not start another immediate round.
    if (m_discovering)
        co_return;
    m_discovering = true;
    m_advertisingTimer.start();
    // The first round is heard at once.
    QTimer::singleShot(0, this, &SimulatedBleCentral::advertise);
}

// Takes effect without the latency, and before the possible throw: a caller that gets the error
// still has discovery stopped.
QCoro::Task<> SimulatedBleCentral::stopDiscovery()
{
    m_discovering = false;
    m_advertisingTimer.stop();
    if (m_stopDiscoveryFails)
        throw BleError(u"Adapter refused to stop discovery"_s);
    co_return;
}

// Needs the frame to exist and both sides, the central's record and the frame, to regard the link
// as up.
SimulatedBleFrame *SimulatedBleCentral::connectedFrame(const QString &peripheralUuid) const
{
    SimulatedBleFrame *target = frame(peripheralUuid);
    if (!target || !m_connected.value(peripheralUuid) || !target->isConnected())
        throw BleError(u"Not connected"_s);
    return target;
}

// Connects after the latency and emits Connected once; connecting to a peripheral that is already
// up succeeds without an event.
QCoro::Task<> SimulatedBleCentral::connectPeripheral(BlePeripheral peripheral)
{
    checkAdapter();
    QPointer<SimulatedBleCentral> self(this);
    // As on the platform, a second connect to a peripheral that is still connecting replaces
    // the first, which then fails.
    const quint64 call = ++m_connectCalls[peripheral.uuid];
    co_await QCoro::sleepFor(m_latency);
    if (!self)
        throw BleError(u"Central closed"_s);
    // If two calls overlap, they hold numbers 1 and 2; the first wakes, finds 2 in the hash and
    // fails, while the second goes on. Numbers are kept per peripheral, so connects to different
    // ones do not disturb each other.
    if (m_connectCalls.value(peripheral.uuid) != call)
        throw BleError(u"Connection closed"_s);
    checkAdapter();
    if (m_connected.value(peripheral.uuid))
        co_return;
    QPointer<SimulatedBleFrame> target = frame(peripheral.uuid);
    if (!target || !target->isPoweredOn()) {
        // The timeout adds to the latency, by default 2 + 30 ms. No member is used after this
        // wait, so the central need not be tested again.
        co_await QCoro::sleepFor(m_connectTimeout);
        throw BleError(u"Connection timed out"_s);
    }
    target->linkUp();
    // Recorded before the signal, so a slot that starts an operation at once finds the peripheral
    // connected.
    m_connected.insert(peripheral.uuid, true);
    Q_EMIT connectionStateChanged(peripheral, BleConnectionState::Connected);
}

// Needs no working adapter, and a peripheral that is not connected is no error.
QCoro::Task<> SimulatedBleCentral::disconnectPeripheral(BlePeripheral peripheral)
{
    QPointer<SimulatedBleCentral> self(this);
    co_await QCoro::sleepFor(m_latency);
    // take() tests and clears the record in one step, so overlapping disconnects report a single
    // event, and a link drop signalled during linkDown() finds nothing left to report.
    if (!self || !m_connected.take(peripheral.uuid))
        co_return;
    if (SimulatedBleFrame *target = frame(peripheral.uuid))
        target->linkDown();
    Q_EMIT connectionStateChanged(peripheral, BleConnectionState::Disconnected);
}

// The UUID is taken by value because a reference could dangle once the coroutine is suspended.
QCoro::Task<SimulatedBleFrame *>
SimulatedBleCentral::connectedFrameAfterLatency(QString peripheralUuid)
{
    // Fails at once when the link is down, and again when it went down during the latency.
    connectedFrame(peripheralUuid);
    QPointer<SimulatedBleCentral> self(this);
    co_await QCoro::sleepFor(m_latency);
    if (!self)
        throw BleError(u"Central closed"_s);
    // Looked up anew, as the frame found before the wait may have been destroyed since. Callers
    // use the returned pointer without waiting again.
    co_return connectedFrame(peripheralUuid);
}

QCoro::Task<int> SimulatedBleCentral::requestMtu(BlePeripheral peripheral, int mtu)
{
    SimulatedBleFrame *target = co_await connectedFrameAfterLatency(peripheral.uuid);
    if (target->refusesMtu())
        throw BleError(u"MTU request refused"_s);
    // Grants the smaller of the two: a request for 517 gives 247, one for 185 gives 185.
    co_return qMin(mtu, 247);
}

// Translates the frame's layout into services whose characteristics carry their service and
// characteristic positions, counted from 0. forwardNotification() builds the same pair, so a
// notification can be matched to what was discovered here.
QCoro::Task<QList<BleService>> SimulatedBleCentral::discoverGatt(BlePeripheral peripheral)
{
    SimulatedBleFrame *target = co_await connectedFrameAfterLatency(peripheral.uuid);
    const QList<SimulatedBleFrame::GattService> layout = target->gattLayout();
    QList<BleService> services;
    for (int s = 0; s < layout.size(); ++s) {
        BleService service{layout.at(s).uuid, {}};
        for (int c = 0; c < layout.at(s).characteristics.size(); ++c)
            service.characteristics.append(BleCharacteristic{
                peripheral, layout.at(s).uuid, layout.at(s).characteristics.at(c), s, c});
        services.append(service);
    }
    co_return services;
}

QCoro::Task<> SimulatedBleCentral::setNotifyValue(BleCharacteristic characteristic, bool enable)
{
    SimulatedBleFrame *target = co_await connectedFrameAfterLatency(characteristic.peripheral.uuid);
    if (!target->canNotify(characteristic.uuid))
        throw BleError(
            u"Characteristic %1 does not notify"_s.arg(bleUuidText(characteristic.uuid)));
    // The switch is set for the frame as a whole; the characteristic matters just for the check
    // above.
    target->setNotifying(enable);
}

// Returning the check means the write was handed over, not accepted; the verdict follows through
// the check after m_writeVerdictDelay.
QCoro::Task<std::shared_ptr<BleWriteCheck>>
SimulatedBleCentral::writeWithoutResponse(BleCharacteristic characteristic, QByteArray value)
{
    SimulatedBleFrame *target = co_await connectedFrameAfterLatency(characteristic.peripheral.uuid);
    auto check = std::make_shared<BleWriteCheck>();
    // The timers hold a plain pointer and use the check as their context. If the caller lets go of
    // it early, it is destroyed and the timer does nothing, whereas a captured shared pointer
    // would keep it alive.
    BleWriteCheck *raw = check.get();
    // A refused write never reaches the frame, and the refusal comes after the call returned.
    if (target->refusesWrites()) {
        QTimer::singleShot(m_writeVerdictDelay, raw,
                           [raw] { raw->refuse(u"Write refused by the device"_s); });
    } else {
        target->receiveWrite(characteristic.uuid, value);
        QTimer::singleShot(m_writeVerdictDelay, raw, [raw] { raw->pass(); });
    }
    co_return check;
}

void SimulatedBleCentral::handleLinkDropped(SimulatedBleFrame *frame)
{
    // A drop of a link that is not on record, or was already reported, ends here.
    if (!m_connected.take(frame->peripheralUuid()))
        return;
    Q_EMIT connectionStateChanged(BlePeripheral{frame->peripheralUuid()},
                                  BleConnectionState::Disconnected);
}

// Passes a value on as coming from the first service that lists the characteristic. Values from a
// frame without a recorded link, or for a characteristic outside its layout, are dropped silently.
void SimulatedBleCentral::forwardNotification(SimulatedBleFrame *frame,
                                              const QBluetoothUuid &characteristic,
                                              const QByteArray &value)
{
    if (!m_connected.value(frame->peripheralUuid()))
        return;
    const QList<SimulatedBleFrame::GattService> layout = frame->gattLayout();
    for (int s = 0; s < layout.size(); ++s) {
        const int c = int(layout.at(s).characteristics.indexOf(characteristic));
        if (c >= 0) {
            Q_EMIT characteristicValueReceived(
                BleCharacteristic{BlePeripheral{frame->peripheralUuid()}, layout.at(s).uuid,
                                  characteristic, s, c},
                value);
            return;
        }
    }
}

} // namespace quillora::sim
