/*
 * Runs the scan and the connection of one screen over a Bluetooth provider that it borrows and
 * that must outlive it. Results and the scanning flag are read from the provider when asked for,
 * while the query, the last scan error and the connecting flag are kept here. The long operations
 * are coroutines that can resume after the session is gone, so they test a QPointer before
 * touching members.
 */
#include "discovery_session.h"

#include "providers/bluetooth_provider.h"
#include "utils/async.h"
#include "utils/errors.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace quillora {

DiscoverySession::DiscoverySession(BluetoothProvider &bluetooth, QObject *parent)
    : QObject(parent)
    , m_bluetooth(bluetooth)
{}

DiscoverySession::~DiscoverySession()
{
    // A destructor cannot co_await, so the stop is left to finish on its own.
    startDetached(m_bluetooth.stopScan(), u"stopScan on leaving the discovery screen"_s);
}

bool DiscoverySession::isScanning() const
{
    return m_bluetooth.isScanning();
}

void DiscoverySession::setSearchText(const QString &text)
{
    const QString query = text.toLower();
    // Compared after lower-casing, so a change from "Oak" to "OAK" announces nothing.
    if (query == m_searchQuery)
        return;
    m_searchQuery = query;
    Q_EMIT changed();
}

bool DiscoverySession::matches(const ScanResultItem &item, const QString &query)
{
    return query.isEmpty() || item.name.toLower().contains(query) ||
           item.peripheral.uuid.toLower().contains(query);
}

QList<ScanResultItem> DiscoverySession::shownResults() const
{
    QList<ScanResultItem> shown;
    for (const ScanResultItem &item : m_bluetooth.scanResults()) {
        if (matches(item, m_searchQuery))
            shown.append(item);
    }
    return shown;
}

bool DiscoverySession::isFilteredOut() const
{
    const QList<ScanResultItem> &found = m_bluetooth.scanResults();
    return !found.isEmpty() && std::none_of(found.cbegin(), found.cend(), [this](const auto &item) {
        return matches(item, m_searchQuery);
    });
}

void DiscoverySession::open()
{
    startDetached(m_bluetooth.disconnectAllDevices(), u"disconnectAllDevices"_s);
    // A timer of the session's own: a screen closed meanwhile leaves nothing waiting behind.
    QTimer::singleShot(openingScanDelay, this,
                       [this] { startDetached(openingScan(), u"startScan"_s); });
}

QCoro::Task<> DiscoverySession::openingScan()
{
    // startScan() turns what it catches into Error, so this one handler is enough.
    try {
        co_await startScan();
    } catch (const Error &) {
        // The screen's own attempt stays quiet: the reason is kept for the list to show.
    }
}

QCoro::Task<> DiscoverySession::startScan()
{
    if (m_bluetooth.isScanning()) {
        stopScan();
        co_return;
    }
    QPointer<DiscoverySession> self(this);
    BluetoothProvider *bluetooth = &m_bluetooth; // the holder outlives every screen
    QString reason;
    try {
        co_await bluetooth->startScan();
    } catch (const Error &error) {
        reason = error.message();
    } catch (const std::exception &error) {
        reason = QString::fromLocal8Bit(error.what());
    }
    // The session went away during the wait: nothing can be recorded, but the caller still learns
    // of a failure.
    if (!self) {
        if (!reason.isEmpty())
            throw Error(reason);
        co_return;
    }
    const bool failed = !reason.isEmpty();
    // Stored before stopScan() below, whose changed() may make listeners read it. A successful
    // start stores an empty text and so clears an older error.
    m_scanError = reason;
    if (failed)
        stopScan(); // announces the change
    else
        Q_EMIT changed();
    if (failed)
        throw Error(reason);
}

void DiscoverySession::stopScan()
{
    Q_EMIT changed();
    startDetached(m_bluetooth.stopScan(), u"stopScan"_s);
}

// The item is taken by value, so it stays valid while the coroutine is suspended.
QCoro::Task<> DiscoverySession::connectToDevice(ScanResultItem item)
{
    if (m_isConnecting)
        co_return;
    QPointer<DiscoverySession> self(this);
    BluetoothProvider *bluetooth = &m_bluetooth;
    // Set before the wait, so a second call made meanwhile returns at the guard above.
    m_isConnecting = true;
    Q_EMIT changed();
    try {
        co_await bluetooth->connectToPeripheral(item.peripheral);
    } catch (const std::exception &) {
        if (self) {
            m_isConnecting = false;
            Q_EMIT changed();
        }
        throw UserError(tr("Unable to connect. The device might be busy."));
    }
}

void DiscoverySession::connectionEnded()
{
    if (!m_isConnecting)
        return;
    m_isConnecting = false;
    Q_EMIT changed();
}

} // namespace quillora
