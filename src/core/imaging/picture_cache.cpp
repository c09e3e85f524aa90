/*
 * Keeps each downloaded picture as one file in a flat folder, with the file's modification time as
 * its record of use. Storing checks that the bytes decode, writes the file and then trims; reading
 * checks the bytes again, deletes an entry that fails and refreshes the time of one that passes.
 * Trimming sorts by that time, so reads decide what survives. One process-wide mutex covers the
 * reading, writing and trimming of entries.
 */
#include "picture_cache.h"

#include "utils/errors.h"
#include "utils/file_write.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QStandardPaths>

#include <algorithm>
#include <mutex>

using namespace Qt::StringLiterals;

namespace quillora {

namespace {

/// Stores, reads and trims one at a time: a trim never removes an entry being read.
std::mutex &cacheMutex()
{
    static std::mutex mutex;
    return mutex;
}

/// The folder of the first cache, keyed by address alone: removed on first use.
QString legacyDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + u"/pictures"_s;
}

void removeLegacyOnce()
{
    // Threads that arrive during the removal wait for it to finish, and later calls in the process
    // cost almost nothing.
    static std::once_flag once;
    std::call_once(once, [] { QDir(legacyDirectory()).removeRecursively(); });
}

} // namespace

QString PictureCache::directory()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + u"/frame-pictures"_s;
}

QString PictureCache::filePath(const QString &frame, const QString &url)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(frame.toUtf8());
    // The separator keeps pairs apart whose joined text is equal: "ab" with "c" and "a" with "bc"
    // would otherwise share one entry.
    hash.addData(QByteArrayView("\n", 1));
    hash.addData(url.toUtf8());
    return directory() + u'/' + QString::fromLatin1(hash.result().toHex());
}

// Very flat pictures need the lower bound of 1 × 1 on the scaled size: 6400 × 10 scales to 64 × 0,
// which is raised to 64 × 1.
bool PictureCache::decodes(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return false;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (!reader.canRead() || !size.isValid() || size.isEmpty())
        return false;
    // A small decode reads the whole of a JPEG's data (scaled in the DCT domain) cheaply.
    reader.setScaledSize(size.scaled(QSize(64, 64), Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    QImage image;
    return reader.read(&image) && !image.isNull();
}

std::optional<QByteArray> PictureCache::read(const QString &frame, const QString &url)
{
    const QString path = filePath(frame, url);
    const std::lock_guard lock(cacheMutex());
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    // readAll() returns what it got before an error, so the error is checked as well as the bytes.
    if (file.error() != QFileDevice::NoError || !decodes(bytes)) {
        file.close();
        QFile::remove(path); // asked of the frame again
        return std::nullopt;
    }
    // Marks the entry as recently used.
    file.close();
    // ReadWrite keeps the contents, where WriteOnly alone would truncate them. If the file cannot
    // be opened for writing, the picture is still returned and only its time stays old.
    if (file.open(QIODevice::ReadWrite))
        file.setFileTime(QDateTime::currentDateTimeUtc(), QFileDevice::FileModificationTime);
    return bytes;
}

bool PictureCache::store(const QString &frame, const QString &url, const QByteArray &bytes)
{
    if (!decodes(bytes))
        return false;
    removeLegacyOnce();
    {
        // The block ends before trim() is called, because trim() locks the same mutex and
        // std::mutex is not recursive.
        const std::lock_guard lock(cacheMutex());
        if (!QDir().mkpath(directory()))
            throw Error(u"Cannot create the picture cache in "_s + directory());
        file_write::writeFile(filePath(frame, url), bytes, file_write::Existing::Replace,
                              file_write::Durability::Buffered);
    }
    trim();
    return true;
}

void PictureCache::trim(qint64 limit)
{
    const std::lock_guard lock(cacheMutex());
    QFileInfoList entries = QDir(directory()).entryInfoList(QDir::Files | QDir::Hidden);
    qint64 total = 0;
    for (const QFileInfo &entry : std::as_const(entries))
        total += entry.size();
    if (total <= limit)
        return;
    std::sort(entries.begin(), entries.end(), [](const QFileInfo &a, const QFileInfo &b) {
        return a.lastModified() < b.lastModified();
    });
    for (const QFileInfo &entry : std::as_const(entries)) {
        if (total <= limit)
            break;
        // A file that cannot be removed stays in the total, so newer ones go in its place. With a
        // limit of 100 and sizes 60, 30 and 40 from oldest to newest, removing the first brings
        // 130 down to 70 and the loop stops.
        if (QFile::remove(entry.filePath()))
            total -= entry.size();
    }
}

} // namespace quillora
