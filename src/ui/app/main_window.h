#pragma once

#include <QMainWindow>

#include <functional>

namespace quillora {

/// The application's one top-level window.
class MainWindow final : public QMainWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MainWindow)

public:
    /// The smallest window every screen and dialog is laid out for (a little larger than the
    /// 500 x 400 first planned: below it the device screen's card and actions leave no room).
    static constexpr QSize minimumWindowSize{600, 500};

    explicit MainWindow(QWidget *parent = nullptr);

    /// The settings key of the window's last size and place (a QRect, in desktop coordinates).
    static constexpr QLatin1StringView geometryKey{"window/geometry"};

    /// Brings the window up in its normal state (not full screen, maximised or minimised), with
    /// its minimum size and title, at the size and place it had when it was last closed when
    /// that still lies on a screen (unless it was given a size before), then shows it and gives
    /// it the keyboard focus.
    void prepareAndShow();

    /// Where a window last at `saved` comes up on `screens` (their available areas): there when
    /// enough of its title bar lies on one of them to grab it, otherwise the same size (at most
    /// the first screen's) centred on the first screen. An empty `saved` gives an empty rectangle.
    static QRect placement(const QRect &saved, const QList<QRect> &screens);

    /// What the mouse's back button does anywhere in the window.
    void setBackAction(std::function<void()> action) { m_backAction = std::move(action); }
    /// What Escape does when nothing inside the window took it.
    void setEscapeAction(std::function<void()> action) { m_escapeAction = std::move(action); }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    std::function<void()> m_backAction;
    std::function<void()> m_escapeAction;
};

} // namespace quillora
