#pragma once

// Small pictures made at test time, and a reader for the markers of a JPEG file.

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QtEndian>

#include <cmath>
#include <optional>
#include <vector>

namespace quillora::test {

/// Red grows from left (0) to right (255), green from top (0) to bottom (255), blue is 0: every
/// pixel tells where it came from, so turns, mirrors and crops show in the output.
inline QImage gradientPicture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        const int g = height > 1 ? (255 * y + (height - 1) / 2) / (height - 1) : 0;
        for (int x = 0; x < width; ++x) {
            const int r = width > 1 ? (255 * x + (width - 1) / 2) / (width - 1) : 0;
            line[x] = qRgb(r, g, 0);
        }
    }
    return image;
}

inline QByteArray encode(const QImage &image, const char *format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

/// A square JPEG of one colour.
inline QByteArray solidJpeg(QRgb colour, int size, int quality)
{
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(colour);
    return encode(image, "JPEG", quality);
}

/// The left half (x < width / 2) in `left`, the rest in `right`: shows which way a turn went.
inline QImage halvesPicture(QSize size, const QColor &left, const QColor &right,
                            QImage::Format format = QImage::Format_RGB32)
{
    QImage image(size, format);
    image.fill(right);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width() / 2; ++x)
            image.setPixelColor(x, y, left);
    return image;
}

inline QImage decode(const QByteArray &bytes)
{
    return QImage::fromData(bytes).convertToFormat(QImage::Format_RGB32);
}

/// Peak signal-to-noise ratio of two pictures of one size over R, G and B; 99 when equal.
inline double psnr(const QImage &first, const QImage &second)
{
    const QImage a = first.convertToFormat(QImage::Format_RGB32);
    const QImage b = second.convertToFormat(QImage::Format_RGB32);
    if (a.size() != b.size() || a.isNull())
        return 0.0;
    double sum = 0.0;
    for (int y = 0; y < a.height(); ++y) {
        const auto *pa = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *pb = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const int dr = qRed(pa[x]) - qRed(pb[x]), dg = qGreen(pa[x]) - qGreen(pb[x]),
                      db = qBlue(pa[x]) - qBlue(pb[x]);
            sum += dr * dr + dg * dg + db * db;
        }
    }
    const double mse = sum / (3.0 * a.width() * a.height());
    return mse == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

/// `jpeg` with an APP1 EXIF segment holding only the orientation tag (1…8), right after SOI.
inline QByteArray withExifOrientation(const QByteArray &jpeg, quint16 orientation)
{
    QByteArray exif("Exif\0\0", 6);
    exif += QByteArray("MM\0\x2a\0\0\0\x08", 8);       // big-endian TIFF, IFD at offset 8
    exif += QByteArray("\0\x01", 2);                   // one entry
    exif += QByteArray("\x01\x12\0\x03\0\0\0\x01", 8); // Orientation, SHORT, count 1
    exif += char(orientation >> 8);
    exif += char(orientation & 0xFF);
    exif += QByteArray("\0\0", 2);     // padding of the value field
    exif += QByteArray("\0\0\0\0", 4); // no next IFD
    QByteArray segment("\xFF\xE1", 2);
    const quint16 length = quint16(exif.size() + 2);
    segment += char(length >> 8);
    segment += char(length & 0xFF);
    segment += exif;
    return jpeg.left(2) + segment + jpeg.mid(2);
}

/// What the frame cares about in a JPEG's markers.
struct JpegInfo
{
    bool valid = false;
    std::vector<quint8> frameMarkers{};    ///< every SOFn marker (0xC0 is baseline)
    std::vector<quint8> samplingFactors{}; ///< per component of the frame, 0x11 = full chroma
    int width = 0;
    int height = 0;
    std::optional<int> firstLumaQuant{}; ///< first entry of quantisation table 0
};

inline JpegInfo readJpegMarkers(const QByteArray &jpeg)
{
    JpegInfo info;
    const auto *p = reinterpret_cast<const quint8 *>(jpeg.constData());
    const qsizetype n = jpeg.size();
    if (n < 4 || p[0] != 0xFF || p[1] != 0xD8)
        return info;
    qsizetype pos = 2;
    while (pos + 4 <= n) {
        if (p[pos] != 0xFF)
            return info;
        const quint8 marker = p[pos + 1];
        const int length = (p[pos + 2] << 8) | p[pos + 3];
        if (pos + 2 + length > n)
            return info;
        const quint8 *body = p + pos + 4;
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
            marker != 0xCC) {
            info.frameMarkers.push_back(marker);
            info.height = (body[1] << 8) | body[2];
            info.width = (body[3] << 8) | body[4];
            const int components = body[5];
            for (int c = 0; c < components; ++c)
                info.samplingFactors.push_back(body[6 + 3 * c + 1]);
        } else if (marker == 0xDB && !info.firstLumaQuant) {
            if ((body[0] & 0x0F) == 0)
                info.firstLumaQuant = (body[0] >> 4) ? ((body[1] << 8) | body[2]) : body[1];
        } else if (marker == 0xDA) {
            info.valid = true; // entropy-coded data follows; the header is complete
            return info;
        }
        pos += 2 + length;
    }
    return info;
}

} // namespace quillora::test
