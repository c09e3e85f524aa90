/*
 * Checks the image optimizer, its decoder, resampler and JPEG encoder on pictures made in memory,
 * plus a few real photos when they can be found. The helpers build PNG, JPEG and EXIF bytes by
 * hand or damage good ones; the tests pass these through the optimizer or one of its stages and
 * compare pixels, sizes, markers or exact bytes. Where no fixed answer exists, a slower or
 * independent route gives the reference: a full-size decode, the unbanded steps or Qt's own
 * reader. initTestCase must run first, since it redirects the temporary folder and encodes the two
 * large photos that later tests share.
 */
#include "imaging/exif_orientation.h"
#include "imaging/fit_layout.h"
#include "imaging/image_processor.h"
#include "imaging/image_utils.h"
#include "imaging/jpeg_codec.h"
#include "imaging/picture_decoder.h"
#include "imaging/resampler.h"
#include "models/display_settings.h"
#include "utils/errors.h"
#include "utils/huge_buffer.h"

#include "task_helpers.h"
#include "test_files.h"
#include "test_pictures.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QImageWriter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;
using namespace quillora;
using test::await;

namespace {

/// An expected colour; a component of -1 is not checked.
struct Expect
{
    // A real component lies between 0 and 255, so a negative value cannot be mistaken for a
    // colour.
    int r = -1, g = -1, b = -1;
};

/// Compares a pixel with the expected colour, within what two JPEG passes and the filter change.
bool near(QRgb actual, Expect e, int tolerance = 12)
{
    // The tolerance holds for each channel separately, not for their sum. With an expected 250 and
    // the default 12, anything from 238 up passes; an expected -1 passes whatever the pixel holds.
    // Alpha is not looked at, so use sameWithin where transparency matters.
    auto ok = [&](int a, int x) { return x < 0 || std::abs(a - x) <= tolerance; };
    return ok(qRed(actual), e.r) && ok(qGreen(actual), e.g) && ok(qBlue(actual), e.b);
}

Expect rgb(int r, int g, int b)
{
    return {r, g, b};
}

// White is the fill when a caller names none, which is why the contain rows without a colour
// expect CONTAINFFFFFF in their suffix.
DisplaySettings settings(const QString &orientation, const QString &fillMode,
                         const QString &fillColor = u"#FFFFFF"_s)
{
    return DisplaySettings{orientation, fillMode, fillColor};
}

// The checksum a PNG chunk carries, worked out bit by bit with no table. A decoder may reject a
// chunk whose checksum is wrong, and then a picture built here would fail for a reason the test
// does not mean to check.
quint32 crc32(const QByteArray &bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= uchar(c);
        // The lowest bit decides whether the polynomial is mixed in, without a branch: 0 - 1 wraps
        // to all ones in unsigned arithmetic and lets the constant through, while 0 - 0 stays zero
        // and blocks it.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    // The register starts as all ones and is inverted at the end; PNG readers expect both steps.
    return ~crc;
}

void appendBigEndian(QByteArray &out, quint32 value)
{
    // The highest byte goes first, as PNG stores its integers: 320 is 0x00000140 and is written as
    // 00 00 01 40.
    for (int shift = 24; shift >= 0; shift -= 8)
        out += char((value >> shift) & 0xFF);
}

void appendChunk(QByteArray &png, const char *type, const QByteArray &data)
{
    // The length counts the data alone, while the checksum further down covers the type and the
    // data. Mixing up the two ranges gives a chunk that readers refuse.
    appendBigEndian(png, quint32(data.size()));
    // The explicit 4 takes exactly the four letters of the type and leaves out the literal's
    // closing zero byte.
    const QByteArray typed = QByteArray(type, 4) + data;
    png += typed;
    appendBigEndian(png, crc32(typed));
}

/// A whole, valid black PNG of `width` × `height` at one bit a pixel: a few hundred kilobytes
/// that declare a picture of any size.
QByteArray blackPng(int width, int height)
{
    QByteArray header;
    appendBigEndian(header, quint32(width));
    appendBigEndian(header, quint32(height));
    header +=
        QByteArray("\x01\x00\x00\x00\x00", 5); // 1 bit, grey, deflate, no filter, no interlace
    // The width is rounded up to whole bytes. 16384 columns need 1 + 2048 = 2049 bytes, and one
    // column more needs 1 + 2049 = 2050. The sum is done in qsizetype, so the product with the
    // height below is 64 bits wide on a 64-bit build.
    const qsizetype rowBytes = 1 + (qsizetype(width) + 7) / 8; // filter byte, then the pixels
    // Zero serves twice here: as the filter byte it means "no filter", and as pixels it means
    // black. The whole uncompressed picture is held in memory for a moment, 3751 × 30000 or about
    // 113 million bytes for the largest row.
    const QByteArray raw(rowBytes * height, '\0');
    const QByteArray zlib = qCompress(raw, 9).mid(4); // qCompress puts the length in front

    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", zlib);
    appendChunk(png, "IEND", {});
    return png;
}

/// `jpeg` with the frame size in its SOF marker replaced.
QByteArray withDeclaredSize(QByteArray jpeg, int width, int height)
{
    // The search starts behind the two bytes of the start marker and takes the first baseline (C0)
    // or progressive (C2) frame header. After the marker come two length bytes and one precision
    // byte, so the height sits at i + 5 and the width at i + 7, height first. The bound i + 8
    // keeps the last write inside the array. The compressed data stays as it was; only the claim
    // about the size changes.
    for (qsizetype i = 2; i + 8 < jpeg.size(); ++i) {
        if (uchar(jpeg[i]) == 0xFF && (uchar(jpeg[i + 1]) == 0xC0 || uchar(jpeg[i + 1]) == 0xC2)) {
            jpeg[i + 5] = char(height >> 8);
            jpeg[i + 6] = char(height & 0xFF);
            jpeg[i + 7] = char(width >> 8);
            jpeg[i + 8] = char(width & 0xFF);
            return jpeg;
        }
    }
    // No frame header was found. pictureSizeLimit checks for this empty result before it uses the
    // picture.
    return {};
}

/// Where the entropy-coded data of the (last) scan starts: just after its SOS segment.
qsizetype scanDataStart(const QByteArray &jpeg)
{
    // A progressive file has several scans, and the last is the one wanted. Inside entropy-coded
    // data a 0xFF byte is followed by a stuffed zero or a restart number, so FF DA cannot turn up
    // there by chance and the search from the end finds a real scan header.
    const qsizetype sos = jpeg.lastIndexOf(QByteArray("\xFF\xDA", 2));
    if (sos < 0)
        return -1;
    // The stored length includes its own two bytes but not the marker's two. A scan of three
    // components has length 12, so its data starts at sos + 14.
    const int length = (uchar(jpeg[sos + 2]) << 8) | uchar(jpeg[sos + 3]);
    return sos + 2 + length;
}

/// A detailed picture as a JPEG: large enough entropy-coded data to damage in its middle.
QByteArray detailedJpeg(bool progressive)
{
    QImage picture = test::gradientPicture(320, 240);
    // A fixed seed gives the same picture on every run, so the byte offsets that the damage tests
    // pick stay the same for a given encoder.
    quint32 seed = 7;
    for (int y = 0; y < picture.height(); ++y) {
        // The cast relies on gradientPicture giving 32 bits a pixel; with another format the
        // writes would land in the wrong place.
        auto *line = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            // Unsigned overflow is wanted here and well defined: the sequence runs modulo 2^32.
            // The pixel takes the top eight bits, because the low bits of such a generator repeat
            // after a short period. Noise compresses badly, which keeps the scan data long.
            seed = seed * 1664525u + 1013904223u;
            line[x] = qRgb(qRed(line[x]), qGreen(line[x]), int(seed >> 24));
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "JPEG");
    writer.setQuality(90);
    // The same pixels are written either way, so the baseline and progressive rows differ only in
    // how the file stores them.
    writer.setProgressiveScanWrite(progressive);
    writer.write(picture);
    return bytes;
}

} // namespace

/// Qt's reader with the EXIF orientation applied: the reference for "upright".
QImage readUpright(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Must be set before read(). Without it the reader returns the pixels as the file stores them,
    // and the result would be no reference for an upright picture.
    reader.setAutoTransform(true);
    return reader.read();
}

/// The pixel as stored in ARGB32_Premultiplied, whatever the image's format.
QRgb premultipliedPixel(const QImage &image, QPoint at)
{
    // Premultiplied values make colours comparable: half-transparent red (255, 0, 0, 128) becomes
    // (128, 0, 0, 128), and every fully transparent colour becomes plain zero. The whole image is
    // converted for a single pixel, so this suits a handful of points; loops over all pixels
    // convert once and read the lines themselves.
    const QImage p = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return reinterpret_cast<const QRgb *>(p.constScanLine(at.y()))[at.x()];
}

// Unlike near, this compares alpha too and has no "do not check" value.
bool sameWithin(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance &&
           std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance &&
           std::abs(qAlpha(a) - qAlpha(b)) <= tolerance;
}

/// A photo-like picture: the gradient with fine noise, which shows any filtering difference.
QImage noisyPicture(int width, int height, quint32 seed = 1)
{
    QImage picture = test::gradientPicture(width, height);
    for (int y = 0; y < picture.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            // The top four bits are 0 to 15, so n runs from -8 to 7. Red gets +n and green -n,
            // which varies the colour as well as the brightness.
            const int n = int(seed >> 28) - 8;
            // Near the ends of the gradient the noise would leave the byte range: 255 + 7 is 262,
            // which qRgb would cut to 6 and so turn a bright pixel dark. Blue needs no clamp, as
            // 128 + n stays within 120 and 135.
            line[x] = qRgb(std::clamp(qRed(line[x]) + n, 0, 255),
                           std::clamp(qGreen(line[x]) - n, 0, 255), 128 + n);
        }
    }
    return picture;
}

/// A real photo of the shared benchmark inputs (beside the checkout, or in
/// $QUILLORA_BENCH_INPUTS); empty when they are not there.
QByteArray sharedPhoto(const QString &name)
{
    // The variable's folder comes first and so wins over the two beside the checkout. When it is
    // not set, this entry is an empty string, which the loop below has to pass over.
    QStringList folders{qEnvironmentVariable("QUILLORA_BENCH_INPUTS")};
    for (const char *up : {"/../shared/bench/inputs", "/../../shared/bench/inputs"})
        folders.append(QStringLiteral(QUILLORA_SOURCE_DIR) + QString::fromLatin1(up));
    for (const QString &folder : std::as_const(folders)) {
        QFile file(folder + u'/' + name);
        // Without the test for an empty folder, the path would be "/" and the name, a file in the
        // root directory. A folder where the file cannot be opened is no error: the next one is
        // tried.
        if (!folder.isEmpty() && file.open(QIODevice::ReadOnly))
            return file.readAll();
    }
    return {};
}

