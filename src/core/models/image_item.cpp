#include "image_item.h"

#include "utils/errors.h"

#include <QFile>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

using namespace Qt::StringLiterals;

namespace quillora {

namespace {
struct ReadResult
{
    QByteArray bytes;
    QString error;
};

ReadResult readWholeFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {{}, file.errorString()};
    ReadResult result{file.readAll(), {}};
    if (file.error() != QFileDevice::NoError)
        result.error = file.errorString();
    return result;
}
} // namespace

QCoro::Task<ImageItem> ImageItem::fromFile(QString filePath)
{
    const ReadResult read = co_await QtConcurrent::run(readWholeFile, filePath);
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

ImageItem ImageItem::copyWith(QByteArray bytes, EditOptions options) const
{
    return ImageItem(std::move(bytes), m_file, m_fileBytes, std::move(options));
}

} // namespace quillora
