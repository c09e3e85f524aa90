/*
 * Writes files so that a path shows either its old content or the complete new one. On Unix,
 * writeFile() fills a temporary file next to the target and renames it over the target; elsewhere
 * QSaveFile does this. The Unix files in progress are listed in one process-wide set behind a
 * mutex: a path enters when its file is created and leaves when the file is renamed or removed.
 * removeTrackedFiles() empties the set and raises a flag under the same mutex, after which Unix
 * creations and final renames fail with ECANCELED.
 */
#include "file_write.h"

#include "errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QSet>
#include <QStringList>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace quillora::file_write {

namespace {

/// The tracked files, and whether the process is ending: creation and removal happen under the
/// lock, so no file is made that removeTrackedFiles() does not see.
struct Tracked
{
    std::mutex mutex;
    QSet<QString> paths;
    bool ending = false;
};

Tracked &tracked()
{
    static Tracked instance;
    return instance;
}

[[noreturn]] void fail(const QString &path, const QString &reason)
{
    throw Error(u"Cannot write '%1': %2"_s.arg(QDir::toNativeSeparators(path), reason));
}

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

#ifdef Q_OS_UNIX

/// Opens a new file under the tracking lock; -1 with errno set (EEXIST when taken, ECANCELED
/// while the process is ending).
int openTracked(const QString &path, mode_t mode)
{
    Tracked &t = tracked();
    const std::lock_guard lock(t.mutex);
    if (t.ending) {
        errno = ECANCELED;
        return -1;
    }
    // O_EXCL makes the call fail with EEXIST if anything has this name, a symbolic link included.
    // O_CLOEXEC keeps the descriptor out of programs the process starts.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0)
        t.paths.insert(path);
    return fd;
}

void removeTracked(const QString &path)
{
    Tracked &t = tracked();
    const std::lock_guard lock(t.mutex);
    // Unlinked only while still listed, so a path that was already swept or renamed is left alone.
    if (t.paths.remove(path))
        ::unlink(QFile::encodeName(path).constData());
}

/// Writes all of `bytes`; the errno of the failure, or 0.
int writeAll(int fd, const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    // write() may take fewer bytes than offered: with 10000 left and 4096 taken, the next round
    // starts 4096 bytes further with 5904 left.
    while (left > 0) {
        const ssize_t n = ::write(fd, data, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        // No progress and no errno to report; treating it as an I/O error keeps the loop from
        // spinning.
        if (n == 0)
            return EIO;
        data += n;
        left -= n;
    }
    return 0;
}

/// Writes, syncs and closes `fd`; the errno of the first failure, or 0. The descriptor is closed
/// either way.
int finish(int fd, const QByteArray &bytes, Durability durability)
{
    int error = writeAll(fd, bytes);
    // EINVAL means that this kind of file cannot be synced, which does not count as a failed
    // write.
    if (error == 0 && durability == Durability::Synced && ::fsync(fd) != 0 && errno != EINVAL)
        error = errno;
    // close() can report a write error that came late, but it must not hide an earlier one.
    if (::close(fd) != 0 && error == 0)
        error = errno;
    return error;
}

#endif

} // namespace

void writeFile(const QString &path, const QByteArray &bytes, Existing existing,
               Durability durability)
{
#ifdef Q_OS_UNIX
    QString target = path;
    // A new file gets the usual permissions (the umask applies); a replaced one keeps its own.
    std::optional<mode_t> kept;
    struct stat st = {};
    // lstat() looks at a link itself, so even a dangling link counts as something present.
    if (::lstat(QFile::encodeName(path).constData(), &st) == 0) {
        if (existing == Existing::KeepOrFail)
            fail(path, systemReason(EEXIST));
        if (S_ISLNK(st.st_mode)) {
            // Written through to what the link names, as an editor saves through a link.
            const QString resolved = QFileInfo(path).symLinkTarget();
            if (!resolved.isEmpty())
                target = resolved;
            // `st` held the link's own mode until here. If the target is missing, `kept` stays
            // empty and the target is created as a new file.
            if (::stat(QFile::encodeName(target).constData(), &st) == 0)
                kept = st.st_mode & 07777;
        } else {
            // The mask drops the file type bits: 0100644 becomes 0644.
            kept = st.st_mode & 07777;
        }
    }
    // Taken from `target`, not `path`: the temporary must be in the directory of the real file,
    // because rename() cannot cross file systems.
    const QFileInfo info(target);
    // A short name: the temporary's name must fit where the file's own does.
    const QString base = u"."_s + info.fileName().left(64) + u".part-"_s;
    QString temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = info.dir().filePath(
            base + QString::number(QRandomGenerator::global()->generate64(), 36));
        // With permissions to keep, the file is owner-only until they are applied. Otherwise the
        // umask trims 0666, for instance to 0644 under 022.
        fd = openTracked(temporary, kept ? 0600 : 0666);
        // Only a taken name is worth another random one; other errors end the write.
        if (fd < 0 && errno != EEXIST)
            fail(path, systemReason(errno));
    }
    if (fd < 0)
        fail(path, systemReason(EEXIST));
    int error = 0;
    // fchmod() ignores the umask, so the old mode is restored exactly.
    if (kept && ::fchmod(fd, *kept) != 0)
        error = errno;
    if (error == 0)
        error = finish(fd, bytes, durability);
    else
        ::close(fd);
    // The lock spans the flag check and the rename. Either the sweep came first and the rename is
    // refused, or the rename comes first and the sweep no longer finds the temporary listed.
    if (error == 0) {
        Tracked &t = tracked();
        const std::lock_guard lock(t.mutex);
        const QByteArray from = QFile::encodeName(temporary);
        const QByteArray to = QFile::encodeName(target);
        int renamed = 0;
        if (t.ending) {
            errno = ECANCELED;
            renamed = -1;
        } else if (existing == Existing::KeepOrFail) {
            // The kernel checks and renames in one step, so a file that appeared after the lstat()
            // above is not overwritten.
            renamed =
                ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE);
        } else {
            renamed = ::rename(from.constData(), to.constData());
        }
        if (renamed == 0) {
            t.paths.remove(temporary);
            return;
        }
        // Saved at once, since the unlink in removeTracked() may change errno.
        error = errno;
    }
    removeTracked(temporary);
    fail(path, systemReason(error));
