#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

namespace quillora {
class Transfer;
class ImageLoadProgressChannel;
} // namespace quillora

namespace quillora::cli {

/// One line on standard error that tells how a transfer goes (what it is, bytes so far of the
/// total, the rate, the time left), rewritten in place, while standard error is a terminal; on
/// anything else it writes nothing at all, so logs and pipes stay clean. Cleared when it ends.
class ProgressLine final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProgressLine)

public:
    explicit ProgressLine(QObject *parent = nullptr);
    /// Clears the line.
    ~ProgressLine() override;

    /// Whether standard error is a terminal (the line shows only then).
    static bool isTerminal();

    /// The words before the numbers ("Uploading", "Downloading a.jpg (3/10)"); starts anew.
    void start(const QString &label);
    void update(qint64 done, qint64 total);
    /// Takes the numbers from an upload or a download as it runs.
    void follow(Transfer &transfer);
    /// Takes them from the picture loader's download of `url` once it runs.
    void followPicture(const QString &url);
    /// Removes the line (a later start() brings it back).
    void clear();

    /// "1.2 MB of 3.4 MB · 150 KB/s · 0:15 left" for `done` of `total` bytes after `elapsedMs`.
    static QString describe(qint64 done, qint64 total, qint64 elapsedMs);

private:
    void draw(bool force);

    bool m_terminal;
    QString m_label;
    qint64 m_done = 0;
    qint64 m_total = 0;
    QElapsedTimer m_clock;
    QElapsedTimer m_lastDraw;
    bool m_shown = false;
    QTimer m_picturePoll;
    QString m_pictureUrl;
    QPointer<ImageLoadProgressChannel> m_channel;
};

} // namespace quillora::cli