/// The photo `name` of the shared inputs cut to `size`'s proportions about its centre, resized
/// to `size` and stored as a camera stores it (quality 92, 4:2:0); as it is for an empty size.
/// Made once for each size; empty when the photo is not there.
QByteArray cameraPhoto(const QString &name, QSize size)
{
    // The cache lives as long as the process and has no lock, so call this from the test's own
    // thread only. It spares several rows the costly decode, resize and encode of the same photo.
    static QHash<QString, QByteArray> made;
    const QString key =
        name + u' ' + QString::number(size.width()) + u'x' + QString::number(size.height());
    if (const auto found = made.constFind(key); found != made.cend())
        return *found;
    QByteArray photo = sharedPhoto(name);
    if (!photo.isEmpty() && !size.isEmpty()) {
        const QImage image = QImage::fromData(photo);
        // The largest rectangle of the wanted proportions that fits in the photo. For 4160 × 3120
        // out of 6028 × 3391 it is 4521 × 3391, and the copy below starts at x = (6028 - 4521) / 2
        // = 753. Cutting first means that the resize does not distort the picture.
        const QSize cut = size.scaled(image.size(), Qt::KeepAspectRatio);
        const QImage framed = image.copy(QRect(
            QPoint((image.width() - cut.width()) / 2, (image.height() - cut.height()) / 2), cut));
        photo = test::encode(imaging::resample(framed, size), "JPEG", 92);
    }
    // A missing photo is stored too, as an empty array, so the folders are searched once for each
    // key and not again for every row.
    made.insert(key, photo);
    return photo;
}

// The two types are used as columns of QTest data tables, which keep their cells as metatypes.
Q_DECLARE_METATYPE(DisplaySettings)
Q_DECLARE_METATYPE(Expect)

class TestImageProcessor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest calls this slot before any other, and calls each _data slot just before the test it
    // belongs to. That is why the data functions may already use the two photos made here.
    void initTestCase();
    void layout_data();
    void layout();
    void outputIsBaseline444();
    void exifOrientationComesOutUpright();
    void everyExifOrientationAsQtReadsIt();
    void damagedExifReadsAsUpright_data();
    void damagedExifReadsAsUpright();
    void transparencyShowsFillColour();
    void shrinkOnLoadMatchesFullDecode();
    void decodeScaleCoversTheLayout_data();
    void decodeScaleCoversTheLayout();
    void decodeScaleRoundsAsTheLibrary_data();
    void decodeScaleRoundsAsTheLibrary();
    void fractionalScaleStaysCloseToFullDecode_data();
    void fractionalScaleStaysCloseToFullDecode();
    void bandsMatchTheStepsOneAfterAnother_data();
    void bandsMatchTheStepsOneAfterAnother();
    void pngKindsComeOutAlike();
    void undecodableBytesFail_data();
    void undecodableBytesFail();
    void pictureSizeLimit_data();
    void pictureSizeLimit();
    void damagedJpegFails_data();
    void damagedJpegFails();
    void harmlessJpegWarningsDecode();
    void environmentCannotChangeTheEncoding_data();
    void environmentCannotChangeTheEncoding();
    void severalThreadsAtOnce();
    void decodedPictureIsUpright_data();
    void decodedPictureIsUpright();
    void decodedPictureShrinksOnlyWhileItCovers_data();
    void decodedPictureShrinksOnlyWhileItCovers();
    void decodedPictureKeepsTransparency_data();
    void decodedPictureKeepsTransparency();
    void decodingWhatIsNoPictureFails_data();
    void decodingWhatIsNoPictureFails();
    void resampleTakesAnyFormat_data();
    void resampleTakesAnyFormat();
    void encodeJpegTakesAnyFormat_data();
    void encodeJpegTakesAnyFormat();
    void filenameSuffix_data();
    void filenameSuffix();
    void parseColor_data();
    void parseColor();
    void savedFilesAreNamedAndPrivate();
    void savedFilesNeverFollowLinks();
    void pictureFilesReadWhole_data();
    void pictureFilesReadWhole();

private:
    // Owns the directory that TMPDIR points to during the run; the directory goes away with the
    // test object. The tests on saved files expect their results inside it.
    QTemporaryDir m_tmp;
    QByteArray m_photo4000x3000; // JPEG, so the DCT-domain shrink is exercised
    QByteArray m_photo3000x4000;
};

void TestImageProcessor::initTestCase()
{
    // A failed check in initTestCase stops the tests that would follow, so none of them writes
    // into a temporary directory that was never made.
    QVERIFY(m_tmp.isValid());
    // A temporary directory of our own, with a link planted where the private folder goes: the
    // optimizer must not write through it.
    qputenv("TMPDIR", QFile::encodeName(m_tmp.path()));
#ifdef Q_OS_UNIX
    QDir(m_tmp.path()).mkdir(u"elsewhere"_s);
    const QString planted = m_tmp.path() + u"/quillora-"_s + QString::number(::geteuid());
    QVERIFY(QFile::link(m_tmp.path() + u"/elsewhere"_s, planted));
#endif
    // In the gradient red grows to the right and green downwards, so the corners are black, red,
    // green and yellow, clockwise from the top left as black, red, yellow, green. One corner pixel
    // is therefore enough to tell which way a picture was turned. The two photos have swapped
    // sides, so each orientation meets one that must be turned and one that need not be.
    m_photo4000x3000 = test::encode(test::gradientPicture(4000, 3000), "JPEG", 95);
    m_photo3000x4000 = test::encode(test::gradientPicture(3000, 4000), "JPEG", 95);
}

void TestImageProcessor::layout_data()
{
    QTest::addColumn<QByteArray>("picture");
    QTest::addColumn<DisplaySettings>("display");
    QTest::addColumn<QSize>("panel");
    QTest::addColumn<QString>("suffix");
    // Points and colours belong together by index: the test reads colours[i] for every points[i],
    // so both lists of a row need the same length.
    QTest::addColumn<QList<QPoint>>("points");
    QTest::addColumn<QList<Expect>>("colours");
    QTest::addColumn<int>("tolerance");

    const QSize panel(1200, 1600);
    const QString p = u"portrait"_s, l = u"landscape"_s, cover = u"cover"_s, contain = u"contain"_s;
    const Expect white{255, 255, 255};

    // Turned clockwise to 3000 × 4000, resized to exactly 1200 × 1600: the photo's left edge is
    // now the top, its bottom-left corner the top-left.
    QTest::newRow("portrait cover, 4000x3000")
        << m_photo4000x3000 << settings(p, cover) << panel << u"_P"_s
        << QList<QPoint>{{0, 0}, {1199, 1599}} << QList<Expect>{rgb(0, 255, 0), rgb(255, 0, 0)}
        << 12;
    // Not turned; 1200 × 900 at (0, 350) on white.
    QTest::newRow("portrait contain, 4000x3000")
        << m_photo4000x3000 << settings(p, contain) << panel << u"_CONTAINFFFFFF_P"_s
        << QList<QPoint>{{600, 340}, {0, 352}, {1199, 1247}, {600, 1260}}
        << QList<Expect>{white, rgb(0, 0, 0), rgb(255, 255, 0), white} << 12;
    // Laid out at 1600 × 1200 untouched, then turned clockwise to 1200 × 1600.
    QTest::newRow("landscape contain, 4000x3000")
        << m_photo4000x3000 << settings(l, contain) << panel << u"_CONTAINFFFFFF_L"_s
        << QList<QPoint>{{0, 0}, {1199, 1599}} << QList<Expect>{rgb(0, 255, 0), rgb(255, 0, 0)}
        << 12;
    // Turned before fitting and again after: the panel shows it upside down.
    QTest::newRow("landscape cover, 3000x4000")
        << m_photo3000x4000 << settings(l, cover) << panel << u"_L"_s
        << QList<QPoint>{{0, 0}, {1199, 1599}} << QList<Expect>{rgb(255, 255, 0), rgb(0, 0, 0)}
        << 12;
    // The photo already lies as the layout does, so it is fitted to 1600 × 1200 unturned and given
    // its one clockwise turn afterwards. The corners come out as in the first row, where the same
    // turn comes before the fitting; only the suffix tells the two apart.
    QTest::newRow("landscape cover, 4000x3000")
        << m_photo4000x3000 << settings(l, cover) << panel << u"_L"_s
        << QList<QPoint>{{0, 0}, {1199, 1599}} << QList<Expect>{rgb(0, 255, 0), rgb(255, 0, 0)}
        << 12;
    // A square is portrait: resized to 1600 × 1600 and cropped at x = 200. Output column 0 is
    // column 200 of 1600, that is source x ≈ 124.8 of 999.
    QTest::newRow("square, portrait cover")
        << test::encode(test::gradientPicture(1000, 1000), "PNG") << settings(p, cover) << panel
        << u"_P"_s << QList<QPoint>{{0, 0}, {1199, 1599}}
        << QList<Expect>{rgb(32, 0, 0), rgb(223, 255, 0)} << 12;

    // One pixel wider than needed at scale 1: nothing is cut on the left, one column on the
    // right. Column 0 is marked blue.
    QImage wide = test::gradientPicture(1201, 1600);
    // Green is kept and the row later leaves it unchecked with -1, since halfway down it is
    // neither 0 nor 255. Blue alone shows whether column 0 survived the crop. A line one pixel
    // wide is a sharp edge that JPEG smears, hence the tolerance of 60 instead of 12.
    for (int y = 0; y < wide.height(); ++y)
        wide.setPixel(0, y, qRgb(0, qGreen(wide.pixel(0, y)), 255));
    QTest::newRow("one pixel excess") << test::encode(wide, "PNG") << settings(p, cover) << panel
                                      << u"_P"_s << QList<QPoint>{{0, 800}, {1199, 800}}
                                      << QList<Expect>{rgb(0, -1, 255), rgb(255, -1, 0)} << 60;
    // Fill colours other than white, and a panel given as landscape by the frame.
    QTest::newRow("black margins, wide panel")
        << m_photo3000x4000 << settings(p, contain, u"#000000"_s) << QSize(1600, 1200)
        << u"_CONTAIN000000_P"_s << QList<QPoint>{{100, 600}, {1500, 600}, {1249, 0}, {1249, 1199}}
        << QList<Expect>{rgb(0, 0, 0), rgb(0, 0, 0), rgb(255, 0, 0), rgb(255, 255, 0)} << 12;
}

void TestImageProcessor::layout()
{
    QFETCH(QByteArray, picture);
    QFETCH(DisplaySettings, display);
    QFETCH(QSize, panel);
    QFETCH(QString, suffix);
    QFETCH(QList<QPoint>, points);
    QFETCH(QList<Expect>, colours);
    QFETCH(int, tolerance);

    const OptimizeResult result = await(
        ImageProcessor::optimizeImage(picture, panel.width(), panel.height(), display), 60000);
    const QImage out = test::decode(result.bytes);
    // The output has the panel's size as the caller gave it, also when the width is the larger
    // side and the picture was laid out for a portrait panel.
    QCOMPARE(out.size(), panel);
    for (qsizetype i = 0; i < points.size(); ++i) {
        const QRgb actual = out.pixel(points[i]);
        QVERIFY2(near(actual, colours[i], tolerance),
                 qPrintable(u"pixel (%1, %2) is %3 %4 %5"_s.arg(
                     QString::number(points[i].x()), QString::number(points[i].y()),
                     QString::number(qRed(actual)), QString::number(qGreen(actual)),
                     QString::number(qBlue(actual)))));
    }
    // The orientation is carried in the file name alone. The suffix is compared first, then a full
    // name built with it is read back through isLandscapeImage, so the writer and the reader of
    // the name cannot drift apart.
    QCOMPARE(ImageProcessor::generateFilenameSuffix(display), suffix);
    QCOMPARE(isLandscapeImage(QString(u"1718000000000"_s + suffix + u".jpg"_s)),
             display.isLandscape());
}

