#include "image_processor.h"

#include "utils/errors.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <turbojpeg.h>

#ifdef QUILLORA_HAVE_LIBPNG
#include <png.h>
#endif

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <csetjmp>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace quillora {

Q_LOGGING_CATEGORY(lcImage, "quillora.image", QtInfoMsg)

namespace {

const QString unableToProcess = u"Unable to process this image"_s;

// ---------------------------------------------------------------------------------------------
// Quarter turns and mirrors as maps between pixel grids. They are exact, so they can be folded
// into the resampling instead of copying a 20-megapixel picture just to turn it.

/// A signed permutation matrix acting on pixel centres measured from the image centre (in
/// doubled units, so that they stay whole numbers): (x, y) → (a·x + b·y, c·x + d·y).
struct Dihedral
{
    int a = 1, b = 0, c = 0, d = 1;

    static Dihedral quarterTurn() { return {0, -1, 1, 0}; } // clockwise on screen (y down)
    static Dihedral mirror() { return {-1, 0, 0, 1}; }
    static Dihedral flip() { return {1, 0, 0, -1}; }

    /// This map followed by `next`.
    Dihedral then(const Dihedral &next) const
    {
        return {next.a * a + next.b * c, next.a * b + next.b * d, next.c * a + next.d * c,
                next.c * b + next.d * d};
    }
    Dihedral inverse() const { return {a, c, b, d}; }
    bool swapsAxes() const { return a == 0; }
    QSize map(QSize s) const { return swapsAxes() ? s.transposed() : s; }

    /// `r`, a rectangle of an image of size `from`, in the mapped image.
    QRect map(QRect r, QSize from) const
    {
        const QSize to = map(from);
        const int x0 = 2 * r.left() - from.width(), x1 = 2 * (r.left() + r.width()) - from.width();
        const int y0 = 2 * r.top() - from.height(), y1 = 2 * (r.top() + r.height()) - from.height();
        const int u0 = a * x0 + b * y0, u1 = a * x1 + b * y1;
        const int v0 = c * x0 + d * y0, v1 = c * x1 + d * y1;
        const int left = (std::min(u0, u1) + to.width()) / 2;
        const int top = (std::min(v0, v1) + to.height()) / 2;
        return {left, top, std::abs(u1 - u0) / 2, std::abs(v1 - v0) / 2};
    }
};

/// The turn that makes a picture upright, from its EXIF orientation: mirrors first, then the
/// clockwise quarter turn.
Dihedral fromExif(QImageIOHandler::Transformations t)
{
    Dihedral m;
    if (t & QImageIOHandler::TransformationMirror)
        m = m.then(Dihedral::mirror());
    if (t & QImageIOHandler::TransformationFlip)
        m = m.then(Dihedral::flip());
    if (t & QImageIOHandler::TransformationRotate90)
        m = m.then(Dihedral::quarterTurn());
    return m;
}

// ---------------------------------------------------------------------------------------------
// Resampling: a separable triangle ("bilinear") filter. Enlarging, it is the 2 × 2-tap bilinear
// interpolation; reducing, its support grows with the ratio so that every source pixel counts
// (2 × 2 taps on a 5× reduction would read one pixel in six and alias badly).

constexpr int weightBits = 14;
constexpr int weightOne = 1 << weightBits;

/// For each output pixel along one axis: the first source pixel, the number of taps and the
/// taps' weights (fixed point, summing to weightOne).
struct Taps
{
    std::vector<int> first;
    std::vector<int> count;
    std::vector<int> offset; // into weights
    std::vector<qint16> weights;
    int spanBegin = 0, spanEnd = 0; // the source pixels any output pixel reads
};

/// Taps for output pixels [outBegin, outBegin + outCount) of an axis resized from `inSize` to
/// `outSize` pixels. Output pixel i is centred at (i + 0.5) · inSize / outSize in the source.
Taps makeTaps(int inSize, int outSize, int outBegin, int outCount)
{
    Taps taps;
    taps.first.reserve(outCount);
    taps.count.reserve(outCount);
    taps.offset.reserve(outCount);
    const double scale = double(inSize) / double(outSize);
    const double filterScale = std::max(1.0, scale);
    const double support = filterScale;
    std::vector<double> w;
    taps.spanBegin = inSize;
    for (int i = outBegin; i < outBegin + outCount; ++i) {
        const double centre = (i + 0.5) * scale;
        int lo = std::max(0, int(std::floor(centre - support + 0.5)));
        int hi = std::min(inSize, int(std::floor(centre + support + 0.5)));
        w.clear();
        double sum = 0.0;
        for (int p = lo; p < hi; ++p) {
            const double x = std::abs((p + 0.5 - centre) / filterScale);
            const double v = x < 1.0 ? 1.0 - x : 0.0;
            w.push_back(v);
            sum += v;
        }
        // Trim taps of no weight at both ends.
        int first = 0, last = int(w.size());
        while (first < last && w[first] <= 0.0)
            ++first;
        while (last > first && w[last - 1] <= 0.0)
            --last;
        if (first == last) { // cannot happen for a sane size; keep the nearest pixel
            first = 0;
            last = 1;
            w.assign(1, 1.0);
            sum = 1.0;
            lo = std::clamp(int(centre), 0, inSize - 1);
        }
        taps.first.push_back(lo + first);
        taps.count.push_back(last - first);
        taps.offset.push_back(int(taps.weights.size()));
        int total = 0, largest = -1, largestValue = -1;
        for (int k = first; k < last; ++k) {
            const int q = int(std::lround(w[k] / sum * weightOne));
            if (q > largestValue) {
                largestValue = q;
                largest = int(taps.weights.size());
            }
            taps.weights.push_back(qint16(q));
            total += q;
        }
        // Rounding must not brighten or darken a flat area: the largest tap takes the rest.
        taps.weights[largest] = qint16(taps.weights[largest] + (weightOne - total));
        taps.spanBegin = std::min(taps.spanBegin, lo + first);
        taps.spanEnd = std::max(taps.spanEnd, lo + last);
    }
    return taps;
}

inline uchar clampToByte(int v)
{
    return uchar(std::clamp(v, 0, 255));
}

/// A picture-sized image. On Linux a large one is mapped with huge pages where the system allows
/// them: first touching tens of thousands of small pages costs more than decoding into them.
QImage allocateImage(QSize size, QImage::Format format)
{
#ifdef Q_OS_LINUX
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    const qsizetype stride = ((qsizetype(size.width()) * depth + 31) / 32) * 4;
    const qsizetype bytes = stride * size.height();
    constexpr size_t hugePage = size_t(2) << 20;
    if (size.isValid() && size_t(bytes) >= hugePage) {
        // One huge page more than needed, so that the image can start on a huge-page boundary.
        const size_t length = size_t(bytes) + hugePage;
        void *memory =
            ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory != MAP_FAILED) {
            auto *start = reinterpret_cast<uchar *>(
                (reinterpret_cast<quintptr>(memory) + hugePage - 1) & ~quintptr(hugePage - 1));
            ::madvise(start, size_t(bytes), MADV_HUGEPAGE);
            struct Mapping
            {
                void *address;
                size_t length;
            };
            auto *mapping = new Mapping{memory, length};
            QImage image(
                start, size.width(), size.height(), stride, format,
                [](void *info) {
                    auto *m = static_cast<Mapping *>(info);
                    ::munmap(m->address, m->length);
                    delete m;
                },
                mapping);
            if (!image.isNull())
                return image;
            ::munmap(memory, length);
            delete mapping;
        }
    }
#endif
    return QImage(size, format);
}

/// Rows of a picture in the file's orientation: a decoded image, or a PNG being decoded on
/// another thread while the resampler consumes its rows.
class PixelSource
{
public:
    PixelSource() = default;
    explicit PixelSource(QImage image)
        : m_image(std::move(image))
    {}
    explicit PixelSource(std::shared_ptr<class PngRowStream> stream);

    int width() const;
    int height() const;
    QImage::Format format() const;
    int bytesPerPixel() const;
    /// A stream keeps the widest window of rows the reader will ask for at once.
    void reserveRows(int rows) const;
    /// Rows may be read in any order and from several threads.
    bool randomAccess() const { return !m_stream; }
    /// Row `y`; `lowest` is the lowest row the caller will still read (streams reuse the rest).
    const uchar *row(int y, int lowest) const;

private:
    QImage m_image;
    std::shared_ptr<class PngRowStream> m_stream;
};

/// The rectangle `region` of `src` resized to `fullSize`, in `src`'s pixel format (3 or 4 bytes a
/// pixel; every byte is filtered as its own channel). Works a row at a time: one vertical pass
/// into a line buffer, one horizontal pass out of it, so it needs no picture-sized buffer.
QImage resampleRegion(const PixelSource &src, QSize fullSize, QRect region)
{
    const int bpp = src.bytesPerPixel();
    QImage out = allocateImage(region.size(), src.format());
    if (out.isNull())
        throw std::bad_alloc();
    const Taps rows = makeTaps(src.height(), fullSize.height(), region.top(), region.height());
    const Taps cols = makeTaps(src.width(), fullSize.width(), region.left(), region.width());
    src.reserveRows(*std::max_element(rows.count.cbegin(), rows.count.cend()));
    const int spanBytes = (cols.spanEnd - cols.spanBegin) * bpp;
    const qsizetype spanOffset = qsizetype(cols.spanBegin) * bpp;
    uchar *outBits = out.bits();
    const qsizetype outStride = out.bytesPerLine();

    auto runRows = [&](int yBegin, int yEnd) {
        std::vector<int> acc(spanBytes);
        std::vector<uchar> line(spanBytes);
        for (int y = yBegin; y < yEnd; ++y) {
            // Vertical pass over the columns that the row needs.
            const int first = rows.first[y], n = rows.count[y];
            const qint16 *wy = rows.weights.data() + rows.offset[y];
            if (n == 1) {
                std::memcpy(line.data(), src.row(first, first) + spanOffset, spanBytes);
            } else {
                int *a = acc.data();
                {
                    const uchar *s = src.row(first, first) + spanOffset;
                    const int w = wy[0];
                    for (int i = 0; i < spanBytes; ++i)
                        a[i] = s[i] * w;
                }
                for (int k = 1; k < n; ++k) {
                    const uchar *s = src.row(first + k, first) + spanOffset;
                    const int w = wy[k];
                    for (int i = 0; i < spanBytes; ++i)
                        a[i] += s[i] * w;
                }
                // The weights are positive and sum to one: no result can leave 0…255.
                uchar *l = line.data();
                for (int i = 0; i < spanBytes; ++i)
                    l[i] = uchar((a[i] + (weightOne / 2)) >> weightBits);
            }

            // Horizontal pass out of the line.
            uchar *o = outBits + y * outStride;
            const uchar *l = line.data() - spanOffset;
            for (int x = 0; x < region.width(); ++x) {
                const int cf = cols.first[x], cn = cols.count[x];
                const qint16 *wx = cols.weights.data() + cols.offset[x];
                const uchar *s = l + qsizetype(cf) * bpp;
                if (bpp == 3) {
                    int c0 = weightOne / 2, c1 = weightOne / 2, c2 = weightOne / 2;
                    for (int k = 0; k < cn; ++k, s += 3) {
                        const int w = wx[k];
                        c0 += s[0] * w;
                        c1 += s[1] * w;
                        c2 += s[2] * w;
                    }
                    o[0] = uchar(c0 >> weightBits);
                    o[1] = uchar(c1 >> weightBits);
                    o[2] = uchar(c2 >> weightBits);
                    o += 3;
                } else {
                    int c0 = weightOne / 2, c1 = weightOne / 2, c2 = weightOne / 2,
                        c3 = weightOne / 2;
                    for (int k = 0; k < cn; ++k, s += 4) {
                        const int w = wx[k];
                        c0 += s[0] * w;
                        c1 += s[1] * w;
                        c2 += s[2] * w;
                        c3 += s[3] * w;
                    }
                    o[0] = uchar(c0 >> weightBits);
                    o[1] = uchar(c1 >> weightBits);
                    o[2] = uchar(c2 >> weightBits);
                    o[3] = uchar(c3 >> weightBits);
                    o += 4;
                }
            }
        }
    };

    // Rows are independent: a large picture takes a second core for half of them.
    const int rowsTotal = region.height();
    if (src.randomAccess() && qint64(rowsTotal) * region.width() >= 256 * 1024 &&
        QThread::idealThreadCount() > 1) {
        std::thread helper(runRows, rowsTotal / 2, rowsTotal);
        runRows(0, rowsTotal / 2);
        helper.join();
    } else {
        runRows(0, rowsTotal);
    }
    return out;
}

/// Copies `src` (RGB888, or 32-bit RGB/ARGB) turned by `turn` into `rect` of the RGB888 image
/// `dst`. A premultiplied source is laid over what `dst` holds there (the fill colour).
void blit(const QImage &src, const Dihedral &turn, QImage &dst, QRect rect)
{
    Q_ASSERT(turn.map(src.size()) == rect.size());
    const Dihedral back = turn.inverse();
    const int sw = src.width(), sh = src.height();
    const bool rgb888 = src.format() == QImage::Format_RGB888;
    const bool premultiplied = src.format() == QImage::Format_ARGB32_Premultiplied;
    const int bpp = rgb888 ? 3 : 4;
    const qsizetype stride = src.bytesPerLine();
    // Per output pixel to the right, the source moves by (a, c) of the inverse map.
    const qsizetype step = qsizetype(back.a) * bpp + qsizetype(back.c) * stride;
    const uchar *bits = src.constBits();
    // In tiles, so that a turned copy reads a few hundred source rows at a time, not thousands.
    constexpr int tile = 64;
    for (int ty = 0; ty < rect.height(); ty += tile) {
        for (int tx = 0; tx < rect.width(); tx += tile) {
            const int tw = std::min(tile, rect.width() - tx);
            for (int ly = ty; ly < std::min(ty + tile, rect.height()); ++ly) {
                const int X = 2 * tx + 1 - rect.width(), Y = 2 * ly + 1 - rect.height();
                const int sx = (back.a * X + back.b * Y + sw - 1) / 2;
                const int sy = (back.c * X + back.d * Y + sh - 1) / 2;
                const uchar *s = bits + qsizetype(sy) * stride + qsizetype(sx) * bpp;
                uchar *o = dst.scanLine(rect.top() + ly) + qsizetype(rect.left() + tx) * 3;
                if (rgb888) {
                    for (int lx = 0; lx < tw; ++lx, s += step, o += 3) {
                        o[0] = s[0];
                        o[1] = s[1];
                        o[2] = s[2];
                    }
                } else if (!premultiplied) {
                    for (int lx = 0; lx < tw; ++lx, s += step, o += 3) {
                        const QRgb p = *reinterpret_cast<const QRgb *>(s);
                        o[0] = uchar(qRed(p));
                        o[1] = uchar(qGreen(p));
                        o[2] = uchar(qBlue(p));
                    }
                } else {
                    for (int lx = 0; lx < tw; ++lx, s += step, o += 3) {
                        const QRgb p = *reinterpret_cast<const QRgb *>(s);
                        const int rest = 255 - qAlpha(p);
                        o[0] = clampToByte(qRed(p) + (o[0] * rest + 127) / 255);
                        o[1] = clampToByte(qGreen(p) + (o[1] * rest + 127) / 255);
                        o[2] = clampToByte(qBlue(p) + (o[2] * rest + 127) / 255);
                    }
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// PNG without the picture-sized buffer: libpng decodes rows on a thread of its own into a small
// ring while the resampler reads them, so the decode and the resampling overlap and no
// 60-megapixel buffer is ever touched. Interlaced PNGs (and any build without libpng) go through
// Qt's reader.

#ifdef QUILLORA_HAVE_LIBPNG
class PngRowStream
{
public:
    /// Null when the bytes are not a PNG this path takes.
    static std::shared_ptr<PngRowStream> open(const QByteArray &bytes, bool composite)
    {
        auto stream = std::shared_ptr<PngRowStream>(new PngRowStream(bytes));
        if (!stream->readHeader(composite))
            return {};
        return stream;
    }

    ~PngRowStream()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
        png_destroy_read_struct(&m_png, &m_info, nullptr);
    }
    Q_DISABLE_COPY_MOVE(PngRowStream)

    int width() const { return m_width; }
    int height() const { return m_height; }
    QImage::Format format() const { return m_format; }
    int bytesPerPixel() const { return m_bpp; }

    const uchar *row(int y, int lowest)
    {
        std::unique_lock lock(m_mutex);
        if (!m_thread.joinable()) // started on first use, with a ring deep enough for any window
            start();
        if (lowest > m_lowest) {
            m_lowest = lowest;
            m_wake.notify_all();
        }
        m_wake.wait(lock, [&] { return m_produced > y || m_failed; });
        if (m_failed)
            throw UserError(unableToProcess);
        return m_ring.data() + size_t(y % m_ringRows) * m_rowBytes;
    }

    /// At least this many rows must fit in the ring: the widest vertical window.
    void reserveRows(int rows) { m_ringRows = std::max(m_ringRows, rows + 16); }

private:
    explicit PngRowStream(const QByteArray &bytes)
        : m_bytes(bytes)
    {}

    static void readData(png_structp png, png_bytep out, png_size_t length)
    {
        auto *self = static_cast<PngRowStream *>(png_get_io_ptr(png));
        if (self->m_offset + qsizetype(length) > self->m_bytes.size())
            png_error(png, "truncated");
        std::memcpy(out, self->m_bytes.constData() + self->m_offset, length);
        self->m_offset += qsizetype(length);
    }

    static void quietWarning(png_structp, png_const_charp) {}
    [[noreturn]] static void quietError(png_structp png, png_const_charp message)
    {
        qCDebug(lcImage) << "PNG:" << message;
        png_longjmp(png, 1);
    }

    bool readHeader(bool composite)
    {
        if (QSysInfo::ByteOrder != QSysInfo::LittleEndian || m_bytes.size() < 8 ||
            png_sig_cmp(reinterpret_cast<png_const_bytep>(m_bytes.constData()), 0, 8) != 0)
            return false;
        m_png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, quietError, quietWarning);
        if (!m_png)
            return false;
        m_info = png_create_info_struct(m_png);
        if (!m_info)
            return false;
        if (setjmp(png_jmpbuf(m_png)))
            return false;
        png_set_read_fn(m_png, this, readData);
#ifdef PNG_IGNORE_ADLER32
        // Every chunk carries a CRC already; the zlib checksum on top only costs time.
        png_set_option(m_png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
        png_read_info(m_png, m_info);
        if (png_get_interlace_type(m_png, m_info) != PNG_INTERLACE_NONE)
            return false;
        m_width = int(png_get_image_width(m_png, m_info));
        m_height = int(png_get_image_height(m_png, m_info));
        if (m_width < 1 || m_height < 1)
            return false;
        const int colorType = png_get_color_type(m_png, m_info);
        const bool alpha =
            (colorType & PNG_COLOR_MASK_ALPHA) || png_get_valid(m_png, m_info, PNG_INFO_tRNS);
        png_set_expand(m_png); // palette and low bit depths to 8 bits, tRNS to alpha
        png_set_strip_16(m_png);
        if (!(colorType & PNG_COLOR_MASK_COLOR))
            png_set_gray_to_rgb(m_png);
        m_premultiply = composite && alpha;
        if (m_premultiply) {
            png_set_bgr(m_png); // B, G, R, A in memory: a QRgb on this byte order
            m_format = QImage::Format_ARGB32_Premultiplied;
            m_bpp = 4;
        } else {
            if (alpha)
                png_set_strip_alpha(m_png);
            m_format = QImage::Format_RGB888;
            m_bpp = 3;
        }
        png_read_update_info(m_png, m_info);
        if (png_get_rowbytes(m_png, m_info) != size_t(m_width) * size_t(m_bpp))
            return false;
        m_rowBytes = size_t(m_width) * size_t(m_bpp);
        // The same ceiling Qt's reader puts on a decoded picture.
        const qint64 limit = qint64(QImageReader::allocationLimit()) * 1024 * 1024;
        return limit <= 0 || qint64(m_rowBytes) * m_height <= limit;
    }

    void start()
    {
        m_ring.resize(size_t(m_ringRows) * m_rowBytes);
        m_thread = std::thread([this] { produce(); });
    }

    void produce()
    {
        if (setjmp(png_jmpbuf(m_png))) {
            const std::lock_guard lock(m_mutex);
            m_failed = true;
            m_wake.notify_all();
            return;
        }
        for (int r = 0; r < m_height; ++r) {
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [&] { return r - m_lowest < m_ringRows || m_stop; });
                if (m_stop)
                    return;
            }
            auto *out = m_ring.data() + size_t(r % m_ringRows) * m_rowBytes;
            png_read_row(m_png, out, nullptr);
            if (m_premultiply) {
                auto *line = reinterpret_cast<QRgb *>(out);
                for (int x = 0; x < m_width; ++x) {
                    if (qAlpha(line[x]) != 255)
                        line[x] = qPremultiply(line[x]);
                }
            }
            {
                const std::lock_guard lock(m_mutex);
                m_produced = r + 1;
            }
            m_wake.notify_all();
        }
    }

    QByteArray m_bytes;
    qsizetype m_offset = 0;
    png_structp m_png = nullptr;
    png_infop m_info = nullptr;
    int m_width = 0, m_height = 0, m_bpp = 3;
    QImage::Format m_format = QImage::Format_RGB888;
    bool m_premultiply = false;
    size_t m_rowBytes = 0;
    int m_ringRows = 64;
    std::vector<uchar> m_ring;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    int m_produced = 0;
    int m_lowest = 0;
    bool m_failed = false;
    bool m_stop = false;
};
#else
class PngRowStream
{
public:
    static std::shared_ptr<PngRowStream> open(const QByteArray &, bool) { return {}; }
    int width() const { return 0; }
    int height() const { return 0; }
    QImage::Format format() const { return QImage::Format_Invalid; }
    int bytesPerPixel() const { return 0; }
    const uchar *row(int, int) { return nullptr; }
    void reserveRows(int) {}
};
#endif

PixelSource::PixelSource(std::shared_ptr<PngRowStream> stream)
    : m_stream(std::move(stream))
{}

int PixelSource::width() const
{
    return m_stream ? m_stream->width() : m_image.width();
}

int PixelSource::height() const
{
    return m_stream ? m_stream->height() : m_image.height();
}

QImage::Format PixelSource::format() const
{
    return m_stream ? m_stream->format() : m_image.format();
}

int PixelSource::bytesPerPixel() const
{
    return m_stream ? m_stream->bytesPerPixel() : m_image.depth() / 8;
}

void PixelSource::reserveRows(int rows) const
{
    if (m_stream)
        m_stream->reserveRows(rows);
}

const uchar *PixelSource::row(int y, int lowest) const
{
    if (m_stream)
        return m_stream->row(y, lowest);
    return m_image.constBits() + qsizetype(y) * m_image.bytesPerLine();
}

// ---------------------------------------------------------------------------------------------
// The picture as decoded: its pixels as stored in the file (possibly shrunk on load) and the turn
// that makes it appear the way the layout wants it.

struct Picture
{
    PixelSource stored;   ///< RGB888 or 32-bit pixels in the file's orientation
    QSize storedFullSize; ///< the file's own pixel size before any shrink on load
    Dihedral turn;        ///< stored orientation → the orientation being laid out

    /// The size of the decoded picture as it appears (the w × h of the layout rules).
    QSize size() const { return turn.map(storedFullSize); }
    /// The picture turned a quarter turn clockwise, without touching a pixel.
    Picture turnedClockwise() const
    {
        return {stored, storedFullSize, turn.then(Dihedral::quarterTurn())};
    }
};

/// Half away from zero, as the layout rules round.
int roundHalfAway(double v)
{
    return int(std::lround(v));
}

/// The layout of a picture of `size` on tW × tH: the size it is resized to and the rectangle of
/// the resized picture that is kept (cover) or where it is placed (contain).
struct Fit
{
    QSize resized;
    QRect rect;
};

Fit coverFit(QSize size, int tW, int tH)
{
    const double aspect = double(size.width()) / double(size.height());
    const double targetAspect = double(tW) / double(tH);
    QSize resized = aspect > targetAspect ? QSize(roundHalfAway(tH * aspect), tH)
                                          : QSize(tW, roundHalfAway(tW / aspect));
    return {resized, QRect((resized.width() - tW) / 2, (resized.height() - tH) / 2, tW, tH)};
}

Fit containFit(QSize size, int tW, int tH)
{
    const double aspect = double(size.width()) / double(size.height());
    const double targetAspect = double(tW) / double(tH);
    QSize resized = aspect > targetAspect ? QSize(tW, roundHalfAway(tW / aspect))
                                          : QSize(roundHalfAway(tH * aspect), tH);
    return {resized, QRect((tW - resized.width()) / 2, (tH - resized.height()) / 2, resized.width(),
                           resized.height())};
}

void checkResizable(QSize resized)
{
    // The layout rules give a zero size for a picture far thinner than the panel; there is no
    // picture to draw then.
    if (resized.width() < 1 || resized.height() < 1)
        throw Error(
            u"Cannot resize the image to %1 × %2"_s.arg(resized.width()).arg(resized.height()));
}

/// Cover: the picture resized so that it covers tW × tH, and the centred tW × tH of it.
QImage processCover(const Picture &picture, int tW, int tH)
{
    const Fit fit = coverFit(picture.size(), tW, tH);
    checkResizable(fit.resized);
    const Dihedral back = picture.turn.inverse();
    const QSize storedResized = back.map(fit.resized);
    const QRect storedRect = back.map(fit.rect, fit.resized);
    QElapsedTimer clock;
    clock.start();
    const QImage part = resampleRegion(picture.stored, storedResized, storedRect);
    qCDebug(lcImage) << "resampled in" << clock.restart() << "ms";
    QImage out = allocateImage(QSize(tW, tH), QImage::Format_RGB888);
    if (out.isNull())
        throw std::bad_alloc();
    blit(part, picture.turn, out, QRect(0, 0, tW, tH));
    return out;
}

/// Contain: the picture resized to fit tW × tH, centred on a tW × tH image of `fill`.
QImage processContain(const Picture &picture, int tW, int tH, QColor fill)
{
    const Fit fit = containFit(picture.size(), tW, tH);
    checkResizable(fit.resized);
    const Dihedral back = picture.turn.inverse();
    const QSize storedResized = back.map(fit.resized);
    const QImage part =
        resampleRegion(picture.stored, storedResized, QRect(QPoint(0, 0), storedResized));
    QImage out = allocateImage(QSize(tW, tH), QImage::Format_RGB888);
    if (out.isNull())
        throw std::bad_alloc();
    out.fill(fill);
    blit(part, picture.turn, out, fit.rect);
    return out;
}

/// An exact quarter turn clockwise of an RGB888 image.
QImage turnClockwise(const QImage &image)
{
    QImage out = allocateImage(image.size().transposed(), QImage::Format_RGB888);
    if (out.isNull())
        throw std::bad_alloc();
    blit(image, Dihedral::quarterTurn(), out, out.rect());
    return out;
}

// ---------------------------------------------------------------------------------------------
// JPEG through TurboJPEG: baseline, 4:4:4, the IJG quality scaling, accurate DCT.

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

/// Decodes our own quality-100 JPEG and encodes it again at quality 85.
QByteArray reencode(const QByteArray &jpeg, QImage &scratch)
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
    return encodeJpeg(scratch.constBits(), w, int(scratch.bytesPerLine()), h, 85);
}

/// Decodes a JPEG in the DCT domain at 1 / `denominator` of its size. Returns a null image when
/// TurboJPEG cannot (CMYK, damaged data…), so that the caller falls back to Qt's reader.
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

/// The pixel size of a JPEG TurboJPEG can decode, from its header; none for anything else.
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

/// The EXIF orientation tag (1…8) of a JPEG, 1 when it has none or it cannot be read.
int exifOrientation(const QByteArray &jpeg)
{
    const auto *p = reinterpret_cast<const uchar *>(jpeg.constData());
    const qsizetype n = jpeg.size();
    qsizetype pos = 2;
    while (pos + 4 <= n && p[pos] == 0xFF) {
        const uchar marker = p[pos + 1];
        if (marker == 0xDA || marker == 0xD9) // the picture data: no metadata after it
            return 1;
        const qsizetype length = (p[pos + 2] << 8) | p[pos + 3];
        if (length < 2 || pos + 2 + length > n)
            return 1;
        const uchar *body = p + pos + 4;
        const qsizetype size = length - 2;
        if (marker == 0xE1 && size >= 14 && std::memcmp(body, "Exif\0\0", 6) == 0) {
            const uchar *tiff = body + 6;
            const qsizetype tiffSize = size - 6;
            const bool little = tiff[0] == 'I' && tiff[1] == 'I';
            if (!little && !(tiff[0] == 'M' && tiff[1] == 'M'))
                return 1;
            auto u16 = [&](qsizetype at) -> quint32 {
                return little ? quint32(tiff[at] | (tiff[at + 1] << 8))
                              : quint32((tiff[at] << 8) | tiff[at + 1]);
            };
            auto u32 = [&](qsizetype at) -> quint32 {
                return little ? (u16(at) | (u16(at + 2) << 16)) : ((u16(at) << 16) | u16(at + 2));
            };
            const quint32 ifd = u32(4);
            if (ifd + 2 > quint64(tiffSize))
                return 1;
            const quint32 entries = u16(ifd);
            for (quint32 i = 0; i < entries; ++i) {
                const quint64 entry = quint64(ifd) + 2 + 12 * quint64(i);
                if (entry + 12 > quint64(tiffSize))
                    return 1;
                if (u16(qsizetype(entry)) == 0x0112 && u16(qsizetype(entry) + 2) == 3) {
                    const quint32 value = u16(qsizetype(entry) + 8);
                    return value >= 1 && value <= 8 ? int(value) : 1;
                }
            }
            return 1;
        }
        pos += 2 + length;
    }
    return 1;
}

/// The turn that makes a picture with EXIF orientation `o` upright (as Qt's reader reads it).
Dihedral fromExifOrientation(int o)
{
    using T = QImageIOHandler::Transformation;
    static constexpr T byTag[] = {T::TransformationNone,     T::TransformationNone,
                                  T::TransformationMirror,   T::TransformationRotate180,
                                  T::TransformationFlip,     T::TransformationFlipAndRotate90,
                                  T::TransformationRotate90, T::TransformationMirrorAndRotate90,
                                  T::TransformationRotate270};
    return fromExif(byTag[std::clamp(o, 1, 8)]);
}

/// The largest DCT-domain reduction (1/2, 1/4 or 1/8) after which a picture of `stored` pixels
/// still covers `needed` pixels on both axes; 1 when none does.
int shrinkDenominator(QSize stored, QSize needed)
{
    int denominator = 1;
    for (int d = 2; d <= 8; d *= 2) {
        if (stored.width() / d >= needed.width() && stored.height() / d >= needed.height())
            denominator = d;
    }
    return denominator;
}

/// The pixel formats the resampler and blit take: RGB888, RGB32, ARGB32 and, where alpha is
/// composited, ARGB32_Premultiplied.
void normalizeFormat(QImage &image, bool composite)
{
    const QImage::Format f = image.format();
    if (image.hasAlphaChannel()) {
        const QImage::Format want =
            composite ? QImage::Format_ARGB32_Premultiplied : QImage::Format_ARGB32;
        if (f == QImage::Format_ARGB32 && want == QImage::Format_ARGB32_Premultiplied) {
            // In place: convertTo() copies an image whose memory it does not own.
            for (int y = 0; y < image.height(); ++y) {
                auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
                for (int x = 0; x < image.width(); ++x) {
                    if (qAlpha(line[x]) != 255)
                        line[x] = qPremultiply(line[x]);
                }
            }
            image.reinterpretAsFormat(want);
        } else if (f != want) {
            image.convertTo(want);
        }
    } else if (f != QImage::Format_RGB888 && f != QImage::Format_RGB32) {
        image.convertTo(QImage::Format_RGB32);
    }
}

/// Decodes `bytes` into a Picture turned upright. `neededFor` gives, for the upright size, the
/// upright size the layout resizes the picture to; a JPEG is shrunk on load as far as the result
/// still covers it.
template <typename NeededFor>
Picture decode(const QByteArray &bytes, bool shrinkOnLoad, bool composite, NeededFor neededFor)
{
    // JPEG, the common case, goes straight to TurboJPEG: Qt's reader would only be asked for the
    // size and the orientation, and finding its plugins costs more than reading both here.
    if (const std::optional<QSize> stored = jpegSize(bytes)) {
        const Dihedral upright = fromExifOrientation(exifOrientation(bytes));
        int denominator = 1;
        if (shrinkOnLoad) {
            const QSize needed = neededFor(upright.map(*stored));
            denominator = shrinkDenominator(*stored, upright.inverse().map(needed));
        }
        QImage image = decodeJpegScaled(bytes, *stored, denominator);
        if (!image.isNull())
            return {PixelSource(std::move(image)), *stored, upright};
    }

    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(false); // the turn is folded into the resampling
    if (!reader.canRead())
        throw UserError(unableToProcess);
    const Dihedral upright = fromExif(reader.transformation());

    if (reader.format() == "png") {
        if (auto stream = PngRowStream::open(bytes, composite)) {
            const QSize size(stream->width(), stream->height());
            return {PixelSource(std::move(stream)), size, upright};
        }
    }

    // Qt's readers decode into an image of the right size and format when given one.
    QImage image;
    const QSize size = reader.size();
    if (size.isValid() && reader.imageFormat() != QImage::Format_Invalid)
        image = allocateImage(size, reader.imageFormat());
    if (!reader.read(&image) || image.isNull())
        throw UserError(unableToProcess);
    normalizeFormat(image, composite);
    const QSize decoded = image.size();
    return {PixelSource(std::move(image)), decoded, upright};
}

// ---------------------------------------------------------------------------------------------
// Private temporary files.

/// Creates (or checks) the application's private folder under the temporary directory: a real
/// directory, ours, with no access for anybody else. A folder someone else planted under that
/// name is never used; a fresh random one replaces it.
QString makePrivateFolder()
{
    const QString base = QDir::tempPath();
#ifdef Q_OS_UNIX
    const QString path = base + u"/quillora-"_s + QString::number(::geteuid());
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        qCWarning(lcImage) << "Cannot create" << path << std::strerror(errno);
    struct stat st = {};
    if (::lstat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()) {
        if ((st.st_mode & 077) != 0)
            ::chmod(native.constData(), 0700);
        if (::lstat(native.constData(), &st) == 0 && (st.st_mode & 077) == 0)
            return path;
    }
    qCWarning(lcImage) << path << "is not a private folder of this user; using a new one";
#else
    const QString path = base + u"/quillora"_s;
    if (QDir().mkpath(path)) {
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
#endif
    QTemporaryDir fresh(base + u"/quillora-XXXXXX"_s); // created 0700
    if (!fresh.isValid())
        throw Error(u"Cannot create a temporary folder: "_s + fresh.errorString());
    fresh.setAutoRemove(false);
    return fresh.path();
}

/// Opens `path` for writing only when it does not exist yet, never through a link. Returns false
/// when the name is taken.
bool writeNewFile(const QString &path, const QByteArray &bytes)
{
#ifdef Q_OS_UNIX
    const QByteArray native = QFile::encodeName(path);
    const int fd =
        ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EEXIST)
            return false;
        throw Error(
            u"Cannot write %1: %2"_s.arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    }
    QFile file;
    if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw Error(u"Cannot write %1: %2"_s.arg(path, file.errorString()));
    }
#else
    QFile file(path);
    if (file.exists())
        return false;
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        if (file.exists())
            return false;
        throw Error(u"Cannot write %1: %2"_s.arg(path, file.errorString()));
    }
#endif
    if (file.write(bytes) != bytes.size() || !file.flush())
        throw Error(u"Cannot write %1: %2"_s.arg(path, file.errorString()));
    return true;
}

