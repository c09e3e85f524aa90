#pragma once

#include "models/edit_options.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

namespace quillora {

/// One picture queued for upload: its source file, the bytes first read from it, the bytes to
/// upload (the file's, or the editor's JPEG) and the edit options that produced them.
class ImageItem
{
public:
    /// Reads the whole file off the UI thread. Throws Error when it cannot be read.
    static QCoro::Task<ImageItem> fromFile(QString filePath);

    ImageItem(QByteArray bytes, QString filePath, QByteArray fileBytes, EditOptions options = {});

    const QByteArray &bytes() const { return m_bytes; }
    const QString &file() const { return m_file; }
    const QByteArray &fileBytes() const { return m_fileBytes; }
    const EditOptions &options() const { return m_options; }

    /// The unedited picture: the file's bytes and default options.
    ImageItem reset() const;
    /// The same source with new bytes and options.
    ImageItem copyWith(QByteArray bytes, EditOptions options) const;

private:
    QByteArray m_bytes;
    QString m_file;
    QByteArray m_fileBytes;
    EditOptions m_options;
};

} // namespace quillora