void TestImageProcessor::outputIsBaseline444()
{
    const OptimizeResult result = await(ImageProcessor::optimizeImage(
        m_photo4000x3000, 600, 800, settings(u"portrait"_s, u"cover"_s)));
    const test::JpegInfo info = test::readJpegMarkers(result.bytes);
    QVERIFY(info.valid);
    QCOMPARE(info.frameMarkers, std::vector<quint8>{0xC0}); // baseline, Huffman, one frame
    // 0x11 packs a horizontal and a vertical sampling factor of 1. Three equal entries mean that
    // the two colour components are stored at the full resolution of the brightness.
    QCOMPARE(info.samplingFactors, (std::vector<quint8>{0x11, 0x11, 0x11}));
    QCOMPARE(QSize(info.width, info.height), QSize(600, 800));
    // The standard luminance table starts at 16; at quality 85 the IJG scaling makes it 5.
    QCOMPARE(info.firstLumaQuant, std::optional<int>(5));
}

void TestImageProcessor::exifOrientationComesOutUpright()
{
    // Stored 400 × 200, left half red, right half blue; orientation 8 means "turn a quarter
    // anticlockwise to view", so upright it is 200 × 400 with blue on top and red below. Ignoring
    // the tag would turn the stored picture clockwise for cover and put red on top.
    const QImage stored = test::halvesPicture(QSize(400, 200), Qt::red, Qt::blue);
    // The tag is put in after encoding, so the stored pixels remain 400 × 200 and only the tag
    // says how to view them.
    const QByteArray jpeg = test::withExifOrientation(test::encode(stored, "JPEG", 95), 8);

    // The modes fail differently if the tag is ignored. Cover would turn the picture the wrong
    // way, with red on top. Contain would fit the stored 400 × 200 as 200 × 100 starting at y =
    // 150, and the pixel at y = 50 would be white margin instead of blue.
    for (const QString &mode : {u"cover"_s, u"contain"_s}) {
        const OptimizeResult result =
            await(ImageProcessor::optimizeImage(jpeg, 200, 400, settings(u"portrait"_s, mode)));
        const QImage out = test::decode(result.bytes);
        QCOMPARE(out.size(), QSize(200, 400));
        QVERIFY2(near(out.pixel(100, 50), rgb(0, 0, 255)), qPrintable(mode));
        QVERIFY2(near(out.pixel(100, 350), rgb(255, 0, 0)), qPrintable(mode));
    }
}

void TestImageProcessor::everyExifOrientationAsQtReadsIt()
{
    // For each of the eight tags, the output must equal that of the picture Qt's reader turns
    // upright, given without a tag.
    const QByteArray stored = test::encode(test::gradientPicture(300, 200), "JPEG", 95);
    for (quint16 tag = 1; tag <= 8; ++tag) {
        const QByteArray tagged = test::withExifOrientation(stored, tag);
        QImageReader reader;
        QBuffer buffer;
        buffer.setData(tagged);
        buffer.open(QIODevice::ReadOnly);
        reader.setDevice(&buffer);
        reader.setAutoTransform(true);
        // PNG keeps the pixels exactly as Qt decoded and turned them, so the reference suffers no
        // second JPEG loss and carries no orientation tag.
        const QByteArray upright = test::encode(reader.read(), "PNG");
        for (const QString &mode : {u"cover"_s, u"contain"_s}) {
            const DisplaySettings display = settings(u"portrait"_s, mode);
            const QImage ours =
                test::decode(ImageProcessor::optimizeImageNow(tagged, 120, 160, display).bytes);
            const QImage expected =
                test::decode(ImageProcessor::optimizeImageNow(upright, 120, 160, display).bytes);
            // The two inputs reach the encoder by different routes, so small rounding differences
            // are expected and equality would be too strict. By the usual definition with a peak
            // of 255, 40 dB stands for a root mean square error of about 2.5 levels. A wrong turn
            // or mirror lands far below that.
            const double db = test::psnr(ours, expected);
            QVERIFY2(db >= 40.0, qPrintable(u"tag %1, %2: %3 dB"_s.arg(QString::number(tag), mode,
                                                                       QString::number(db))));
        }
    }
}

namespace {

/// A JPEG start with one APP1 block: "Exif", a big-endian TIFF header whose first directory is
/// at `ifdOffset`, then `tail`.
QByteArray exifBlock(quint32 ifdOffset, const QByteArray &tail)
{
    // MM says that numbers are big-endian, and the asterisk is the byte 42 that marks a TIFF
    // header. With the four offset bytes the header is 8 bytes long. Offsets count from its start,
    // so an offset of 8 points at the first byte of the tail.
    QByteArray tiff("MM\0*", 4);
    for (int shift = 24; shift >= 0; shift -= 8)
        tiff.append(char((ifdOffset >> shift) & 0xFF));
    tiff.append(tail);
    const QByteArray body = QByteArray("Exif\0\0", 6) + tiff;
    // A block's length counts its own two bytes but not the marker. For a tail of one directory
    // with one entry, the TIFF part has 8 + 2 + 12 = 22 bytes, the body 28 and the stored length
    // is 30.
    const int length = int(body.size()) + 2;
    return QByteArray("\xFF\xD8\xFF\xE1", 4) + char(length >> 8) + char(length & 0xFF) + body;
}

/// One directory entry: the orientation tag, type SHORT, count 1, value `value`.
QByteArray orientationEntry(quint16 value)
{
    // An entry has 12 bytes. A SHORT fills only the first two of the four value bytes, and the
    // rest is padding that still belongs to the entry; the row with a shortened entry cuts off
    // just that padding.
    return QByteArray("\x01\x12\x00\x03\x00\x00\x00\x01", 8) + char(value >> 8) +
           char(value & 0xFF) + QByteArray(2, '\0');
}

} // namespace

void TestImageProcessor::damagedExifReadsAsUpright_data()
{
    QTest::addColumn<QByteArray>("jpeg");
    QTest::addColumn<int>("orientation");
    // The directory starts with its number of entries, here 1, as a big-endian 16-bit number.
    const QByteArray one("\x00\x01", 2);
    // The sound block has to give 6. Otherwise the rows below could return 1 merely because the
    // helpers build something unreadable.
    QTest::newRow("sound") << exifBlock(8, one + orientationEntry(6)) << 6;
    // Offsets near 2^32 wrapped around in 32-bit sums and passed the bounds check.
    QTest::newRow("directory at 2^32 - 1") << exifBlock(0xFFFFFFFF, one + orientationEntry(6)) << 1;
    // Here the offset plus the two count bytes is exactly 2^32, which is 0 in 32 bits and so looks
    // like the start of the block.
    QTest::newRow("directory at 2^32 - 2") << exifBlock(0xFFFFFFFE, one + orientationEntry(6)) << 1;
    // No wrapping is involved here: 64 simply lies beyond the 22 bytes that the TIFF part has.
    QTest::newRow("directory past the block") << exifBlock(64, one + orientationEntry(6)) << 1;
    // The count claims 65535 entries, which would need 786420 bytes, and only 12 follow.
    QTest::newRow("more entries than bytes")
        << exifBlock(8, QByteArray("\xFF\xFF", 2) + QByteArray(12, '\0')) << 1;
    // Ten bytes still hold the value 6, but the entry is two bytes short of its full length and
    // must not be read.
    QTest::newRow("entry cut short") << exifBlock(8, one + orientationEntry(6).left(10)) << 1;
    // The tag has the values 1 to 8. A 9 in an otherwise sound entry falls back to 1, which means
    // "as stored".
    QTest::newRow("tag out of range") << exifBlock(8, one + orientationEntry(9)) << 1;
    // The block's length field still promises the four bytes that were removed, so following it
    // would read past the end of the array.
    QTest::newRow("block longer than the file")
        << exifBlock(8, one + orientationEntry(6)).chopped(4) << 1;
    QTest::newRow("not a JPEG") << QByteArray("\x89PNG\r\n", 6) << 1;
}

void TestImageProcessor::damagedExifReadsAsUpright()
{
    QFETCH(QByteArray, jpeg);
    QFETCH(int, orientation);
    QCOMPARE(imaging::exifOrientation(jpeg), orientation);
}

void TestImageProcessor::transparencyShowsFillColour()
{
    // Transparent white all round an opaque red square: dropping the alpha would show white.
    QImage png(100, 100, QImage::Format_ARGB32);
    // The hidden colour matters. The transparent pixels are white and the fill is black, so
    // blending them correctly and ignoring their alpha give opposite results.
    png.fill(qRgba(255, 255, 255, 0));
    for (int y = 30; y < 70; ++y)
        for (int x = 30; x < 70; ++x)
            png.setPixel(x, y, qRgba(255, 0, 0, 255));
    const OptimizeResult result = await(ImageProcessor::optimizeImage(
        test::encode(png, "PNG"), 200, 400, settings(u"portrait"_s, u"contain"_s, u"#000000"_s)));
    const QImage out = test::decode(result.bytes);
    // Resized to 200 × 200 at (0, 100).
    QVERIFY(near(out.pixel(100, 50), rgb(0, 0, 0)));    // margin
    // The picture is doubled and moved down by 100, so this point is source pixel (10, 50),
    // outside the square. The next one is (50, 50), in its middle.
    QVERIFY(near(out.pixel(20, 200), rgb(0, 0, 0)));    // transparent part of the picture
    QVERIFY(near(out.pixel(100, 200), rgb(255, 0, 0))); // opaque part
}

void TestImageProcessor::shrinkOnLoadMatchesFullDecode()
{
    // Fine noise is the hard case: a smooth gradient would look much the same after any kind of
    // shrinking.
    const QByteArray jpeg = test::encode(noisyPicture(4000, 3000), "JPEG", 92);
    for (const QString &mode : {u"cover"_s, u"contain"_s}) {
        const DisplaySettings display = settings(u"portrait"_s, mode);
        // By default the JPEG is decoded already reduced. Cover needs 1600 × 1200 of the stored
        // 4000 × 3000, so it uses 4/8, as 3/8 gives only 1500 × 1125. Contain needs 1200 × 900,
        // for which 3/8 is enough. The second run decodes at full size and leaves all of the
        // shrinking to the resampler.
        const QImage shrunk =
            test::decode(ImageProcessor::optimizeImageNow(jpeg, 1200, 1600, display).bytes);
        const QImage full = test::decode(
            ImageProcessor::optimizeImageNow(jpeg, 1200, 1600, display, {.shrinkOnLoad = false})
                .bytes);
        QCOMPARE(shrunk.size(), full.size());
        const double db = test::psnr(shrunk, full);
        QVERIFY2(db >= 38.0, qPrintable(u"%1: %2 dB"_s.arg(mode, QString::number(db))));
    }
}

