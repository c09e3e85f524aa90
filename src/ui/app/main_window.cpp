#include "main_window.h"

#include <QMouseEvent>
#include <QScreen>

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
