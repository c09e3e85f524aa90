#pragma once

#include <QObject>

namespace quillora {

/// Follows one upload while it runs: how much of its body the frame has taken, which of its
/// files that is in, and a way for the user to stop it. The screen or the tool owns it and
/// hands it to the request; the request reports into it and ends with "Request cancelled"
/// once cancel() is called.
class Transfer final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Transfer)

public:
    struct Progress
    {
        qint64 sent = 0;  ///< bytes of the body the frame has taken
        qint64 total = 0; ///< bytes of the whole body, 0 while unknown
        int file = 0;     ///< 0-based index of the file being taken
        int files = 0;    ///< files in the body, 0 when it holds none

        /// sent / total within 0…1; 0 while the total is unknown.
        double ratio() const;
    };

    explicit Transfer(QObject *parent = nullptr)
        : QObject(parent)
    {}
    ~Transfer() override = default;

    const Progress &progress() const { return m_progress; }
    bool isCancelled() const { return m_cancelled; }

    /// Stops the request this follows (now, or as soon as it starts). Once only.
    void cancel();
    /// Told by the request as the frame takes its body.
    void report(const Progress &progress);

Q_SIGNALS:
    void progressed();
    void cancelRequested();

private:
    Progress m_progress;
    bool m_cancelled = false;
};

} // namespace quillora
