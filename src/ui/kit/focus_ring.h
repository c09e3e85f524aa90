#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

namespace quillora {

/// The keyboard focus made visible. One ring per window is drawn around whichever control has
/// the focus while the user works with the keyboard (after a click it stays away, as browsers
/// do), the same in both looks; text fields mark their focus themselves. The ring also keeps
/// the focused control in view inside scrolling columns.
class FocusRing final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FocusRing)

public:
    /// The ring of `window`, made on the first call.
    static FocusRing *install(QWidget *window);

    /// The control the ring is drawn around now, or null while it is hidden.
    QWidget *target() const;
    /// Whether the last input was the keyboard's.
    bool isKeyboardMode() const { return m_keyboard; }

    /// How far the ring stands off the control, and its width.
    static constexpr int offset = 4;
    static constexpr qreal width = 2.0;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit FocusRing(QWidget *window);
    void follow(QWidget *focus, Qt::FocusReason reason);
    void place();
    void unwatch();
    static bool wantsRing(const QWidget *widget);

    QPointer<QWidget> m_window;
    QPointer<QWidget> m_target;
    QList<QPointer<QWidget>> m_watched;
    bool m_keyboard = false;
    bool m_wanted = false; ///< the ring is to be shown around the target
};

} // namespace quillora