/// Runs `work` on the global thread pool and hands back its result or rethrows its error here.
template <typename T, typename Work> QCoro::Task<T> runInPool(Work work)
{
    // Temporaries are never created inside a co_await expression here: GCC 12 destroys such
    // temporaries twice. The future is made in a statement of its own.
    struct Outcome
    {
        std::optional<T> value{};
        std::exception_ptr error{};
    };
    QFuture<Outcome> future = QtConcurrent::run([work]() mutable {
        Outcome o;
        try {
            o.value.emplace(work());
        } catch (...) {
            o.error = std::current_exception();
        }
        return o;
    });
    Outcome outcome = co_await future;
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    co_return std::move(*outcome.value);
}

} // namespace

// ---------------------------------------------------------------------------------------------

OptimizeResult ImageProcessor::optimizeImageNow(const QByteArray &bytes, int screenWidth,
                                                int screenHeight, const DisplaySettings &settings,
                                                const OptimizeOptions &options)
{
    if (screenWidth < 1 || screenHeight < 1)
        throw Error(
            u"The frame reported no panel size (%1 × %2)"_s.arg(screenWidth).arg(screenHeight));
    const bool landscape = settings.isLandscape();
    const int tW = landscape ? screenHeight : screenWidth;
    const int tH = landscape ? screenWidth : screenHeight;
    const bool cover = settings.isCover();
    const QColor fill = cover ? QColor() : parseColor(settings.fillColor);

    // Cover turns a picture whose orientation differs from the layout's (a square counts as
    // portrait).
    const auto turnsForCover = [landscape](QSize s) {
        return (s.width() > s.height()) != landscape;
    };
    // The size the layout resizes a picture of upright size s to, upright.
    auto neededFor = [&](QSize s) {
        if (!cover)
            return containFit(s, tW, tH).resized;
        if (turnsForCover(s))
            return coverFit(s.transposed(), tW, tH).resized.transposed();
        return coverFit(s, tW, tH).resized;
    };
    QElapsedTimer clock;
    clock.start();
    Picture picture = decode(bytes, options.shrinkOnLoad, !cover, neededFor);
    qCDebug(lcImage) << "decoded" << picture.storedFullSize << "as"
                     << QSize(picture.stored.width(), picture.stored.height())
                     << picture.stored.format() << "in" << clock.restart() << "ms";

    QImage result;
    if (cover) {
        if (turnsForCover(picture.size()))
            picture = picture.turnedClockwise();
        result = processCover(picture, tW, tH);
    } else {
        result = processContain(picture, tW, tH, fill);
    }
    picture = {}; // the decoded picture is no longer needed
    if (landscape)
        result = turnClockwise(result);
    qCDebug(lcImage) << "laid out in" << clock.restart() << "ms";

    const QByteArray first = encodeJpeg(result.constBits(), result.width(),
                                        int(result.bytesPerLine()), result.height(), 100);
    qCDebug(lcImage) << "encoded at quality 100 in" << clock.restart() << "ms";
    OptimizeResult done{reencode(first, result)};
    qCDebug(lcImage) << "encoded again at quality 85 in" << clock.restart() << "ms";
    return done;
}

