#include "picture_decoder.h"

#include "imaging/exif_orientation.h"
#include "imaging/imaging_log.h"
#include "imaging/jpeg_codec.h"
#include "imaging/png_row_stream.h"
#include "utils/errors.h"

#include <QBuffer>
#include <QImageReader>

#include <optional>

using namespace Qt::StringLiterals;

namespace quillora::imaging {

namespace {

const QString unableToProcess = u"Unable to process this image"_s;

void refuseOverLimit(QSize size)
{
    if (exceedsPictureLimit(size)) {
        qCDebug(lcImage) << "a picture of" << size << "is over the limit of" << maxPicturePixels
                         << "pixels";
        throw UserError(unableToProcess);
    }
}

} // namespace

std::optional<JpegHeader> readJpegHeader(const QByteArray &bytes)
{
    const std::optional<QSize> stored = jpegSize(bytes);
    if (!stored)
        return std::nullopt;
    refuseOverLimit(*stored);
    return JpegHeader{*stored, fromExifOrientation(exifOrientation(bytes))};
}

Picture decodeStored(const QByteArray &bytes, bool shrinkOnLoad, bool premultiplyAlpha,
                     const std::function<QSize(QSize)> &neededFor)
{
    // JPEG, the common case, goes straight to libjpeg: Qt's reader would only be asked for the
    // size and the orientation, and finding its plugins costs more than reading both here.
    if (const std::optional<JpegHeader> header = readJpegHeader(bytes)) {
        const QSize stored = header->stored;
        const Dihedral upright = header->upright;
        int eighths = 8;
        if (shrinkOnLoad && neededFor) {
            const QSize needed = neededFor(upright.map(stored));
            eighths = shrinkEighths(stored, upright.inverse().map(needed));
        }
        QImage image = decodeJpegScaled(bytes, stored, eighths);
        return {PixelSource(std::move(image)), stored, upright};
    }

    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(false); // the optimizer folds the turn into its resampling
    if (!reader.canRead())
        throw UserError(unableToProcess);
    const Dihedral upright = fromExif(reader.transformation());
    // The size the file declares, read from its header: nothing is decoded yet.
    const QSize size = reader.size();
    if (size.isValid())
        refuseOverLimit(size);

    if (reader.format() == "png") {
        if (auto stream = openPngRowStream(bytes, premultiplyAlpha)) {
            const QSize streamed(stream->width(), stream->height());
            refuseOverLimit(streamed);
            return {PixelSource(std::move(stream)), streamed, upright};
        }
    }

    // Qt's readers decode into an image of the right size and format when given one; a picture
    // over Qt's allocation limit is left to the reader, which refuses it.
    QImage image;
    const QImage::Format format = reader.imageFormat();
    const qint64 limit = qint64(QImageReader::allocationLimit()) * 1024 * 1024;
    if (size.isValid() && format != QImage::Format_Invalid &&
        (limit <= 0 ||
         qint64(size.width()) * size.height() * QImage::toPixelFormat(format).bitsPerPixel() / 8 <=
             limit))
        image = allocateImage(size, format);
    if (!reader.read(&image) || image.isNull())
        throw UserError(unableToProcess);
    normalizeFormat(image, premultiplyAlpha);
    const QSize decoded = image.size();
    refuseOverLimit(decoded);
    return {PixelSource(std::move(image)), decoded, upright};
}

DecodedPicture decodePicture(const QByteArray &bytes, QSize needed)
{
    if (needed.isEmpty())
        return decodePicture(bytes, std::function<QSize(QSize)>());
    return decodePicture(bytes, [needed](QSize) { return needed; });
}

DecodedPicture decodePicture(const QByteArray &bytes, const std::function<QSize(QSize)> &neededFor)
{
    const Picture picture = decodeStored(bytes, bool(neededFor), true, neededFor);
    DecodedPicture decoded;
    decoded.fullSize = picture.size();
    decoded.image = turned(picture.stored.toImage(), picture.turn);
    return decoded;
}

} // namespace quillora::imaging
