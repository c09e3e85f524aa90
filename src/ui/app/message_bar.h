#pragma once

#include <QColor>
#include <QFrame>
#include <QTimer>

#include <chrono>

class QLabel;

namespace quillora {

/// The floating message bar of a window: one short text at a time, at the bottom, for a while.
/// A new message replaces the one on show at once, so the latest outcome is never kept waiting.
class MessageBar final : public QFrame
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MessageBar)

public:
    enum class Tone { Default, Red, Orange };
    // The red and the orange of the bar, deep enough for its white text to keep 4.5:1.
    static inline const QColor red{0xD3, 0x2F, 0x2F};
    static inline const QColor orange{0xB3, 0x5C, 0x00};
    static inline const QColor textColor{Qt::white};

    /// Lives on top of `window`, following its size.
    explicit MessageBar(QWidget *window);

    void showMessage(const QString &text, Tone tone = Tone::Default,
                     std::chrono::milliseconds duration = std::chrono::seconds(4));

    /// What the bar shows now; empty when hidden.
    QString currentText() const;
    Tone currentTone() const { return m_tone; }
    /// The texts shown since the bar was made, oldest first, the last `historyLimit` of them
    /// (for tests and diagnostics).
    const QStringList &history() const { return m_history; }
    static constexpr qsizetype historyLimit = 100;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();
    void applyLook();

    QLabel *m_label;
    QTimer m_timer;
    Tone m_tone = Tone::Default;
    QStringList m_history;
};

} // namespace quillora