void TestImageProcessor::decodeScaleCoversTheLayout_data()
{
    QTest::addColumn<QSize>("stored");
    QTest::addColumn<int>("exif");
    QTest::addColumn<QSize>("panel");
    QTest::addColumn<DisplaySettings>("display");
    // The scale is m / 8 with m from 1 to 8, where 8 means full size.
    QTest::addColumn<int>("eighths");
    QTest::addColumn<QSize>("decoded"); // in the file's orientation

    const QSize panel(1200, 1600);
    const DisplaySettings cover = settings(u"portrait"_s, u"cover"_s);
    const DisplaySettings contain = settings(u"portrait"_s, u"contain"_s);
    const DisplaySettings wideCover = settings(u"landscape"_s, u"cover"_s);
    const DisplaySettings wideContain = settings(u"landscape"_s, u"contain"_s);

    // 13 MP: turned for a portrait cover it needs 1600 × 1200; 3/8 gives 1560 × 1170.
    QTest::newRow("13 MP landscape, portrait cover (turned)")
        << QSize(4160, 3120) << 1 << panel << cover << 4 << QSize(2080, 1560);
    // Unturned, the picture needs only 1200 × 900, so 3/8 covers it while 2/8, at 1040 × 780, does
    // not.
    QTest::newRow("13 MP landscape, portrait contain")
        << QSize(4160, 3120) << 1 << panel << contain << 3 << QSize(1560, 1170);
    QTest::newRow("13 MP landscape, landscape cover (no turn)")
        << QSize(4160, 3120) << 1 << panel << wideCover << 4 << QSize(2080, 1560);
    QTest::newRow("13 MP landscape, landscape contain")
        << QSize(4160, 3120) << 1 << panel << wideContain << 4 << QSize(2080, 1560);
    // The same shortfall on swapped sides: 3/8 gives 1170 × 1560 where 1200 × 1600 is needed.
    QTest::newRow("13 MP portrait, portrait cover")
        << QSize(3120, 4160) << 1 << panel << cover << 4 << QSize(1560, 2080);
    QTest::newRow("13 MP stored landscape, upright portrait (EXIF 6), portrait cover")
        << QSize(4160, 3120) << 6 << panel << cover << 4 << QSize(2080, 1560);
    // 20 MP, 16:9: a portrait cover needs 2133 × 1200 of it; 3/8 rounds 1271.6 up to 1272.
    QTest::newRow("20 MP landscape, portrait cover")
        << QSize(6028, 3391) << 1 << panel << cover << 3 << QSize(2261, 1272);
    // The width decides: 1200 × 675 is needed. 2/8 gives 1507 × 848, and 1/8 would give only 754 ×
    // 424.
    QTest::newRow("20 MP landscape, portrait contain")
        << QSize(6028, 3391) << 1 << panel << contain << 2 << QSize(1507, 848);
    QTest::newRow("20 MP landscape, landscape cover")
        << QSize(6028, 3391) << 1 << panel << wideCover << 3 << QSize(2261, 1272);
    // Contain needs 1600 × 900. 2/8 misses it with 1507 × 848, so the next step up is taken.
    QTest::newRow("20 MP landscape, landscape contain")
        << QSize(6028, 3391) << 1 << panel << wideContain << 3 << QSize(2261, 1272);
    QTest::newRow("20 MP portrait, landscape cover (turned)")
        << QSize(3391, 6028) << 1 << panel << wideCover << 3 << QSize(1272, 2261);
    // 24 MP: 3/8 (2250 × 1500) where a half (3000 × 2000) was used.
    QTest::newRow("24 MP landscape, portrait cover (turned)")
        << QSize(6000, 4000) << 1 << panel << cover << 3 << QSize(2250, 1500);
    // Cover scales by the larger ratio, 1200 / 4000 = 0.3, and so needs 1200 × 1800. 2/8 is too
    // small at 1000 × 1500.
    QTest::newRow("24 MP portrait, portrait cover")
        << QSize(4000, 6000) << 1 << panel << cover << 3 << QSize(1500, 2250);
    QTest::newRow("24 MP landscape, portrait contain")
        << QSize(6000, 4000) << 1 << panel << contain << 2 << QSize(1500, 1000);
    QTest::newRow("24 MP landscape, landscape cover")
        << QSize(6000, 4000) << 1 << panel << wideCover << 3 << QSize(2250, 1500);
    // Small panels and pictures no larger than the layout.
    QTest::newRow("13 MP on a 480 × 800 panel, landscape cover")
        << QSize(4160, 3120) << 1 << QSize(480, 800) << wideCover << 2 << QSize(1040, 780);
    // Swapping the panel's sides changes the answer. Here the height decides, 800 / 3120, and
    // about 1067 × 800 is needed, which 2/8 misses by 20 rows. In the row before, 800 × 600 was
    // enough.
    QTest::newRow("13 MP on a 800 × 480 panel, landscape cover (a 480 × 800 layout)")
        << QSize(4160, 3120) << 1 << QSize(800, 480) << wideCover << 3 << QSize(1560, 1170);
    // Cover enlarges this picture, so no reduced size can cover the layout and every stored pixel
    // is used.
    QTest::newRow("picture smaller than the panel: full size")
        << QSize(1000, 750) << 1 << panel << cover << 8 << QSize(1000, 750);
    QTest::newRow("exactly the layout: full size")
        << QSize(1200, 1600) << 1 << panel << cover << 8 << QSize(1200, 1600);
}

void TestImageProcessor::decodeScaleCoversTheLayout()
{
    QFETCH(QSize, stored);
    QFETCH(int, exif);
    QFETCH(QSize, panel);
    QFETCH(DisplaySettings, display);
    QFETCH(int, eighths);
    QFETCH(QSize, decoded);

    // What the optimizer works out from the header: the layout of the upright picture, and the
    // size it resizes it to, in the file's orientation.
    const imaging::Dihedral upright = imaging::fromExifOrientation(exif);
    // The layout knows only the upright picture, while the JPEG scale applies to the stored one,
    // so the size is mapped there and back. With EXIF 6, 4160 × 3120 becomes 3120 × 4160 and needs
    // 1200 × 1600, which is 1600 × 1200 in the file. Without the inverse the sides would be
    // compared crosswise.
    const imaging::PanelLayout layout =
        imaging::panelLayout(upright.map(stored), panel.width(), panel.height(),
                             display.isLandscape(), display.isCover());
    const QSize needed = upright.inverse().map(layout.neededUpright());
    QCOMPARE(imaging::shrinkEighths(stored, needed), eighths);
    const QSize scaled = imaging::jpegScaledSize(stored, eighths);
    QCOMPARE(scaled, decoded);
    // Shrunk only as far as it still covers (a picture smaller than the layout is enlarged from
    // its full size).
    if (eighths < 8)
        QVERIFY(scaled.width() >= needed.width() && scaled.height() >= needed.height());
    // Checking one step smaller shows that the scale is not larger than necessary, which would
    // cost time without changing the size of the result. At one eighth there is no smaller step to
    // try.
    if (eighths > 1) { // the smallest that covers
        const QSize smaller = imaging::jpegScaledSize(stored, eighths - 1);
        QVERIFY(smaller.width() < needed.width() || smaller.height() < needed.height());
    }
}

void TestImageProcessor::decodeScaleRoundsAsTheLibrary_data()
{
    QTest::addColumn<QSize>("stored");
    QTest::addColumn<QSize>("needed");
    QTest::addColumn<int>("eighths");
    QTest::addColumn<QSize>("decoded");

    // 1001 · 3/8 = 375.4, which the library rounds up: 376 is covered at 3/8, 377 is not.
    QTest::newRow("rounded up covers")
        << QSize(1001, 1001) << QSize(376, 376) << 3 << QSize(376, 376);
    // 501 is 1001 · 4/8 = 500.5 rounded up. A single missing pixel moves the choice on by a whole
    // step.
    QTest::newRow("a pixel more") << QSize(1001, 1001) << QSize(377, 377) << 4 << QSize(501, 501);
    // Each side is rounded up by itself: 1041 · 3/8 = 390.4 gives 391 and 781 · 3/8 = 292.9 gives
    // 293.
    QTest::newRow("both sides rounded")
        << QSize(1041, 781) << QSize(391, 293) << 3 << QSize(391, 293);
    // The editor frames a 4:3 photo on a portrait panel without turning it: 2133 × 1600 is
    // needed, a half is 2.5 % short, 5/8 covers.
    QTest::newRow("13 MP framed without a turn")
        << QSize(4160, 3120) << QSize(2133, 1600) << 5 << QSize(2600, 1950);
    QTest::newRow("an eighth of an odd size")
        << QSize(1001, 777) << QSize(1, 1) << 1 << QSize(126, 98);
    // Because sizes are rounded up, an eighth of one pixel is still one pixel and no side shrinks
    // to zero.
    QTest::newRow("one pixel") << QSize(1, 1) << QSize(1, 1) << 1 << QSize(1, 1);
    // An empty size means "no limit given" and leads to full size, not to the smallest scale.
    QTest::newRow("nothing asked") << QSize(1001, 777) << QSize() << 8 << QSize(1001, 777);
    // Both sides have to be covered. The height of 10 would allow an eighth, but the width of 2000
    // is out of reach at any scale.
    QTest::newRow("more than the picture")
        << QSize(1001, 777) << QSize(2000, 10) << 8 << QSize(1001, 777);
}

void TestImageProcessor::decodeScaleRoundsAsTheLibrary()
{
    QFETCH(QSize, stored);
    QFETCH(QSize, needed);
    QFETCH(int, eighths);
    QFETCH(QSize, decoded);

    QCOMPARE(imaging::shrinkEighths(stored, needed), eighths);
    const QSize scaled = imaging::jpegScaledSize(stored, eighths);
    QCOMPARE(scaled, decoded);
    // libjpeg decodes every scale to the size worked out here (it refuses to fill a picture of
    // another size), and the decoder picks the same scale.
    const QByteArray jpeg =
        test::encode(test::gradientPicture(stored.width(), stored.height()), "JPEG", 90);
    for (int m = 1; m <= 8; ++m)
        QCOMPARE(imaging::decodeJpegScaled(jpeg, stored, m).size(),
                 imaging::jpegScaledSize(stored, m));
    QCOMPARE(imaging::decodePicture(jpeg, needed).image.size(), decoded);
}

