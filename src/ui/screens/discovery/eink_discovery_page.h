#pragma once

#include "app/app_context.h"
#include "models/scan_result_item.h"

#include <QHash>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <chrono>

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
    void renderList();
    void buildUi();

    AppContext &m_context;
    BluetoothProvider &m_bluetooth;
    DiscoverySession *m_session;
    QVariantAnimation m_spinController;
    QVariantAnimation m_rippleController;
    /// Shows the two clocks' values: the backdrop's rings and the turning header icon.
    QTimer m_frameTimer;
    static constexpr std::chrono::milliseconds frameInterval{40};
    bool m_opened = false;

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