#else
    Q_UNUSED(durability);
    if (existing == Existing::KeepOrFail && QFileInfo(path).exists())
        fail(path, u"File exists"_s);
    // If fail() throws, the destructor of the uncommitted QSaveFile discards its temporary file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        fail(path, file.errorString());
#endif
}

bool createTrackedFile(const QString &path, const QByteArray &bytes)
{
#ifdef Q_OS_UNIX
    const int fd = openTracked(path, 0600);
    if (fd < 0) {
        if (errno == EEXIST)
            return false;
        fail(path, systemReason(errno));
    }
    if (const int error = finish(fd, bytes, Durability::Buffered); error != 0) {
        removeTracked(path);
        fail(path, systemReason(error));
    }
    return true;
#else
    QFile file(path);
    if (file.exists())
        return false;
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    {
        const std::lock_guard lock(tracked().mutex);
        tracked().paths.insert(path);
    }
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        // Copied before close(), which clears the device's error text.
        const QString reason = file.errorString();
        file.close();
        removeFile(path);
        fail(path, reason);
    }
    return true;
#endif
}

void removeFile(const QString &path)
{
#ifdef Q_OS_UNIX
    removeTracked(path);
#else
    Tracked &t = tracked();
    const std::lock_guard lock(t.mutex);
    t.paths.remove(path);
    QFile::remove(path);
#endif
}

void removeTrackedFiles()
{
    Tracked &t = tracked();
    const std::lock_guard lock(t.mutex);
    // Raised in the same locked section as the sweep, so openTracked() cannot add a file after it.
    t.ending = true;
    for (const QString &path : std::as_const(t.paths)) {
#ifdef Q_OS_UNIX
        ::unlink(QFile::encodeName(path).constData());
#else
        QFile::remove(path);
#endif
    }
    t.paths.clear();
}

QStringList trackedFiles()
{
    Tracked &t = tracked();
    const std::lock_guard lock(t.mutex);
    return QStringList(t.paths.cbegin(), t.paths.cend());
}

} // namespace quillora::file_write