void TestImageProcessor::fractionalScaleStaysCloseToFullDecode_data()
{
    QTest::addColumn<QString>("photo");
    QTest::addColumn<QSize>("size"); // made from the photo at this size; empty: as it is
    QTest::addColumn<DisplaySettings>("display");

    const DisplaySettings cover = settings(u"portrait"_s, u"cover"_s);
    const DisplaySettings contain = settings(u"portrait"_s, u"contain"_s, u"#000000"_s);
    const DisplaySettings wideCover = settings(u"landscape"_s, u"cover"_s);
    const DisplaySettings wideContain = settings(u"landscape"_s, u"contain"_s);
    const QString p20 = u"p20_kleiber_6028x3391.jpg"_s,
                  p10 = u"p10_wine_portrait_prog_2560x3837.jpg"_s;
    // The fraction in a row's name is only a label for the reader; this test does not check which
    // scale was used. The rows of decodeScaleCoversTheLayout do that.
    QTest::newRow("13 MP, portrait cover, 1/2") << p20 << QSize(4160, 3120) << cover;
    QTest::newRow("13 MP, portrait contain, 3/8") << p20 << QSize(4160, 3120) << contain;
    QTest::newRow("13 MP portrait, landscape contain, 3/8")
        << p20 << QSize(3120, 4160) << wideContain;
    QTest::newRow("20 MP, portrait cover, 3/8") << p20 << QSize() << cover;
    QTest::newRow("20 MP, portrait contain, 2/8") << p20 << QSize() << contain;
    QTest::newRow("20 MP, landscape cover, 3/8") << p20 << QSize() << wideCover;
    QTest::newRow("24 MP, portrait cover, 3/8") << p20 << QSize(6000, 4000) << cover;
    QTest::newRow("24 MP portrait, portrait contain, 3/8") << p20 << QSize(4000, 6000) << contain;
    QTest::newRow("10 MP progressive, portrait cover, 4/8") << p10 << QSize() << cover;
}

void TestImageProcessor::fractionalScaleStaysCloseToFullDecode()
{
    QFETCH(QString, photo);
    QFETCH(QSize, size);
    QFETCH(DisplaySettings, display);

    const QByteArray jpeg = cameraPhoto(photo, size);
    // Only the current row is skipped, and a checkout without the photos still passes the rest of
    // the tests.
    if (jpeg.isEmpty())
        QSKIP("the shared benchmark photos are not there (set QUILLORA_BENCH_INPUTS)");
    const QImage shrunk =
        test::decode(ImageProcessor::optimizeImageNow(jpeg, 1200, 1600, display).bytes);
    const QImage full = test::decode(
        ImageProcessor::optimizeImageNow(jpeg, 1200, 1600, display, {.shrinkOnLoad = false}).bytes);
    QCOMPARE(shrunk.size(), QSize(1200, 1600));
    QCOMPARE(full.size(), QSize(1200, 1600));
    const double db = test::psnr(shrunk, full);
    // Prints the value for rows that pass as well, so a slow slide towards the limit can be seen
    // before it becomes a failure.
    qDebug("%.2f dB", db);
    // The limit is lower than for the synthetic picture in shrinkOnLoadMatchesFullDecode. By the
    // usual definition 35 dB is a root mean square error of about 4.5 levels.
    QVERIFY2(db >= 35.0, qPrintable(u"%1 dB"_s.arg(db)));
}

void TestImageProcessor::bandsMatchTheStepsOneAfterAnother_data()
{
    QTest::addColumn<QByteArray>("picture");
    QTest::addColumn<QSize>("panel");
    QTest::addColumn<DisplaySettings>("display");

    // Sides that are not multiples of 8 leave partly filled JPEG blocks at the right and bottom
    // edges, a likely place for a band to go wrong.
    const QByteArray landscape = test::encode(noisyPicture(1003, 751), "JPEG", 92);
    const QByteArray portrait = test::encode(noisyPicture(751, 1003, 5), "JPEG", 90);
    const QImage wide = noisyPicture(1600, 900, 9);
    QByteArray progressive;
    {
        QBuffer buffer(&progressive);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "JPEG");
        // test::encode is not used here because the progressive setting has to be made on the
        // writer itself, before write().
        writer.setProgressiveScanWrite(true);
        writer.write(wide);
    }
    const QByteArray png = test::encode(wide, "PNG");
    // 16:9 both ways: cover cuts columns or rows of it, which are then not decoded.
    const QByteArray sixteenByNine = test::encode(noisyPicture(1280, 720, 11), "JPEG", 92);
    const QByteArray nineBySixteen = test::encode(noisyPicture(720, 1280, 13), "JPEG", 92);
    // The second panel has two odd sides, so neither the height nor the width divides evenly into
    // bands or halves.
    const QSize panel(480, 640), odd(333, 517);
    const QList<DisplaySettings> layouts{
        settings(u"portrait"_s, u"cover"_s), settings(u"portrait"_s, u"contain"_s, u"#102030"_s),
        settings(u"landscape"_s, u"cover"_s), settings(u"landscape"_s, u"contain"_s, u"#FFFFFF"_s)};
    for (const DisplaySettings &display : layouts) {
        const QString name = display.orientation + u' ' + display.fillMode;
        QTest::addRow("landscape photo, %s", qPrintable(name)) << landscape << panel << display;
        QTest::addRow("portrait photo, %s", qPrintable(name)) << portrait << panel << display;
        QTest::addRow("odd panel, %s", qPrintable(name)) << landscape << odd << display;
        QTest::addRow("progressive, %s", qPrintable(name)) << progressive << panel << display;
        QTest::addRow("PNG, %s", qPrintable(name)) << png << panel << display;
        QTest::addRow("16:9, %s", qPrintable(name)) << sixteenByNine << panel << display;
        QTest::addRow("9:16, %s", qPrintable(name)) << nineBySixteen << panel << display;
        // A half turn, a quarter turn and a mirrored turn: in each of them the rows of the output
        // do not follow the rows of the file in order, so a band has to find its source elsewhere.
        for (const quint16 tag : {3, 6, 7})
            QTest::addRow("EXIF %d, %s", tag, qPrintable(name))
                << test::withExifOrientation(portrait, tag) << panel << display;
    }
    QTest::newRow("larger than the picture, no shrink")
        << landscape << QSize(1200, 1600) << settings(u"portrait"_s, u"cover"_s);
}

void TestImageProcessor::bandsMatchTheStepsOneAfterAnother()
{
    QFETCH(QByteArray, picture);
    QFETCH(QSize, panel);
    QFETCH(DisplaySettings, display);

    // The steps one after the other are the reference; bands on several threads, with and
    // without a second decoder, make the same bytes.
    const QByteArray reference =
        ImageProcessor::optimizeImageNow(picture, panel.width(), panel.height(), display,
                                         {.bands = false})
            .bytes;
    // Checked before the comparison, because two empty results would also be equal.
    QVERIFY(!reference.isEmpty());
    QCOMPARE(test::decode(reference).size(), panel);
    for (const bool split : {true, false}) {
        const QByteArray banded =
            ImageProcessor::optimizeImageNow(picture, panel.width(), panel.height(), display,
                                             {.splitDecode = split, .splitWhenBusy = true})
                .bytes;
        // Exact bytes are compared and not a distance in dB. Bands may therefore not round, filter
        // or encode differently at their seams, not even by one level.
        QVERIFY2(banded == reference, split ? "with a second decoder" : "with one decoder");
    }
}

void TestImageProcessor::pngKindsComeOutAlike()
{
    // One grey picture stored as every kind of PNG the screens may get: the same pixels, so the
    // same output, whichever way the file stores them.
    QImage grey(300, 200, QImage::Format_Grayscale8);
    for (int y = 0; y < grey.height(); ++y)
        for (int x = 0; x < grey.width(); ++x)
            grey.scanLine(y)[x] = uchar((x * 255 / 299 + y) / 2);
    const DisplaySettings display = settings(u"portrait"_s, u"contain"_s, u"#000000"_s);
    const QByteArray expected =
        ImageProcessor::optimizeImageNow(
            test::encode(grey.convertToFormat(QImage::Format_RGB32), "PNG"), 120, 160, display)
            .bytes;
    // Between them the formats cover one channel, 16 bits a channel, a palette and an alpha
    // channel that is opaque throughout.
    const QList<QImage::Format> kinds = {QImage::Format_Grayscale8, QImage::Format_Grayscale16,
                                         QImage::Format_Indexed8, QImage::Format_RGBA64,
                                         QImage::Format_ARGB32};
    for (const QImage::Format kind : kinds) {
        const QByteArray png = test::encode(grey.convertToFormat(kind), "PNG");
        // The bytes have to be equal, so a 16-bit sample must come back to the same 8-bit value,
        // and an opaque alpha channel must leave no trace after blending with the fill.
        QCOMPARE(ImageProcessor::optimizeImageNow(png, 120, 160, display).bytes, expected);
    }
}

void TestImageProcessor::undecodableBytesFail_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("text") << QByteArray("not a picture at all");
    QTest::newRow("JPEG header then junk") << QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00junk");
    // The signature and the header chunk take 8 + 25 = 33 bytes, so the cut falls inside the head
    // of the next chunk: the size is known, but there are no pixels.
    QTest::newRow("truncated PNG") << test::encode(test::gradientPicture(50, 50), "PNG").left(40);
    const QByteArray png = test::encode(test::gradientPicture(400, 400), "PNG");
    // Here the decoder can start well and meets the end of the file only while it reads rows.
    // Output that is already half made must not be handed back as a success.
    QTest::newRow("PNG cut in its data") << png.left(png.size() / 2);
}

void TestImageProcessor::undecodableBytesFail()
{
    QFETCH(QByteArray, bytes);
    try {
        // The error is raised inside the task and comes out of await, so the usual catch works. An
        // exception of another type would not be caught here and would fail the test.
        await(ImageProcessor::optimizeImage(bytes, 1200, 1600, DisplaySettings{}));
        QFAIL("no error");
    } catch (const UserError &e) {
        QCOMPARE(e.message(), u"Unable to process this image"_s);
        // The text form adds "Exception: " in front. Both forms are pinned down, since they are
        // not the same string.
        QCOMPARE(e.toString(), u"Exception: Unable to process this image"_s);
    }
}

void TestImageProcessor::pictureSizeLimit_data()
{
    QTest::addColumn<QByteArray>("picture");
    QTest::addColumn<bool>("taken");
    // Whole, valid PNGs: only their size can make them fail. At the limit the picture streams
    // through the decoder although its pixels would be over Qt's allocation limit.
    QTest::newRow("PNG at the limit, 16384 x 16384") << blackPng(16384, 16384) << true;
    // A single extra column is refused, which fixes the limit exactly at 16384 and shows that the
    // side itself is included.
    QTest::newRow("PNG one column over, 16385 x 16384") << blackPng(16385, 16384) << false;
    QTest::newRow("PNG of 30000 x 30000") << blackPng(30000, 30000) << false;
    QTest::newRow("JPEG declaring 30000 x 30000")
        << withDeclaredSize(test::solidJpeg(qRgb(10, 20, 30), 64, 90), 30000, 30000) << false;
    // 65500 × 65500 is 4,290,250,000 pixels, more than a signed 32-bit number can hold. The size
    // has to be refused here too, whatever a product of the two sides in int would give.
    QTest::newRow("JPEG declaring 65500 x 65500")
        << withDeclaredSize(test::solidJpeg(qRgb(10, 20, 30), 64, 90), 65500, 65500) << false;
}

