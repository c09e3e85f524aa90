#include "jpeg_codec.h"

#include "imaging/imaging_log.h"
#include "imaging/resampler.h"
#include "utils/errors.h"

#include <QImageReader>

#include <turbojpeg.h>

#include <memory>
#include <new>

using namespace Qt::StringLiterals;

namespace quillora::imaging {

namespace {

struct TjHandle
{
    tjhandle handle;
    explicit TjHandle(tjhandle h)
        : handle(h)
    {
        if (!handle)
            throw Error(QString::fromUtf8(tjGetErrorStr2(nullptr)));
    }
    ~TjHandle() { tjDestroy(handle); }
    Q_DISABLE_COPY_MOVE(TjHandle)
    QString error() const { return QString::fromUtf8(tjGetErrorStr2(handle)); }
};

} // namespace

QByteArray encodeJpeg(const uchar *rgb, int width, int pitch, int height, int quality)
{
    TjHandle tj(tjInitCompress());
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    const int rc = tjCompress2(tj.handle, rgb, width, pitch, height, TJPF_RGB, &buffer, &size,
                               TJSAMP_444, quality, TJFLAG_ACCURATEDCT);
    std::unique_ptr<unsigned char, void (*)(unsigned char *)> owned(buffer, tjFree);
    if (rc != 0)
        throw Error(u"JPEG encoding failed: "_s + tj.error());
    return QByteArray(reinterpret_cast<const char *>(buffer), qsizetype(size));
}

QByteArray encodeJpeg(const QImage &image, int quality)
{
    if (image.isNull())
        throw Error(u"JPEG encoding failed: there is no picture"_s);
    const QImage rgb = image.format() == QImage::Format_RGB888
                           ? image
                           : image.convertToFormat(QImage::Format_RGB888);
    if (rgb.isNull())
        throw std::bad_alloc();
    return encodeJpeg(rgb.constBits(), rgb.width(), int(rgb.bytesPerLine()), rgb.height(), quality);
}

QByteArray reencodeJpeg(const QByteArray &jpeg, int quality, QImage &scratch)
{
    TjHandle tj(tjInitDecompress());
    const auto *data = reinterpret_cast<const unsigned char *>(jpeg.constData());
    int w = 0, h = 0, subsamp = 0, colorspace = 0;
    if (tjDecompressHeader3(tj.handle, data, jpeg.size(), &w, &h, &subsamp, &colorspace) != 0)
        throw Error(u"JPEG decoding failed: "_s + tj.error());
    if (scratch.size() != QSize(w, h) || scratch.format() != QImage::Format_RGB888)
        scratch = allocateImage(QSize(w, h), QImage::Format_RGB888);
    if (scratch.isNull())
        throw std::bad_alloc();
    if (tjDecompress2(tj.handle, data, jpeg.size(), scratch.bits(), w, int(scratch.bytesPerLine()),
                      h, TJPF_RGB, TJFLAG_ACCURATEDCT) != 0)
        throw Error(u"JPEG decoding failed: "_s + tj.error());
    return encodeJpeg(scratch.constBits(), w, int(scratch.bytesPerLine()), h, quality);
}

QImage decodeJpegScaled(const QByteArray &bytes, QSize fullSize, int denominator)
{
    TjHandle tj(tjInitDecompress());
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData());
    const tjscalingfactor factor{1, denominator};
    const int w = TJSCALED(fullSize.width(), factor), h = TJSCALED(fullSize.height(), factor);
    // The same ceiling Qt's reader puts on a decoded picture.
    if (qint64(w) * h * 3 > qint64(QImageReader::allocationLimit()) * 1024 * 1024 &&
        QImageReader::allocationLimit() > 0)
        return {};
    QImage image = allocateImage(QSize(w, h), QImage::Format_RGB888);
    if (image.isNull())
        return {};
    if (tjDecompress2(tj.handle, data, bytes.size(), image.bits(), w, int(image.bytesPerLine()), h,
                      TJPF_RGB, 0) != 0 &&
        tjGetErrorCode(tj.handle) != TJERR_WARNING) { // a warning still gives the picture
        qCDebug(lcImage) << "TurboJPEG could not decode, falling back:" << tj.error();
        return {};
    }
    return image;
}

std::optional<QSize> jpegSize(const QByteArray &bytes)
{
    if (bytes.size() < 4 || uchar(bytes[0]) != 0xFF || uchar(bytes[1]) != 0xD8)
        return std::nullopt;
    TjHandle tj(tjInitDecompress());
    int w = 0, h = 0, subsamp = 0, colorspace = 0;
    if (tjDecompressHeader3(tj.handle, reinterpret_cast<const unsigned char *>(bytes.constData()),
                            bytes.size(), &w, &h, &subsamp, &colorspace) != 0 ||
        w < 1 || h < 1 || colorspace == TJCS_CMYK || colorspace == TJCS_YCCK)
        return std::nullopt;
    return QSize(w, h);
}

int shrinkDenominator(QSize stored, QSize needed)
{
    int denominator = 1;
    for (int d = 2; d <= 8; d *= 2) {
        if (stored.width() / d >= needed.width() && stored.height() / d >= needed.height())
            denominator = d;
    }
    return denominator;
}

} // namespace quillora::imaging
