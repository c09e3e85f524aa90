#pragma once

#include "kit/overlay_dialog.h"
#include "theme/app_theme.h"

#include <QColor>
#include <QPointer>

#include <optional>

class QLabel;
class QLineEdit;
class QScrollArea;
class QAction;
class QVBoxLayout;

namespace quillora {

class BluetoothProvider;
class ProgressRing;
class RowButton;

/// The network list ("Select WiFi"): what the frame's WiFi scan found, rebuilt on every change
/// of the BLE holder, a row for typing a name, "Cancel" and "Rescan". A tap outside does not
/// close it; Escape and the back action are "Cancel". The rows move with the arrow keys.
class WifiNetworkListDialog final : public OverlayDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WifiNetworkListDialog)

public:
    enum class Choice { Cancelled, Network, Manual };
    /// The dialog's buttons, and how it closes.
    enum class Outcome { Cancel, Rescan, Network, Manual };
    Q_ENUM(Outcome)
    struct Result
    {
        Choice choice = Choice::Cancelled;
        QString ssid{};
    };

    /// How a network's signal is drawn.
    struct SignalClass
    {
        char16_t icon{};
        /// The look's colour the icon is drawn in.
        QColor ThemeColors::*color = nullptr;
    };
    static SignalClass signalClass(qint64 rssi);

    WifiNetworkListDialog(QWidget *anchor, BluetoothProvider &bluetooth);

    /// Shows the list and waits until it closes.
    QCoro::Task<Result> choose();

    /// The SSIDs of the rows on show, in order.
    QStringList shownNetworks() const;

private:
    void render();
    void finish(Choice choice, const QString &ssid = {});

    QPointer<BluetoothProvider> m_bluetooth;
    ProgressRing *m_ring;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_rowsHost;
    QVBoxLayout *m_rows;
    QList<RowButton *> m_networkRows;
    RowButton *m_manualRow = nullptr;
    QLabel *m_emptyText;
    Result m_result;
    bool m_renderPending = false;
};

/// The credentials dialog: the password, and the network name when the user types it. "Connect"
/// and Enter submit them to the device screen (`nextSubmission()`); the dialog stays open until
/// it is told to close. Escape and the back action are "Cancel".
class WifiPasswordDialog final : public OverlayDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WifiPasswordDialog)

public:
    enum class Outcome { Cancel, Connect, Sent };
    Q_ENUM(Outcome)

    /// Without an SSID the name is typed (the manual form).
    WifiPasswordDialog(QWidget *anchor, std::optional<QString> ssid);

    bool isManual() const { return m_isManual; }
    QString ssidText() const;
    QString passwordText() const;
    bool showPassword() const { return m_showPassword; }
    QLineEdit *ssidField() const { return m_ssidField; }
    QLineEdit *passwordField() const { return m_passwordField; }
    QAction *visibilityAction() const { return m_visibility; }
    QPushButton *connectButton() const { return m_connect; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void setShowPassword(bool show);

    bool m_isManual;
    QString m_ssid;
    bool m_showPassword = false;
    QLineEdit *m_ssidField = nullptr;
    QLineEdit *m_passwordField;
    QAction *m_visibility;
    QPushButton *m_connect;
};

} // namespace quillora