void TestImageProcessor::pictureSizeLimit()
{
    QFETCH(QByteArray, picture);
    QFETCH(bool, taken);
    // An empty array would fail to decode as well, and the rows that expect a failure would then
    // pass for the wrong reason.
    QVERIFY(!picture.isEmpty());
    for (const QString &mode : {u"cover"_s, u"contain"_s}) {
        try {
            const QImage out = test::decode(
                ImageProcessor::optimizeImageNow(picture, 120, 160, settings(u"portrait"_s, mode))
                    .bytes);
            // Reached only when nothing was thrown, so it fails the rows that are over the limit.
            // The check in the handler below is its counterpart for the rows that should have been
            // accepted.
            QVERIFY2(taken, qPrintable(mode));
            QCOMPARE(out.size(), QSize(120, 160));
            if (mode == u"cover")
                QVERIFY(near(out.pixel(60, 80), rgb(0, 0, 0)));
        } catch (const UserError &e) {
            QVERIFY2(!taken, qPrintable(mode + u": "_s + e.message()));
            QCOMPARE(e.message(), u"Unable to process this image"_s);
        }
    }
}

void TestImageProcessor::damagedJpegFails_data()
{
    QTest::addColumn<QByteArray>("jpeg");
    for (const bool progressive : {false, true}) {
        const QByteArray whole = detailedJpeg(progressive);
        const QString kind = progressive ? u"progressive"_s : u"baseline"_s;
        const qsizetype data = scanDataStart(whole);
        // Leaves at least 100 bytes behind the scan header, so the cut 40 bytes before the end and
        // the marker in the middle both fall inside compressed data.
        QVERIFY(data > 0 && data < whole.size() - 100);
        const qsizetype middle = data + (whole.size() - data) / 2;
        // In the progressive file this is the middle of the last scan. The earlier scans are
        // complete and already give a coarse picture, so the damage is easy to overlook and has to
        // be reported all the same.
        QTest::addRow("%s, cut in the middle", qPrintable(kind)) << whole.left(middle);
        QTest::addRow("%s, cut before its end marker", qPrintable(kind))
            << whole.left(whole.size() - 40);
        // A marker where entropy-coded data should go: the decoder loses the rest of the scan.
        QByteArray marker = whole;
        // FF D3 is one of the eight restart markers. It replaces two bytes and inserts none, so
        // the file keeps its length and its proper end marker.
        marker[middle] = char(0xFF);
        marker[middle + 1] = char(0xD3);
        QTest::addRow("%s, restart marker in its data", qPrintable(kind)) << marker;
    }
}

void TestImageProcessor::damagedJpegFails()
{
    QFETCH(QByteArray, jpeg);
    // The whole file decodes: what is wrong is only the damage.
    QVERIFY(!QImage::fromData(jpeg).isNull());
    for (const QString &mode : {u"cover"_s, u"contain"_s}) {
        try {
            ImageProcessor::optimizeImageNow(jpeg, 120, 160, settings(u"portrait"_s, mode));
            QFAIL(qPrintable(u"no error in "_s + mode));
        } catch (const UserError &e) {
            QCOMPARE(e.message(), u"Unable to process this image"_s);
        }
    }
    // The decoder is also called directly, with a need that lets it reduce the picture: an eighth
    // of 320 × 240 is exactly 40 × 30. Damage has to be noticed in a reduced decode too.
    QVERIFY_THROWS_EXCEPTION(UserError, imaging::decodePicture(jpeg, QSize(40, 30)));
}

void TestImageProcessor::harmlessJpegWarningsDecode()
{
    // Stray bytes before the end marker (some cameras write them) leave every pixel in place.
    const QByteArray whole = detailedJpeg(false);
    QByteArray stray = whole;
    // The file's last two bytes are the end marker, so size - 2 puts the zeros between the scan
    // data and that marker. This is the counterpart to damagedJpegFails: a decoder that treated
    // every warning as fatal would refuse this file.
    stray.insert(stray.size() - 2, QByteArray(16, '\0'));
    const QByteArray expected =
        ImageProcessor::optimizeImageNow(whole, 120, 160, settings(u"portrait"_s, u"cover"_s))
            .bytes;
    QCOMPARE(ImageProcessor::optimizeImageNow(stray, 120, 160, settings(u"portrait"_s, u"cover"_s))
                 .bytes,
             expected);
}

void TestImageProcessor::environmentCannotChangeTheEncoding_data()
{
    // TurboJPEG reads these variables from the environment when it compresses, so a setting on the
    // user's machine could otherwise change the files that are made.
    QTest::addColumn<QByteArray>("variable");
    QTest::addColumn<QByteArray>("value");
    QTest::newRow("progressive") << QByteArray("TJ_PROGRESSIVE") << QByteArray("1");
    QTest::newRow("arithmetic coding") << QByteArray("TJ_ARITHMETIC") << QByteArray("1");
    QTest::newRow("optimized Huffman tables") << QByteArray("TJ_OPTIMIZE") << QByteArray("1");
    QTest::newRow("restart every row") << QByteArray("TJ_RESTART") << QByteArray("1");
    QTest::newRow("restart every block") << QByteArray("TJ_RESTART") << QByteArray("1B");
}

void TestImageProcessor::environmentCannotChangeTheEncoding()
{
    QFETCH(QByteArray, variable);
    QFETCH(QByteArray, value);
    const DisplaySettings display = settings(u"portrait"_s, u"cover"_s);
    // Has to be made before the variable is set; afterwards both results could be changed in the
    // same way and would still match.
    const QByteArray plain =
        ImageProcessor::optimizeImageNow(m_photo4000x3000, 600, 800, display).bytes;
    qputenv(variable.constData(), value);
    // A failed check returns from the function at once. The guard clears the variable in that case
    // too, so it does not leak into the following rows and tests.
    const auto restore = qScopeGuard([&] { qunsetenv(variable.constData()); });
    const QByteArray jpeg =
        ImageProcessor::optimizeImageNow(m_photo4000x3000, 600, 800, display).bytes;
    // Calls the encoder without the optimizer around it, as the two may reach the library by
    // different calls.
    const QByteArray direct = imaging::encodeJpeg(test::gradientPicture(64, 48), 85);

    for (const QByteArray &bytes : {jpeg, direct}) {
        const test::JpegInfo info = test::readJpegMarkers(bytes);
        QVERIFY(info.valid);
        QCOMPARE(info.frameMarkers, std::vector<quint8>{0xC0});
        QCOMPARE(info.samplingFactors, (std::vector<quint8>{0x11, 0x11, 0x11}));
        // FF DD defines a restart interval. Such a file would still be baseline 4:4:4 and pass the
        // checks above, so the marker is looked for by itself.
        QVERIFY2(!bytes.contains(QByteArray("\xFF\xDD", 2)), "a restart interval was written");
    }
    // The same bytes as without the variable: the standard Huffman tables, nothing else changed.
    QCOMPARE(jpeg, plain);
}

void TestImageProcessor::severalThreadsAtOnce()
{
    const DisplaySettings display = settings(u"landscape"_s, u"contain"_s);
    // Made alone, before the other runs start, so a difference can only come from work done side
    // by side.
    const QByteArray expected =
        ImageProcessor::optimizeImageNow(m_photo3000x4000, 600, 800, display).bytes;
    QList<QFuture<QByteArray>> runs;
    for (int i = 0; i < 4; ++i)
        runs.append(QtConcurrent::run([&] {
            return ImageProcessor::optimizeImageNow(m_photo3000x4000, 600, 800, display).bytes;
        }));
    for (auto &run : runs)
        QCOMPARE(run.result(), expected);
}

void TestImageProcessor::decodedPictureIsUpright_data()
{
    QTest::addColumn<quint16>("tag");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<Expect>("topLeft");
    QTest::addColumn<Expect>("topRight");

    // Stored 300 × 200: red grows to the right, green downwards. The two top corners of the
    // upright picture tell every turn and mirror apart.
    const QSize wide(300, 200), tall(200, 300);
    QTest::newRow("1, as stored") << quint16(1) << wide << rgb(0, 0, 0) << rgb(255, 0, 0);
    QTest::newRow("2, mirrored") << quint16(2) << wide << rgb(255, 0, 0) << rgb(0, 0, 0);
    QTest::newRow("3, half turn") << quint16(3) << wide << rgb(255, 255, 0) << rgb(0, 255, 0);
    QTest::newRow("4, flipped") << quint16(4) << wide << rgb(0, 255, 0) << rgb(255, 255, 0);
    QTest::newRow("5, transposed") << quint16(5) << tall << rgb(0, 0, 0) << rgb(0, 255, 0);
    // A quarter turn clockwise brings the stored bottom-left corner (green) to the top left and
    // the stored top-left corner (black) to the top right. The sides swap as well, as they do for
    // each of the tags 5 to 8.
    QTest::newRow("6, quarter turn") << quint16(6) << tall << rgb(0, 255, 0) << rgb(0, 0, 0);
    QTest::newRow("7, transversed") << quint16(7) << tall << rgb(255, 255, 0) << rgb(255, 0, 0);
    QTest::newRow("8, three quarters") << quint16(8) << tall << rgb(255, 0, 0) << rgb(255, 255, 0);
}

void TestImageProcessor::decodedPictureIsUpright()
{
    QFETCH(quint16, tag);
    QFETCH(QSize, size);
    QFETCH(Expect, topLeft);
    QFETCH(Expect, topRight);

    const QByteArray jpeg =
        test::withExifOrientation(test::encode(test::gradientPicture(300, 200), "JPEG", 95), tag);
    // With no size asked for, the picture is not reduced, so the image and fullSize have to agree.
    const imaging::DecodedPicture decoded = imaging::decodePicture(jpeg);
    QCOMPARE(decoded.fullSize, size);
    QCOMPARE(decoded.image.size(), size);
    QVERIFY(!decoded.image.hasAlphaChannel());
    QVERIFY(near(decoded.image.pixel(0, 0), topLeft));
    QVERIFY(near(decoded.image.pixel(size.width() - 1, 0), topRight));
    // Every pixel where Qt's reader puts it.
    const double db = test::psnr(decoded.image, readUpright(jpeg));
    QVERIFY2(db >= 40.0, qPrintable(u"%1 dB"_s.arg(db)));
}

