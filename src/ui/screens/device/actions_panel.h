#pragma once

#include <QAbstractButton>
#include <QList>
#include <QWidget>

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace quillora {

/// One square cell of the actions grid: an icon above a label in capitals. Disabled it is drawn
/// at 40 % opacity; a danger button is red with a red border; a badge is a small red dot at the
/// icon's top right corner.
class ActionButton final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ActionButton)

public:
    ActionButton(char16_t icon, const QString &label, bool isDanger, QWidget *parent = nullptr);

    char16_t icon() const { return m_icon; }
    /// The label as given; it is drawn in capitals.
    const QString &label() const { return m_label; }
    bool isDanger() const { return m_isDanger; }
    void setShowBadge(bool show);
    bool showBadge() const { return m_showBadge; }
    /// The opacity the button is drawn with.
    qreal drawnOpacity() const { return isEnabled() ? 1.0 : 0.4; }

    QSize sizeHint() const override { return {94, 94}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    char16_t m_icon;
    QString m_label;
    bool m_isDanger;
    bool m_showBadge = false;
    bool m_hovered = false;
};

/// The device screen's actions: the "Send Image" button, the grid of action buttons (four
/// columns of square cells) and the version line with its update notice. The wide form is 400
/// pixels wide, the narrow form takes the column's width; both have the nine buttons. A view
/// only: the device screen gives it its state and runs what it asks for.
class ActionsPanel final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ActionsPanel)

public:
    enum class Action {
        SendImage,
        Wifi,
        Wake,
        Clear,
        Update,
        Settings,
        Logs,
        Silence,
        Support,
        Unlink
    };
    Q_ENUM(Action)
    enum class Form { Wide, Narrow };

    struct State
    {
        Form form = Form::Wide;
        /// The frame is on WiFi: the actions that talk to it over HTTP are enabled.
        bool wifiConnected = false;
        /// A newer firmware is published: a badge on "Update".
        bool firmwareBadge = false;
        /// "" shows "Loading...".
        QString versionLine{};
        /// A newer desktop application is published: the "Update" pill and the download link.
        bool appUpdate = false;

        friend bool operator==(const State &, const State &) = default;
    };

    static constexpr int wideWidth = 400;
    static constexpr int gridSpacing = 8;
    static constexpr int gridColumns = 4;

    explicit ActionsPanel(QWidget *parent = nullptr);

    void setState(const State &state);
    const State &state() const { return m_state; }

    /// The grid's button of an action (not SendImage), or null when this form has none.
    ActionButton *button(Action action) const;
    QPushButton *sendImageButton() const { return m_sendImage; }
    /// The grid's buttons in their order.
    QList<ActionButton *> gridButtons() const;

Q_SIGNALS:
    void triggered(ActionsPanel::Action action);
    /// The "Update" pill of the version line.
    void updatePillClicked();
    /// The download button beside the pill.
    void updateDownloadClicked();

private:
    class Grid;

    void buildGrid();
    void restyle();
    void refresh();

    State m_state;
    bool m_built = false;
    QVBoxLayout *m_layout;
    QPushButton *m_sendImage;
    QLabel *m_heading;
    Grid *m_grid;
    QWidget *m_versionRow;
    QLabel *m_versionText;
    QPushButton *m_updatePill;
    QToolButton *m_updateDownload;
    QList<std::pair<Action, ActionButton *>> m_buttons;
};

} // namespace quillora
