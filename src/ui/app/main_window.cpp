#include "main_window.h"

#include <QMouseEvent>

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
