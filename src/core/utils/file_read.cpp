/*
 * Reads a file in blocking calls on a pool thread while the calling coroutine waits.
 */
#include "file_read.h"

#include <QFile>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace quillora {

namespace {
FileRead readNow(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {{}, file.errorString()};
    FileRead result{file.readAll(), {}};
    // A read that fails partway returns both the bytes got so far and an error.
    if (file.error() != QFileDevice::NoError)
        result.error = file.errorString();
    return result;
}
} // namespace

QCoro::Task<FileRead> readWholeFile(QString path)
{
    co_return co_await QtConcurrent::run(readNow, path);
}

} // namespace quillora