void TestImageProcessor::decodedPictureShrinksOnlyWhileItCovers_data()
{
    QTest::addColumn<QByteArray>("picture");
    QTest::addColumn<QSize>("needed");
    QTest::addColumn<QSize>("decoded");
    QTest::addColumn<QSize>("full");

    // Stored 1600 × 1200 with orientation 6: 1200 × 1600 upright. `needed` is upright too.
    const QByteArray jpeg =
        test::withExifOrientation(test::encode(test::gradientPicture(1600, 1200), "JPEG", 92), 6);
    const QSize full(1200, 1600);
    QTest::newRow("nothing asked: full size") << jpeg << QSize() << full << full;
    QTest::newRow("an empty size: full size") << jpeg << QSize(0, 800) << full << full;
    // The stored 1600 × 1200 halved is 800 × 600, which is 600 × 800 upright: an exact fit counts
    // as covering.
    QTest::newRow("a half covers") << jpeg << QSize(600, 800) << QSize(600, 800) << full;
    QTest::newRow("a half is a pixel short: five eighths")
        << jpeg << QSize(601, 800) << QSize(750, 1000) << full;
    QTest::newRow("seven eighths is a pixel short: full size")
        << jpeg << QSize(1051, 1400) << full << full;
    QTest::newRow("a quarter covers") << jpeg << QSize(300, 400) << QSize(300, 400) << full;
    // The scale stops at one eighth, so the result can be much larger than what was asked for.
    QTest::newRow("an eighth at most") << jpeg << QSize(10, 10) << QSize(150, 200) << full;
    QTest::newRow("larger than the picture") << jpeg << QSize(2400, 3200) << full << full;
    // Stored axes would allow a half here: the orientation must be applied to `needed` first.
    QTest::newRow("wide need on a turned picture")
        << jpeg << QSize(800, 100) << QSize(900, 1200) << full;
    // Upright 100 × 800 is 800 × 100 in the file, and a half gives just that width. In the row
    // above, 800 × 100 becomes 100 × 800 in the file; its 1200 rows need 6/8 to reach 800, hence
    // 900 × 1200. Equal areas thus lead to different scales.
    QTest::newRow("tall need on a turned picture")
        << jpeg << QSize(100, 800) << QSize(600, 800) << full;
    // Reduced decoding is a feature of JPEG's transform. A PNG comes back at full size, and the
    // caller has to cope with more pixels than it asked for.
    QTest::newRow("a PNG is never shrunk") << test::encode(test::gradientPicture(400, 300), "PNG")
                                           << QSize(10, 10) << QSize(400, 300) << QSize(400, 300);
}

void TestImageProcessor::decodedPictureShrinksOnlyWhileItCovers()
{
    QFETCH(QByteArray, picture);
    QFETCH(QSize, needed);
    QFETCH(QSize, decoded);
    QFETCH(QSize, full);

    const imaging::DecodedPicture result = imaging::decodePicture(picture, needed);
    // Reports the size before any reduction but after the turn, so a caller can still relate the
    // reduced image to the whole picture.
    QCOMPARE(result.fullSize, full);
    QCOMPARE(result.image.size(), decoded);
    // The shrunk picture is the whole picture, upright.
    const QImage reference =
        readUpright(picture).scaled(decoded, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const double db = test::psnr(result.image, reference);
    // The limit is only 30 dB because the reference is scaled by a different filter. It is there
    // to catch a cropped, mirrored or turned picture, not fine differences.
    QVERIFY2(db >= 30.0, qPrintable(u"%1 dB"_s.arg(db)));
}

void TestImageProcessor::decodedPictureKeepsTransparency_data()
{
    QTest::addColumn<QByteArray>("picture");
    QTest::addColumn<bool>("alpha");
    QTest::addColumn<QList<QPoint>>("points");
    QTest::addColumn<QList<QRgb>>("pixels"); // premultiplied
    QTest::addColumn<int>("tolerance");

    // One point in each half: the pictures are 60 wide and change at x = 30.
    const QList<QPoint> points{{10, 10}, {45, 20}};
    const QImage opaque = test::halvesPicture(QSize(60, 40), Qt::red, Qt::blue);
    const QList<QRgb> redBlue{qRgb(255, 0, 0), qRgb(0, 0, 255)};

    // Transparent on the left, half-transparent red on the right.
    QImage translucent(60, 40, QImage::Format_ARGB32);
    // The hidden colour is blue. Premultiplied it has to become plain zero, so blue showing up on
    // the left would mean that the alpha was applied wrongly or not at all.
    translucent.fill(qRgba(0, 0, 255, 0));
    for (int y = 0; y < 40; ++y)
        for (int x = 30; x < 60; ++x)
            translucent.setPixel(x, y, qRgba(255, 0, 0, 128));
    QTest::newRow("PNG with alpha") << test::encode(translucent, "PNG") << true << points
                                    << QList<QRgb>{qRgba(0, 0, 0, 0), qRgba(128, 0, 0, 128)} << 1;

    // A palette with a transparent entry (tRNS).
    QImage palette(60, 40, QImage::Format_Indexed8);
    // Entry 0 is transparent and entry 1 opaque red. The setPixel calls below pass these index
    // numbers, not colours, because the image has a palette.
    palette.setColorTable({qRgba(0, 0, 0, 0), qRgb(255, 0, 0)});
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x)
            palette.setPixel(x, y, x < 30 ? 0 : 1);
    QTest::newRow("palette PNG with a transparent colour")
        << test::encode(palette, "PNG") << true << points
        << QList<QRgb>{qRgba(0, 0, 0, 0), qRgb(255, 0, 0)} << 0;

    QTest::newRow("opaque PNG") << test::encode(opaque, "PNG") << false << points << redBlue << 0;
    QTest::newRow("JPEG") << test::encode(opaque, "JPEG", 95) << false << points << redBlue << 12;
    QTest::newRow("BMP, through Qt's reader")
        << test::encode(opaque, "BMP") << false << points << redBlue << 0;
}

void TestImageProcessor::decodedPictureKeepsTransparency()
{
    QFETCH(QByteArray, picture);
    QFETCH(bool, alpha);
    QFETCH(QList<QPoint>, points);
    QFETCH(QList<QRgb>, pixels);
    QFETCH(int, tolerance);

    const imaging::DecodedPicture decoded = imaging::decodePicture(picture);
    QCOMPARE(decoded.fullSize, QSize(60, 40));
    QCOMPARE(decoded.image.size(), QSize(60, 40));
    if (alpha) {
        QCOMPARE(decoded.image.format(), QImage::Format_ARGB32_Premultiplied);
    } else {
        // Either opaque format will do, so code that uses decodePicture must look at the format
        // before it reads a line: one has 3 bytes a pixel, the other 4.
        QVERIFY2(decoded.image.format() == QImage::Format_RGB888 ||
                     decoded.image.format() == QImage::Format_RGB32,
                 qPrintable(QString::number(decoded.image.format())));
    }
    for (qsizetype i = 0; i < points.size(); ++i) {
        const QRgb actual = premultipliedPixel(decoded.image, points[i]);
        QVERIFY2(sameWithin(actual, pixels[i], tolerance),
                 qPrintable(u"pixel %1 is %2"_s.arg(
                     QString::number(i), QString::number(actual, 16).rightJustified(8, u'0'))));
    }
}

void TestImageProcessor::decodingWhatIsNoPictureFails_data()
{
    // Adds the same columns and rows to this test's own table, so the decoder alone is held to the
    // list that the whole optimizer is held to.
    undecodableBytesFail_data();
}

void TestImageProcessor::decodingWhatIsNoPictureFails()
{
    QFETCH(QByteArray, bytes);
    // Once without and once with a wanted size, because the second may take the route that decodes
    // reduced.
    for (const QSize needed : {QSize(), QSize(10, 10)}) {
        try {
            imaging::decodePicture(bytes, needed);
            QFAIL("no error");
        } catch (const UserError &e) {
            QCOMPARE(e.message(), u"Unable to process this image"_s);
        }
    }
}

void TestImageProcessor::resampleTakesAnyFormat_data()
{
    QTest::addColumn<QImage>("source"); // one flat colour

    const QRgb solid = qRgb(200, 100, 50), translucent = qRgba(200, 100, 50, 128);
    auto flat = [](QRgb colour, QImage::Format format) {
        QImage image(64, 48, QImage::Format_ARGB32);
        // The colour is filled in before the conversion, so each format gets the nearest value it
        // can store; a 16-bit format, for instance, cannot hold 200, 100 and 50 exactly.
        image.fill(colour);
        return image.convertToFormat(format);
    };
    // Qt dithers a conversion to a palette: the palette is made by hand.
    auto indexed = [](QRgb colour) {
        QImage image(64, 48, QImage::Format_Indexed8);
        image.setColorTable({colour});
        image.fill(0);
        return image;
    };
    QTest::newRow("RGB888") << flat(solid, QImage::Format_RGB888);
    QTest::newRow("RGB32") << flat(solid, QImage::Format_RGB32);
    QTest::newRow("RGB16") << flat(solid, QImage::Format_RGB16);
    QTest::newRow("Grayscale8") << flat(solid, QImage::Format_Grayscale8);
    QTest::newRow("Indexed8") << indexed(solid);
    QTest::newRow("Indexed8, translucent") << indexed(translucent);
    QTest::newRow("ARGB32") << flat(translucent, QImage::Format_ARGB32);
    QTest::newRow("ARGB32_Premultiplied") << flat(translucent, QImage::Format_ARGB32_Premultiplied);
    QTest::newRow("RGBA64") << flat(translucent, QImage::Format_RGBA64);
}

void TestImageProcessor::resampleTakesAnyFormat()
{
    QFETCH(QImage, source);

    // Taken from the source after its conversion, so the loss of the format itself is not blamed
    // on the resampler.
    const QRgb expected = premultipliedPixel(source, QPoint(0, 0));
    const bool alpha = source.hasAlphaChannel();
    // Smaller, the same size, larger, and last narrower but taller, where one axis shrinks while
    // the other grows.
    for (const QSize size : {QSize(16, 12), QSize(64, 48), QSize(100, 75), QSize(7, 90)}) {
        const QImage out = imaging::resample(source, size);
        QCOMPARE(out.size(), size);
        if (alpha)
            QCOMPARE(out.format(), QImage::Format_ARGB32_Premultiplied);
        else
            QVERIFY(out.format() == QImage::Format_RGB888 || out.format() == QImage::Format_RGB32);
        // A flat picture stays flat at any size: the filter neither brightens nor darkens.
        const QImage pixels = out.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                QVERIFY2(sameWithin(reinterpret_cast<const QRgb *>(pixels.constScanLine(y))[x],
                                    expected, 1),
                         qPrintable(u"(%1, %2) at %3 × %4"_s.arg(
                             QString::number(x), QString::number(y), QString::number(size.width()),
                             QString::number(size.height()))));
    }
    // An empty target or a null source gives a null image and no exception, so callers have to
    // test for it.
    QVERIFY(imaging::resample(source, QSize(0, 10)).isNull());
    QVERIFY(imaging::resample(QImage(), QSize(10, 10)).isNull());
}

void TestImageProcessor::encodeJpegTakesAnyFormat_data()
{
    QTest::addColumn<QImage>("image");
    const QImage halves = test::halvesPicture(QSize(64, 48), QColor(200, 40, 40), Qt::white);
    QTest::newRow("RGB888") << halves.convertToFormat(QImage::Format_RGB888);
    QTest::newRow("RGB32") << halves;
    QTest::newRow("opaque ARGB32") << halves.convertToFormat(QImage::Format_ARGB32);
    // The channels lie in the opposite order in memory. The left half is (200, 40, 40), so taking
    // red for blue would show up as a blue half.
    QTest::newRow("BGR888") << halves.convertToFormat(QImage::Format_BGR888);
}