QCoro::Task<OptimizeResult> ImageProcessor::optimizeImage(QByteArray bytes, int screenWidth,
                                                          int screenHeight,
                                                          DisplaySettings settings)
{
    auto work = [bytes, screenWidth, screenHeight, settings] {
        return optimizeImageNow(bytes, screenWidth, screenHeight, settings);
    };
    QCoro::Task<OptimizeResult> task = runInPool<OptimizeResult>(work);
    co_return co_await std::move(task);
}

QString ImageProcessor::temporaryFolder()
{
    static std::mutex mutex;
    static QString folder;
    const std::lock_guard lock(mutex);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = makePrivateFolder();
    return folder;
}

QCoro::Task<QString> ImageProcessor::saveOptimizedImage(QByteArray jpeg, DisplaySettings settings,
                                                        int index)
{
    const QString suffix = generateFilenameSuffix(settings);
    auto work = [jpeg, suffix, index] {
        const QString folder = temporaryFolder();
        const qint64 stamp = QDateTime::currentMSecsSinceEpoch() + index;
        // A name can only be taken by an earlier call in the same millisecond: try the next ones.
        for (qint64 n = stamp; n < stamp + 1000; ++n) {
            const QString path = folder + u'/' + QString::number(n) + suffix + u".jpg"_s;
            if (writeNewFile(path, jpeg))
                return path;
        }
        throw Error(u"Cannot find a free file name in "_s + folder);
    };
    QCoro::Task<QString> task = runInPool<QString>(work);
    co_return co_await std::move(task);
}

QString ImageProcessor::generateFilenameSuffix(const DisplaySettings &settings)
{
    const QString o = settings.isLandscape() ? u"L"_s : u"P"_s;
    if (settings.isCover())
        return u"_"_s + o;
    QString color = settings.fillColor;
    const qsizetype hash = color.indexOf(u'#');
    if (hash >= 0)
        color.remove(hash, 1);
    return u"_CONTAIN"_s + color.toUpper() + u"_"_s + o;
}

QColor ImageProcessor::parseColor(QStringView text)
{
    QString digits = text.toString();
    const qsizetype hash = digits.indexOf(u'#');
    if (hash >= 0)
        digits.remove(hash, 1);
    bool ok = false;
    const qlonglong v = digits.toLongLong(&ok, 16);
    if (!ok || digits.isEmpty() || digits.startsWith(u"0x"_s, Qt::CaseInsensitive))
        throw Error(u"FormatException: Invalid radix-16 number: \"%1\""_s.arg(digits));
    return QColor(int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF));
}

} // namespace quillora
