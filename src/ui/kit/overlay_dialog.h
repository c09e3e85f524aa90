#pragma once

#include <QDialog>
#include <QList>
#include <QMetaEnum>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <type_traits>

class QHBoxLayout;
class QFrame;
class QScrollArea;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace quillora {

class CardShadow;
class ProgressRing;

/// A modal dialog drawn inside the window: a dimmed backdrop over the whole window and a rounded
/// panel in its centre, as on every platform the application runs on.
///
/// A dialog belongs to the screen (or dialog) that opened it, its owner, and closes with it.
/// Its buttons carry results, usually the values of an enum of the dialog's own; a closing
/// button ends the dialog with its result, a submitting button hands its result to the owner
/// while the dialog stays open (`nextSubmission()`), for dialogs that work while open. Enter
/// presses the default button; Escape and the window's back action press the escape button,
/// or, without one, dismiss the dialog when a tap outside may. A busy dialog refuses both.
/// The dialog deletes itself after it closes.
class OverlayDialog : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OverlayDialog)

public:
    enum class ButtonRole { Text, Outlined, Primary, Danger };
    enum class ButtonAction {
        Closes,  ///< ends the dialog with the button's result
        Submits, ///< hands the result to nextSubmission(); the dialog stays open
        Stays    ///< only emits clicked(): the dialog handles it itself
    };

    /// `owner` is the widget that opens the dialog: a screen, a widget of it, or another dialog.
    explicit OverlayDialog(QWidget *owner);
    ~OverlayDialog() override;

    void setTitle(const QString &title);
    QString title() const;
    /// Puts `widget` right after the title (a busy ring, for instance).
    void addTitleWidget(QWidget *widget);
    /// A paragraph of body text in the dialog's content style.
    QLabel *addText(const QString &text);
    /// Where the dialog's content goes, between the title and the buttons. Content taller than
    /// the window scrolls; title and buttons stay in view.
    QVBoxLayout *contentLayout() const { return m_content; }
    /// Content taller than this scrolls even when the window has room.
    void setMaximumContentHeight(int height);
    QFrame *panel() const { return m_panel; }
    void setPanelWidth(int width);
    /// For a dialog with no panel of its own (a picture floating on the scrim): no shadow.
    void removePanelShadow();

    /// Adds a button at the end of the button row. Its object name is "dialogButton_" + `name`.
    /// The first Primary button becomes the default button.
    QPushButton *addButton(const QString &text, int result, ButtonRole role, ButtonAction action,
                           const QString &name);
    /// The same for a value of an enum declared with Q_ENUM: the name is the value's key with
    /// a lower-case first letter ("dialogButton_selectFile" for SelectFile).
    template <typename E>
    requires std::is_enum_v<E> QPushButton *addButton(const QString &text, E result,
                                                      ButtonRole role = ButtonRole::Text,
                                                      ButtonAction action = ButtonAction::Closes)
    {
        QString key = QString::fromLatin1(QMetaEnum::fromType<E>().valueToKey(int(result)));
        if (!key.isEmpty())
            key[0] = key[0].toLower();
        return addButton(text, int(result), role, action, key);
    }
    /// The button made for `result`, or null.
    QPushButton *button(int result) const;
    template <typename E>
    requires std::is_enum_v<E> QPushButton *button(E result) const { return button(int(result)); }

    /// Enter presses this button (unless another button has the keyboard focus).
    void setDefaultButton(QPushButton *button);
    /// Escape, the window's back action and, when the dialog allows it, a tap outside press this
    /// button while it is enabled; while it is disabled they do nothing.
    void setEscapeButton(QPushButton *button);
    /// Whether a tap outside (and, without an escape button, Escape) dismisses the dialog.
    void setBarrierDismissible(bool dismissible) { m_barrierDismissible = dismissible; }
    /// The widget that takes the keyboard focus when the dialog opens.
    void setInitialFocus(QWidget *widget) { m_initialFocus = widget; }

    /// While busy every button is disabled, a small ring turns beside the title (unless the
    /// dialog shows its progress itself) and the dialog cannot be dismissed.
    void setBusy(bool busy);
    void setBusyRingShown(bool shown) { m_busyRingShown = shown; }
    bool isBusy() const { return m_busy; }
    /// Whether Escape or the back action would close the dialog now.
    bool canDismiss() const;
    /// Escape and the back action: presses the escape button, or dismisses the dialog without
    /// a result when it may be; false when refused.
    bool dismiss();

    /// Closes the dialog with `result` (none: dismissed).
    void closeWith(std::optional<int> result);
    template <typename E>
    requires std::is_enum_v<E>
    void closeWith(E result) { closeWith(std::optional<int>(int(result))); }
    /// The result the dialog closed with; none while open or when dismissed.
    std::optional<int> result() const { return m_result; }

    /// Shows the dialog and waits until it closes; none when it was dismissed. The dialog
    /// deletes itself afterwards: `atClose` runs while it closes, the place to read what it holds.
    template <typename E = int>
    QCoro::Task<std::optional<E>> run(std::function<void()> atClose = {})
    {
        const std::optional<int> value = co_await runDialog(std::move(atClose));
        co_return value ? std::optional<E>(E(*value)) : std::nullopt;
    }

    /// Shows the dialog if needed and waits for the next press of a submitting button (or Enter
    /// on one); none once the dialog has closed.
    template <typename E = int> QCoro::Task<std::optional<E>> nextSubmission()
    {
        const std::optional<int> value = co_await waitForSubmission();
        co_return value ? std::optional<E>(E(*value)) : std::nullopt;
    }

    /// The overlay dialogs open in the window of `anchor`, innermost last.
    static QList<OverlayDialog *> openDialogs(QWidget *anchor);
    /// The innermost open dialog of the window of `anchor`, or null.
    static OverlayDialog *topDialog(QWidget *anchor);
    /// Closes, without a result, every open dialog that belongs to `screen` (opened by it, by a
    /// widget inside it, or by one of its dialogs).
    static void closeDialogsOf(QWidget *screen);
    /// Whether this dialog belongs to `screen`.
    bool belongsTo(const QWidget *screen) const;

