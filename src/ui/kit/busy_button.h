#pragma once

#include <QPushButton>

namespace quillora {

class ProgressRing;

/// The full-width button that starts something long (a send, an upload): an icon beside its
/// label, or, while busy, a small spinner where the icon was. Icon and label dim while it is
/// disabled; Enter presses it as Space does.
class BusyButton final : public QPushButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BusyButton)

public:
    /// `glyph`: the icon font's code point of the idle icon; `height` in logical pixels.
    BusyButton(char16_t glyph, int height, QWidget *parent = nullptr);

    /// `text` is the label for the state: the spinner shows beside it while busy.
    void setBusy(bool busy, const QString &text);
    bool isBusy() const { return m_busy; }
    ProgressRing *spinner() const { return m_ring; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void restyle();
    void place();

    ProgressRing *m_ring;
    char16_t m_glyph;
    bool m_busy = false;
};

} // namespace quillora
