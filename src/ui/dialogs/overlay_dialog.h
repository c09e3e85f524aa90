#pragma once

#include <QDialog>
#include <QList>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <functional>

class QBoxLayout;
class QFrame;
class QScrollArea;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace quillora {

/// A modal dialog drawn inside the window: a dimmed backdrop over the whole window and a rounded
/// panel in its centre, as on every platform the application runs on. A tap on the backdrop or
/// Escape dismisses it (unless told otherwise). Await it with `co_await dialog->exec()`-free
/// `run()`; the dialog deletes itself after it closes.
class OverlayDialog : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OverlayDialog)

public:
    /// `anchor` is any widget of the window the dialog covers.
    explicit OverlayDialog(QWidget *anchor);
    ~OverlayDialog() override;

    void setTitle(const QString &title);
    QString title() const;
    /// Puts `widget` right after the title (a busy ring, for instance).
    void addTitleWidget(QWidget *widget);
    /// A paragraph of body text in the dialog's content style.
    QLabel *addText(const QString &text);
    /// Where the dialog's content goes, between the title and the buttons. Content taller than
    /// the window leaves room for scrolls; title and buttons stay in view.
    QVBoxLayout *contentLayout() const { return m_content; }
    /// Content taller than this scrolls even when the window has room.
    void setMaximumContentHeight(int height);
    /// Adds a button at the end of the button row; a click closes the dialog with `resultId`
    /// unless `closes` is false. `variant` is "", "text", "outlined" or "danger".
    QPushButton *addButton(const QString &text, const QString &resultId,
                           const QString &variant = QStringLiteral("text"), bool closes = true);
    QFrame *panel() const { return m_panel; }

    void setBarrierDismissible(bool dismissible) { m_barrierDismissible = dismissible; }
    void setPanelWidth(int width);

    /// The id of the button that closed the dialog; empty when it was dismissed.
    const QString &resultId() const { return m_resultId; }
    /// Closes the dialog with this id.
    void closeWith(const QString &resultId);

    /// Shows the dialog and waits until it closes; returns resultId(). The dialog deletes itself
    /// afterwards (it is already gone when the task ends): `atClose` runs while it closes, the
    /// place to read what it holds.
    QCoro::Task<QString> run(std::function<void()> atClose = {});

    /// The overlay dialogs open in the window of `anchor`, innermost last.
    static QList<OverlayDialog *> openDialogs(QWidget *anchor);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void showEvent(QShowEvent *event) override;

private:
    void fitToHost();

    QFrame *m_panel;
    QLabel *m_title;
    QHBoxLayout *m_titleRow;
    QScrollArea *m_contentScroll;
    QWidget *m_contentHost;
    QVBoxLayout *m_content;
    int m_maxContentHeight = QWIDGETSIZE_MAX;
    QHBoxLayout *m_buttons;
    QString m_resultId;
    bool m_barrierDismissible = true;
    bool m_fitting = false;
};

} // namespace quillora
