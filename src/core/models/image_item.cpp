/*
 * Loads a picture and derives edited or reset copies from it, each a new item that carries the
 * source bytes along.
 */
#include "image_item.h"

#include "utils/errors.h"
#include "utils/file_read.h"

using namespace Qt::StringLiterals;

namespace quillora {

// The path is taken by value because the coroutine outlives the call while it waits; a reference
// could dangle.
QCoro::Task<ImageItem> ImageItem::fromFile(QString filePath)
{
    const FileRead read = co_await readWholeFile(filePath);
    if (!read.error.isEmpty())
        throw Error(u"Unable to read %1: %2"_s.arg(filePath, read.error));
    co_return ImageItem(read.bytes, filePath, read.bytes);
}

ImageItem::ImageItem(QByteArray bytes, QString filePath, QByteArray fileBytes, EditOptions options)
    : m_bytes(std::move(bytes))
    , m_file(std::move(filePath))
    , m_fileBytes(std::move(fileBytes))
    , m_options(std::move(options))
{}

ImageItem ImageItem::reset() const
{
    return ImageItem(m_fileBytes, m_file, m_fileBytes);
}

// Path and file bytes are passed on unchanged, so reset() finds the original after several edits.
ImageItem ImageItem::copyWith(QByteArray bytes, EditOptions options) const
{
    return ImageItem(std::move(bytes), m_file, m_fileBytes, std::move(options));
}

} // namespace quillora
