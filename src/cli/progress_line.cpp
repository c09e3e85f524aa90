/*
 * Shows transfer progress as one line on standard error, rewritten in place with a carriage return
 * and an erase-to-end sequence. start() sets the label and restarts the clock; the numbers then
 * reach update() from a caller, a Transfer's signal or a picture download's channel, and draw()
 * turns them into text through describe(). start() also stops following a picture, so
 * followPicture() has to come after it.
 */
#include "progress_line.h"

#include "imaging/serial_image_loader.h"
#include "services/transfer.h"

#include <QLocale>

#include <cstdio>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace quillora::cli {

namespace {

constexpr qint64 redrawMs = 200;

void writeRaw(const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

QString size(qint64 bytes)
{
    return QLocale::c().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

} // namespace

ProgressLine::ProgressLine(QObject *parent)
    : QObject(parent)
    , m_terminal(isTerminal())
{
    m_picturePoll.setInterval(100);
    // The channel may not exist yet when following begins, so each tick asks the loader again
    // until it hands one over. The QPointer turns null when the channel is destroyed, and the
    // search then resumes.
    connect(&m_picturePoll, &QTimer::timeout, this, [this] {
        if (m_channel)
            return;
        m_channel = SerialImageLoader::instance().getProgressStream(m_pictureUrl);
        if (m_channel)
            connect(m_channel, &ImageLoadProgressChannel::progress, this,
                    [this](ImageLoadProgress event) { update(event.loaded, event.total); });
    });
}

ProgressLine::~ProgressLine()
{
    clear();
}

bool ProgressLine::isTerminal()
{
#ifdef Q_OS_WIN
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(fileno(stderr)) != 0;
#endif
}

void ProgressLine::start(const QString &label)
{
    m_label = label;
    m_done = 0;
    m_total = 0;
    m_clock.start();
    m_picturePoll.stop();
    if (m_channel)
        m_channel->disconnect(this);
    m_channel.clear();
    draw(true);
}

void ProgressLine::update(qint64 done, qint64 total)
{
    m_done = done;
    m_total = total;
    // The finishing update skips the redraw limit, so the final numbers appear even within 200 ms
    // of the last draw. A total of 0 means unknown and does not count as finished.
    draw(done >= total && total > 0);
}

void ProgressLine::follow(Transfer &transfer)
{
    connect(&transfer, &Transfer::progressed, this,
            [this, &transfer] { update(transfer.progress().sent, transfer.progress().total); });
}

void ProgressLine::followPicture(const QString &url)
{
    m_pictureUrl = url;
    m_picturePoll.start();
}

void ProgressLine::clear()
{
    m_picturePoll.stop();
    if (!m_shown)
        return;
    writeRaw("\r\x1b[K");
    m_shown = false;
}

QString ProgressLine::describe(qint64 done, qint64 total, qint64 elapsedMs)
{
    QString text = size(done);
    if (total > 0)
        text += u" of "_s + size(total);
    // The rate over the whole transfer: steady enough to read, honest about stalls.
    if (elapsedMs >= 1000 && done > 0) {
        // 3,000,000 bytes after 2000 ms give 1,500,000 bytes per second; of 6,000,000 in total,
        // the rest takes 2 s, shown as 0:02.
        const qint64 rate = done * 1000 / elapsedMs;
        text += u" · "_s + size(rate) + u"/s"_s;
        if (total > done && rate > 0) {
            const qint64 left = (total - done) / rate;
            text += u" · %1:%2 left"_s.arg(QString::number(left / 60),
                                           QString::number(left % 60).rightJustified(2, u'0'));
        }
    }
    return text;
}

void ProgressLine::draw(bool force)
{
    if (!m_terminal)
        return;
    if (!force && m_lastDraw.isValid() && m_lastDraw.elapsed() < redrawMs)
        return;
    m_lastDraw.start();
    const QString line = m_label + u"  "_s + describe(m_done, m_total, m_clock.elapsed());
    writeRaw("\r" + line.toUtf8() + "\x1b[K");
    m_shown = true;
}

} // namespace quillora::cli
