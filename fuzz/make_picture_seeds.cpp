// Writes the picture target's seeds: small pictures in every format the screens take, made
// here so that no file has to be fetched or committed. Each file starts with the layout byte
// the target reads first. Usage: make_picture_seeds FOLDER

#include "imaging/jpeg_codec.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// Red rises from left to right and green from top to bottom, while blue stays at 90. With `alpha`,
// opacity grows along both axes, from clear at the top left to solid at the bottom right. In a
// picture 40 wide, x = 39 gives 39 * 255 / 39 = 255. qMax keeps a side of one pixel from dividing
// by zero.
QImage gradient(int width, int height, bool alpha)
{
    QImage image(width, height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y,
                           qRgba(x * 255 / qMax(1, width - 1), y * 255 / qMax(1, height - 1), 90,
                                 alpha ? (x + y) * 255 / qMax(1, width + height - 2) : 255));
    return image;
}

// Encodes in memory with Qt's own writers. An empty result means the writer failed, and main()
// then leaves that seed out.
QByteArray written(const QImage &image, const char *format, bool progressive = false)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(80);
    writer.setProgressiveScanWrite(progressive);
    if (!writer.write(image))
        return {};
    return bytes;
}

/// `jpeg` with an EXIF segment that says "turn a quarter to view" (orientation 6).
QByteArray withExifOrientation(const QByteArray &jpeg)
{
    // The length is given because the text holds NUL bytes, at which a plain C string would end.
    // "MM" makes the numbers big-endian, so the orientation entry's value reads 0, 6.
    const QByteArray exif(
        "Exif\0\0MM\0\x2a\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0\x06\0\0\0\0\0\0", 32);
    QByteArray segment("\xFF\xE1", 2);
    // A JPEG segment's length is two bytes, high byte first, and counts itself: 32 + 2 = 34. The
    // fixed zero high byte holds only while the sum stays below 256.
    segment += char(0);
    segment += char(exif.size() + 2);
    // The segment goes right after the two-byte start marker, which must stay first in the file.
    return jpeg.left(2) + segment + exif + jpeg.mid(2);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_picture_seeds FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);

    const QImage opaque = gradient(40, 30, false);
    const QImage transparent = gradient(24, 32, true);
    // A 1 × 1 GIF, byte by byte: Qt reads GIF but does not write it.
    const QByteArray gif("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00"
                         "\x21\xf9\x04\x01\x00\x00\x00\x00\x2c\x00\x00\x00\x00\x01\x00\x01\x00"
                         "\x00\x02\x02\x44\x01\x00\x3b",
                         43);
    const QByteArray baseline = quillora::imaging::encodeJpeg(opaque, 80);
    const QByteArray png = written(opaque, "PNG");
    // The same JPEG declaring 30000 × 30000 pixels in its frame header.
    QByteArray huge = baseline;
    // After the two marker bytes come two of length and one of sample depth, so height and width
    // start at offset 5, two bytes each; 0x7530 is 30000. Without the marker the copy stays as it
    // was.
    const qsizetype sof = huge.indexOf(QByteArray("\xFF\xC0", 2));
    if (sof > 0)
        huge.replace(sof + 5, 4, QByteArray("\x75\x30\x75\x30", 4));
    const struct
    {
        const char *name;
        // Bits as the picture target reads them: 1 landscape, 2 contain, 4 and 8 the panel index,
        // 0x10 the extra decode. So 0x1a is portrait, contain, panel 2 (48 × 64) and the extra
        // decode.
        char layout;
        QByteArray bytes;
    } seeds[] = {
        {"baseline.jpg", 0x00, baseline},
        {"baseline-contain-landscape.jpg", 0x13, baseline},
        {"progressive.jpg", 0x02, written(opaque, "JPEG", true)},
        {"exif-turned.jpg", 0x11, withExifOrientation(baseline)},
        {"grey.jpg", 0x04, written(opaque.convertToFormat(QImage::Format_Grayscale8), "JPEG")},
        {"truncated.jpg", 0x00, baseline.left(baseline.size() * 2 / 3)},
        {"declares-30000x30000.jpg", 0x02, huge},
        {"opaque.png", 0x00, png},
        {"truncated.png", 0x03, png.left(png.size() / 2)},
        {"transparent.png", 0x12, written(transparent, "PNG")},
        {"palette.png", 0x08,
         written(opaque.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither), "PNG")},
        {"grey.png", 0x01, written(opaque.convertToFormat(QImage::Format_Grayscale8), "PNG")},
        {"deep.png", 0x10, written(opaque.convertToFormat(QImage::Format_RGBA64), "PNG")},
        {"one-pixel.gif", 0x02, gif},
        {"opaque.webp", 0x00, written(opaque, "WEBP")},
        {"transparent.webp", 0x1a, written(transparent, "WEBP")},
    };
    int count = 0;
    for (const auto &seed : seeds) {
        if (seed.bytes.isEmpty()) // WebP without the image-formats plugin
            continue;
        QFile file(folder + u'/' + QString::fromLatin1(seed.name));
        // Opening for writing empties an older seed of the same name. A short write counts as
        // failure too, and the first failure ends the run.
        if (!file.open(QIODevice::WriteOnly) || file.write(&seed.layout, 1) != 1 ||
            file.write(seed.bytes) != seed.bytes.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
            return 1;
        }
        ++count;
    }
    std::printf("%d picture seeds in %s\n", count, qPrintable(folder));
    return 0;
}
