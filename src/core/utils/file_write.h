#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace quillora::file_write {

/// What may already be at the path a file is written to.
enum class Existing {
    Replace,   ///< replaced whole; a symbolic link there is written through to its target
    KeepOrFail ///< nothing may be there, not even a symbolic link: the write fails with EEXIST
};

/// How sure the write must be once it returns.
enum class Durability {
    Synced,   ///< flushed to the disk before it is renamed into place (files the user asked for)
    Buffered, ///< left to the system (the picture cache, the optimizer's upload copies)
};

/// Writes `bytes` as the file `path`, checked to the end: into a new temporary file beside it,
/// written whole, flushed, closed and then renamed into place. On any failure the temporary file
/// is removed, nothing empty or partial is left under `path`, and Error is thrown with the message
/// "Cannot write 'PATH': REASON" (the system's reason, e.g. "No space left on device"). While it
/// is written, the temporary file is a tracked file of the process (see removeTrackedFiles).
void writeFile(const QString &path, const QByteArray &bytes, Existing existing = Existing::Replace,
               Durability durability = Durability::Synced);

/// Creates the new file `path` (owner-only) with `bytes`, checked to the end; false when
/// something is already there (nothing is followed). On a failure the file is removed and Error
/// is thrown as above. The file stays tracked until removeFile() takes it.
bool createTrackedFile(const QString &path, const QByteArray &bytes);
/// Removes a file made by createTrackedFile() and stops tracking it.
void removeFile(const QString &path);

/// Removes every temporary and partial file this process is writing or still holds (the
/// optimizer's upload copies, the temporary files of writeFile), and from then on refuses to
/// create any: for a process ending on a signal. Safe from any thread; the files of writes under
/// way on other threads go too.
void removeTrackedFiles();
/// The files removeTrackedFiles() would remove (for tests and diagnostics).
QStringList trackedFiles();

} // namespace quillora::file_write
