#include "main_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QSettings>

using namespace Qt::StringLiterals;

namespace quillora {

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(u"mainWindow"_s);
}

void MainWindow::prepareAndShow()
{
    Qt::WindowStates state = windowState();
    // A window the platform restored full screen, maximised or minimised comes up normal.
    state &= ~(Qt::WindowFullScreen | Qt::WindowMaximized | Qt::WindowMinimized);
    setWindowState(state);
    setMinimumSize(minimumWindowSize);
    setWindowTitle(u"QUILLORA"_s);
    // The size and place of the last run, when they still fit the screens there are now, for a
    // window that was given no size of its own before it is shown.
    QList<QRect> screens;
    for (const QScreen *each : QGuiApplication::screens())
        screens.append(each->availableGeometry());
    const QRect restored = placement(QSettings().value(QString(geometryKey)).toRect(), screens);
    if (restored.isValid() && !testAttribute(Qt::WA_Resized)) {
        // Client-area geometry on both sides, as normalGeometry() gives it: no drift by the
        // frame's height from one run to the next.
        setGeometry(QRect(restored.topLeft(), restored.size().expandedTo(minimumWindowSize)));
    }
    // A first start has no size of its own: take a comfortable share of the screen rather than
    // the minimum.
    if (!testAttribute(Qt::WA_Resized)) {
        const QRect available = screen() ? screen()->availableGeometry() : QRect(0, 0, 1280, 800);
        resize(QSize(1100, 780).boundedTo(available.size() * 0.9).expandedTo(minimumWindowSize));
    }
    show();
    raise();
    activateWindow();
    setFocus(Qt::ActiveWindowFocusReason);
}

QRect MainWindow::placement(const QRect &saved, const QList<QRect> &screens)
{
    if (!saved.isValid() || screens.isEmpty())
        return {};
    // The strip along the top that a pointer grabs to move the window: enough of it must show.
    const QRect titleStrip(saved.topLeft(), QSize(saved.width(), 32));
    for (const QRect &screen : screens) {
        const QRect seen = screen.intersected(titleStrip);
        if (seen.width() >= 100 && seen.height() >= 16)
            return saved;
    }
    const QRect &first = screens.constFirst();
    QRect moved(QPoint(), saved.size().boundedTo(first.size()));
    moved.moveCenter(first.center());
    return moved;
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // The normal geometry: a window closed maximised comes back at its normal size.
    QSettings().setValue(QString(geometryKey), normalGeometry());
    QMainWindow::closeEvent(event);
}

void MainWindow::keyPressEvent(QKeyEvent *event)
{
    // Escape that no control used (a field, a list, a dialog) is the screen's back or cancel.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && m_escapeAction) {
        m_escapeAction();
        event->accept();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void MainWindow::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::BackButton && m_backAction) {
        m_backAction();
        event->accept();
        return;
    }
    QMainWindow::mouseReleaseEvent(event);
}

} // namespace quillora