void TestImageProcessor::encodeJpegTakesAnyFormat()
{
    QFETCH(QImage, image);
    const QByteArray jpeg = imaging::encodeJpeg(image, 85);
    const test::JpegInfo info = test::readJpegMarkers(jpeg);
    QVERIFY(info.valid);
    QCOMPARE(info.frameMarkers, std::vector<quint8>{0xC0});
    QCOMPARE(info.samplingFactors, (std::vector<quint8>{0x11, 0x11, 0x11}));
    QCOMPARE(QSize(info.width, info.height), image.size());
    // At quality 85 the table is scaled by 200 - 2 · 85 = 30 percent: 16 becomes 4.8, which is
    // rounded to 5.
    QCOMPARE(info.firstLumaQuant, std::optional<int>(5));
    const QImage back = test::decode(jpeg);
    QVERIFY(near(back.pixel(10, 24), rgb(200, 40, 40)));
    QVERIFY(near(back.pixel(50, 24), rgb(255, 255, 255)));
    // A null image is an error here, whereas resample passes it on silently; a failed resize is
    // therefore noticed at the latest when it is encoded.
    QVERIFY_THROWS_EXCEPTION(Error, imaging::encodeJpeg(QImage(), 85));
}

void TestImageProcessor::filenameSuffix_data()
{
    QTest::addColumn<DisplaySettings>("display");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("cover portrait") << settings(u"portrait"_s, u"cover"_s) << u"_P"_s;
    QTest::newRow("cover landscape") << settings(u"landscape"_s, u"cover"_s) << u"_L"_s;
    // Anything but the known landscape value counts as portrait, and so the name still gets one of
    // the two endings that can be read back.
    QTest::newRow("unknown orientation") << settings(u"upright"_s, u"cover"_s) << u"_P"_s;
    QTest::newRow("contain lower case")
        << settings(u"portrait"_s, u"contain"_s, u"#ffffff"_s) << u"_CONTAINFFFFFF_P"_s;
    // Only "cover" leaves out the colour. An unknown mode is treated as contain and names its
    // fill.
    QTest::newRow("unknown mode is contain")
        << settings(u"landscape"_s, u"stretch"_s, u"#000000"_s) << u"_CONTAIN000000_L"_s;
    // The first # is dropped, the rest is put in upper case and the second # stays: "#a#b" becomes
    // "A#B".
    QTest::newRow("only the first # goes")
        << settings(u"portrait"_s, u"contain"_s, u"#a#b"_s) << u"_CONTAINA#B_P"_s;
}

void TestImageProcessor::filenameSuffix()
{
    QFETCH(DisplaySettings, display);
    QFETCH(QString, suffix);
    QCOMPARE(ImageProcessor::generateFilenameSuffix(display), suffix);
}

void TestImageProcessor::parseColor_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QColor>("colour"); // invalid: the text must be refused
    QTest::newRow("white") << u"#FFFFFF"_s << QColor(255, 255, 255);
    QTest::newRow("lower case") << u"#1a2b3c"_s << QColor(0x1a, 0x2b, 0x3c);
    QTest::newRow("no hash") << u"000000"_s << QColor(0, 0, 0);
    // Three digits are not the CSS short form. They are read as the number 0x000FFF, so red is 0,
    // green 0x0F and blue 0xFF.
    QTest::newRow("short") << u"#FFF"_s << QColor(0, 0x0F, 0xFF);
    // The number keeps its lowest 24 bits: 0x12345678 loses the 0x12 in front.
    QTest::newRow("extra digits keep the low bytes") << u"#12345678"_s << QColor(0x34, 0x56, 0x78);
    QTest::newRow("not hex") << u"#GGGGGG"_s << QColor();
    QTest::newRow("empty") << u"#"_s << QColor();
}

void TestImageProcessor::parseColor()
{
    QFETCH(QString, text);
    QFETCH(QColor, colour);
    // A default QColor is invalid and marks the rows where the text has to be refused.
    if (colour.isValid()) {
        QCOMPARE(ImageProcessor::parseColor(text), colour);
    } else {
        QVERIFY_THROWS_EXCEPTION(Error, ImageProcessor::parseColor(text));
        // A bad fill colour fails the whole optimization with that error.
        QVERIFY_THROWS_EXCEPTION(Error, ImageProcessor::optimizeImageNow(
                                            test::encode(test::gradientPicture(8, 8), "PNG"), 8, 8,
                                            settings(u"portrait"_s, u"contain"_s, text)));
    }
}

void TestImageProcessor::savedFilesAreNamedAndPrivate()
{
    const QByteArray jpeg =
        ImageProcessor::optimizeImageNow(m_photo3000x4000, 120, 160,
                                         settings(u"landscape"_s, u"contain"_s, u"#000000"_s))
            .bytes;
    const DisplaySettings display = settings(u"landscape"_s, u"contain"_s, u"#000000"_s);
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    // Indexes 0 and 1, and index 0 twice: all in (about) the same millisecond.
    const QString a = await(ImageProcessor::saveOptimizedImage(jpeg, display, 0));
    const QString b = await(ImageProcessor::saveOptimizedImage(jpeg, display, 1));
    const QString c = await(ImageProcessor::saveOptimizedImage(jpeg, display, 0));
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    // The index does not appear in the name, so it cannot keep the files apart: a and c even share
    // theirs. A second file in the same millisecond has to find another name by itself.
    QCOMPARE(QSet<QString>({a, b, c}).size(), 3);

    static const QRegularExpression name(u"^(\\d+)_CONTAIN000000_L\\.jpg$"_s);
    for (const QString &path : {a, b, c}) {
        const QFileInfo info(path);
        const auto match = name.match(info.fileName());
        QVERIFY2(match.hasMatch(), qPrintable(info.fileName()));
        const qint64 stamp = match.captured(1).toLongLong();
        // The name holds only a number and the suffix, so files saved in one millisecond need
        // different numbers and the stamp may run a little ahead of the clock. Ten milliseconds
        // are allowed for that.
        QVERIFY(stamp >= before && stamp <= after + 10);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), jpeg);
        QVERIFY(isLandscapeImage(info.fileName()));
        QCOMPARE(info.absolutePath(), ImageProcessor::temporaryFolder());
#ifdef Q_OS_UNIX
        // lstat describes the entry itself and does not follow a link, so a link to a private file
        // elsewhere would not pass.
        struct stat st = {};
        QCOMPARE(::lstat(QFile::encodeName(path).constData(), &st), 0);
        // Read and write for the owner and nothing for anyone else.
        QCOMPARE(st.st_mode & 0777, 0600u);
#endif
    }
#ifdef Q_OS_UNIX
    struct stat st = {};
    const QByteArray folder = QFile::encodeName(ImageProcessor::temporaryFolder());
    QCOMPARE(::lstat(folder.constData(), &st), 0);
    // With lstat a link to a directory is not a directory, so this fails if the planted link was
    // taken as the folder.
    QVERIFY(S_ISDIR(st.st_mode));
    QCOMPARE(st.st_mode & 0777, 0700u);
    // A folder with the right mode is of no use if it belongs to someone else, who could open it
    // up again.
    QCOMPARE(st.st_uid, ::geteuid());
    QVERIFY(ImageProcessor::temporaryFolder().startsWith(m_tmp.path() + u'/'));
    // The link planted in initTestCase was not used.
    QVERIFY(QDir(m_tmp.path() + u"/elsewhere"_s).isEmpty());
#endif
}

void TestImageProcessor::savedFilesNeverFollowLinks()
{
#ifndef Q_OS_UNIX
    QSKIP("links are a Unix concern here");
#else
    // Links planted under every name of the next few hundred milliseconds: writing must make a
    // new file beside them and leave their target alone.
    const QString folder = ImageProcessor::temporaryFolder();
    const QString target = m_tmp.path() + u"/target"_s;
    QFile t(target);
    QVERIFY(t.open(QIODevice::WriteOnly));
    t.write("keep");
    t.close();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // The 300 links take the names for now up to now + 299, with the suffix that the settings
    // below produce. The save has to happen within that span to find its first choice of name
    // taken.
    for (qint64 n = now; n < now + 300; ++n)
        QVERIFY(QFile::link(target, folder + u'/' + QString::number(n) + u"_P.jpg"_s));
    const QString path = await(ImageProcessor::saveOptimizedImage(
        QByteArray("jpeg"), settings(u"portrait"_s, u"cover"_s)));
    // Checks the new file, and the read below checks the target: the first shows that a real file
    // was made, the second that nothing was written through a link.
    QVERIFY(!QFileInfo(path).isSymLink());
    QVERIFY(QFileInfo(path).fileName().endsWith(u"_P.jpg"_s));
    QFile check(target);
    QVERIFY(check.open(QIODevice::ReadOnly));
    QCOMPARE(check.readAll(), QByteArray("keep"));
#endif
}

void TestImageProcessor::pictureFilesReadWhole_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint64>("from");
    // Around the sizes where the bytes move from the heap to huge pages, and past two of them.
    QTest::newRow("empty") << qint64(0) << qint64(0);
    QTest::newRow("small") << qint64(1000) << qint64(0);
    QTest::newRow("under 1 MiB") << qint64((1 << 20) - 1) << qint64(0);
    QTest::newRow("1 MiB") << qint64(1 << 20) << qint64(0);
    // 5 MiB and 17 bytes are more than two pages of 2 MiB and no multiple of a page, so the last
    // part is only partly filled.
    QTest::newRow("over two huge pages") << qint64((5 << 20) + 17) << qint64(0);
    // Leaves 3145733 - 12345 = 3133388 bytes to read, from a start that lies on no page boundary.
    QTest::newRow("from the middle") << qint64((3 << 20) + 5) << qint64(12345);
}

void TestImageProcessor::pictureFilesReadWhole()
{
    QFETCH(qint64, size);
    QFETCH(qint64, from);
    // The bytes may start out undefined because the loop below writes every one of them.
    QByteArray content(size, Qt::Uninitialized);
    // Must not be zero: shifts and exclusive ors of zero stay zero, and the file would hold one
    // repeated byte. With varied content, a part that is missing, doubled or out of place cannot
    // go unnoticed.
    quint32 state = 2463534242u;
    for (char &c : content) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        c = char(state);
    }
    const QString path = m_tmp.filePath(u"read-whole.bin"_s);
    QVERIFY(!test::writeFile(path, content).isEmpty());

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // readAll starts at the current position and not at the beginning of the file, which is what
    // the row with an offset depends on.
    QVERIFY(file.seek(from));
    QString error;
    const std::shared_ptr<const FileBytes> bytes = FileBytes::readAll(file, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(bytes->bytes().size(), size - from);
    QVERIFY(bytes->bytes() == content.mid(from));
    // A copy of the bytes outlives the file and stays whole while the reader lives.
    file.close();
    QFile::remove(path);
    const QByteArray copy = bytes->bytes();
    QVERIFY(copy == content.mid(from));
}

// A QCoreApplication is enough, because QImage and its readers need no display. The .moc file
// included below is needed since the class with Q_OBJECT is declared in this source file and not
// in a header.
QTEST_GUILESS_MAIN(TestImageProcessor)
#include "tst_image_processor.moc"
