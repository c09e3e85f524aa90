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
    static constexpr QSize minimumWindowSize{500, 400};

    explicit MainWindow(QWidget *parent = nullptr);

    /// Brings the window up in its normal state (not full screen, maximised or minimised), with
    /// its minimum size and title, then shows it and gives it the keyboard focus.
    void prepareAndShow();

    /// What the mouse's back button does anywhere in the window.
    void setBackAction(std::function<void()> action) { m_backAction = std::move(action); }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::function<void()> m_backAction;
};

} // namespace quillora
