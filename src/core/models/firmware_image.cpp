/*
 * Judges a firmware file by its size alone and answers with a translated message; the file's
 * content is never opened.
 */
#include "firmware_image.h"

#include <QCoreApplication>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace quillora::firmware_image {

QString refusalForSize(const QString &fileName, qint64 size)
{
    if (size <= 0)
        return QCoreApplication::translate("FirmwareImage",
                                           "%1 is empty: it is not a firmware image.")
            .arg(fileName);
    // The limit itself is allowed: 16,777,216 bytes pass, one byte more is refused.
    if (size > maxBytes)
        return QCoreApplication::translate("FirmwareImage",
                                           "%1 is larger than %2 MiB: it is not a firmware image.")
            .arg(fileName, QString::number(maxBytes / (1024 * 1024)));
    return {};
}

QString refusal(const QString &path)
{
    const QFileInfo info(path);
    // This must come before the size check, because a missing file has size 0 and would be
    // reported as empty.
    if (!info.exists() || !info.isFile())
        return {};
    return refusalForSize(info.fileName(), info.size());
}

} // namespace quillora::firmware_image
