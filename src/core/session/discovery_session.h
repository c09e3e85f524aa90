#pragma once

#include "models/scan_result_item.h"

#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>

namespace quillora {

class BluetoothProvider;

/// The discovery screen's state and operations: the scan (started, stopped, and why it could not
/// start), the search filter over the frames found, and the connection to the frame picked,
/// which counts as under way until the device screen opened for it has closed. Widget-free; the
/// screen re-renders on changed() and on the Bluetooth holder's announcements.
class DiscoverySession final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DiscoverySession)

public:
    /// How long after the screen opened its own scan starts.
    static constexpr std::chrono::milliseconds openingScanDelay{500};

    explicit DiscoverySession(BluetoothProvider &bluetooth, QObject *parent = nullptr);
    /// Stops the scan (the screen has gone).
    ~DiscoverySession() override;

    bool isScanning() const;
    /// Why the last scan could not start; "" when it could, or before the first.
    const QString &scanError() const { return m_scanError; }

    /// The search text, lower-cased.
    const QString &searchQuery() const { return m_searchQuery; }
    void setSearchText(const QString &text);
    /// Whether `item` matches `query` (lower-case): its name or its peripheral's UUID text
    /// contains it, in any case; every item matches an empty query.
    static bool matches(const ScanResultItem &item, const QString &query);
    /// The frames found that match the search, in the scan's order (by name).
    QList<ScanResultItem> shownResults() const;
    /// Frames were found, yet none matches the search.
    bool isFilteredOut() const;

    /// A connection started here runs, or the device screen opened for it is shown.
    bool isConnecting() const { return m_isConnecting; }

    /// The screen opened: drops any earlier link (without waiting) and starts a scan half a
    /// second later. A scan that cannot start then only records why (scanError()).
    void open();
    /// Starts a scan, or stops the one that runs. Throws Error with the reason (also kept in
    /// scanError()) when it cannot start; the scan is then stopped.
    QCoro::Task<> startScan();
    /// Stops the scan (without waiting).
    void stopScan();
    /// Connects to the frame of `item`; nothing happens while another connection is under way.
    /// Throws UserError("Unable to connect. The device might be busy.") when it fails; on
    /// success the connection counts as under way until connectionEnded().
    QCoro::Task<> connectToDevice(ScanResultItem item);
    /// The device screen opened after the connection has closed (or was replaced).
    void connectionEnded();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> openingScan();

    BluetoothProvider &m_bluetooth;
    QString m_scanError;
    QString m_searchQuery;
    bool m_isConnecting = false;
};

} // namespace quillora
