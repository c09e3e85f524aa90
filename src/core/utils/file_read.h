#pragma once

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

namespace quillora {

/// A whole file's bytes, or why it could not be read.
struct FileRead
{
    QByteArray bytes{};
    QString error{}; ///< empty when the file was read
};

/// Reads the file at `path` whole on the thread pool, so a large file never holds up the window.
QCoro::Task<FileRead> readWholeFile(QString path);

} // namespace quillora