Q_SIGNALS:
    /// A submitting button was pressed or the dialog closed (internal wake-up).
    void stirred();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void showEvent(QShowEvent *event) override;
    void done(int code) override;
    void reject() override;

private:
    QCoro::Task<std::optional<int>> runDialog(std::function<void()> atClose);
    QCoro::Task<std::optional<int>> waitForSubmission();
    void scheduleFit();
    void fitToHost();
    void focusInitially();

    QPointer<QWidget> m_owner;
    QFrame *m_panel;
    QPointer<CardShadow> m_panelShadow;
    QLabel *m_title;
    QHBoxLayout *m_titleRow;
    ProgressRing *m_busyRing;
    QScrollArea *m_contentScroll;
    QWidget *m_contentHost;
    QVBoxLayout *m_content;
    QWidget *m_buttonRow;
    QHBoxLayout *m_buttons;
    QList<std::pair<int, QPushButton *>> m_resultButtons;
    QPointer<QPushButton> m_escapeButton;
    /// Enter's button. Kept here: a push button forgets that it is the default when it loses the
    /// focus inside a dialog that is no window of its own.
    QPointer<QPushButton> m_defaultButton;
    QPointer<QWidget> m_initialFocus;
    QPointer<QWidget> m_focusBefore;
    int m_panelWidth = 400;
    int m_maxContentHeight = QWIDGETSIZE_MAX;
    std::optional<int> m_result;
    std::optional<int> m_pendingSubmission;
    bool m_barrierDismissible = true;
    bool m_busy = false;
    bool m_busyRingShown = true;
    bool m_closed = false;
    bool m_fitQueued = false;
};

} // namespace quillora
