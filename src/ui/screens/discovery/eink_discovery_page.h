#pragma once

#include "app/app_context.h"
#include "models/scan_result_item.h"

#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace quillora {

class BluetoothProvider;
class DiscoverySession;
class IconLabel;
class ProgressRing;
class WaitingPicturesBar;

/// The first screen: scans for frames with a ripple backdrop, lists them with a search filter,
/// and connects to the one the user picks, opening "/device" for it. Its state and operations
/// are its DiscoverySession's; the page shows them.
class EinkDiscoveryPage final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EinkDiscoveryPage)

public:
    explicit EinkDiscoveryPage(AppContext &context, QWidget *parent = nullptr);
    ~EinkDiscoveryPage() override;

    DiscoverySession &session() const { return *m_session; }
    bool isConnecting() const;
    WaitingPicturesBar *waitingPictures() const { return m_waiting; }
    /// The rows on show, top to bottom (for tests and accessibility tools).
    QList<QWidget *> visibleRows() const;
    /// The ripple clock's value, 0…1.
    double rippleProgress() const;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    /// The scan button: starts a scan (a failure is shown), or stops the one that runs.
    QCoro::Task<> startScan();
    QCoro::Task<> connectToDevice(ScanResultItem item);
    void render();
    void restyle(bool scanning);
    void renderList();
    void buildUi();

    AppContext &m_context;
    BluetoothProvider &m_bluetooth;
    DiscoverySession *m_session;
    /// Runs while the scan does: the rings grow in 3 s and the header icon turns once a second,
    /// shown at a modest frame rate by the frame timer.
    QElapsedTimer m_scanClock;
    QTimer m_frameTimer;
    static constexpr std::chrono::milliseconds frameInterval{40};
    static constexpr qint64 rippleMs = 3000;
    static constexpr qint64 spinMs = 1000;
    static constexpr int cardRadius = 24;
    bool m_opened = false;
    /// The scan state the screen's look was last made for (the look is made again only when it
    /// changes or the theme does, not at every advertisement).
    std::optional<bool> m_styledScanning;
    /// The frames in the list's order as last laid out.
    QStringList m_rowOrder;

    class RippleBackdrop *m_backdrop = nullptr;
    QScrollArea *m_scroll = nullptr;
    WaitingPicturesBar *m_waiting = nullptr;
    IconLabel *m_headerIcon = nullptr;
    QLineEdit *m_searchField = nullptr;
    IconLabel *m_bluetoothIcon = nullptr;
    QWidget *m_listArea = nullptr;
    QVBoxLayout *m_listLayout = nullptr;
    QWidget *m_emptyScanning = nullptr;
    QWidget *m_emptyIdle = nullptr;
    IconLabel *m_emptyIcon = nullptr;
    QLabel *m_emptyTitle = nullptr;
    QLabel *m_emptyHint = nullptr;
    QPushButton *m_scanButton = nullptr;
    QWidget *m_overlay = nullptr;
    QHash<QString, QWidget *> m_rows;
};

} // namespace quillora
