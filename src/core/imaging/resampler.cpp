/*
 * Resizes pictures with a triangle filter in fixed-point arithmetic, first down the columns and
 * then along the rows. resample() brings the picture to a 3- or 4-byte format and wraps it in a
 * PixelSource, which hides whether rows come from a decoded image or a stream. The BandResampler
 * constructor computes the taps of both axes once; afterwards they are only read, and run() keeps
 * its working buffers local, so threads can share one resampler. On a stream, the widest window
 * has to be reserved before the first row is read.
 */
#include "resampler.h"

#include "utils/huge_buffer.h"

#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

namespace quillora::imaging {

namespace {

// Reducing 5×, 2 × 2 taps would read one pixel in six and alias badly: the support grows with
// the ratio instead.

constexpr int weightBits = 14;
// 16384 still fits a qint16, which a lone tap carrying the whole weight needs. Sums stay far
// inside an int: 255 · 16384 is 4177920.
constexpr int weightOne = 1 << weightBits;

/// For each output pixel along one axis: the first source pixel, the number of taps and the
/// taps' weights (fixed point, summing to weightOne).
struct Taps
{
    // The first three lists have one entry per output pixel, counted from outBegin rather than
    // from the start of the axis.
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
    // Never below 1: when enlarging, the triangle keeps a reach of one source pixel each way and
    // so blends at most two neighbours.
    const double filterScale = std::max(1.0, scale);
    const double support = filterScale;
    std::vector<double> w;
    // Starts at the far end so that the std::min below can only pull it in.
    taps.spanBegin = inSize;
    for (int i = outBegin; i < outBegin + outCount; ++i) {
        const double centre = (i + 0.5) * scale;
        // Source pixel p has its centre at p + 0.5, hence the half added before flooring. Reducing
        // 10 pixels to 5, output pixel 1 is centred at 3 with a support of 2, which gives lo = 1
        // and hi = 5: four taps. At the borders the window is cut off, and dividing by `sum` makes
        // up for the lost weight.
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
        // A pixel exactly one support away weighs nothing. With equal sizes, output pixel 1 looks
        // at source pixels 1 and 2 with weights 1 and 0; trimming leaves one tap, which lets run()
        // copy instead of filter.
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
            // For 10 pixels to 5, output pixel 0 has the weights 0.75, 0.75 and 0.25, which round
            // to 7022, 7022 and 2341. That totals 16385, so the first of the two largest drops to
            // 7021.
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

} // namespace

// Gives the header's forward-declared nested type its body, so the tap tables can stay private to
// this source file.
struct BandResampler::Taps : imaging::Taps
{
    explicit Taps(imaging::Taps &&taps)
        : imaging::Taps(std::move(taps))
    {}
};

QImage allocateImage(QSize size, QImage::Format format)
{
    // Huge pages: first touching tens of thousands of small pages costs more than decoding into
    // them.
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    // Rows are padded to whole 32-bit words, as QImage lays out its own: 5 RGB888 pixels are 15
    // bytes and take a stride of 16.
    const qsizetype stride = ((qsizetype(size.width()) * depth + 31) / 32) * 4;
    const qsizetype bytes = stride * size.height();
    if (size.isValid() && size_t(bytes) >= HugeBuffer::hugePageBytes) {
        HugeBuffer buffer(static_cast<size_t>(bytes));
        if (buffer.isMapped()) {
            uchar *data = buffer.data();
            HugeBuffer::Releaser release = nullptr;
            // From here the mapping belongs to whoever holds the token. The image gets the
            // releaser as its cleanup function and calls it when its last copy goes.
            void *token = buffer.take(&release);
            QImage image(data, size.width(), size.height(), stride, format, release, token);
            if (!image.isNull())
                return image;
            // No image took over the mapping, so it is given back by hand before falling back to
            // QImage's own allocation.
            release(token);
        }
    }
    return QImage(size, format);
}

void normalizeFormat(QImage &image, bool premultiply)
{
    const QImage::Format f = image.format();
    if (image.hasAlphaChannel()) {
        const QImage::Format want =
            premultiply ? QImage::Format_ARGB32_Premultiplied : QImage::Format_ARGB32;
        if (f == QImage::Format_ARGB32 && want == QImage::Format_ARGB32_Premultiplied) {
            // In place: convertTo() copies an image whose memory it does not own.
            for (int y = 0; y < image.height(); ++y) {
                // scanLine() detaches an image that shares its pixels, so other copies, such as
                // the one resample() was given, keep their values.
                auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
                for (int x = 0; x < image.width(); ++x) {
                    // Opaque pixels are the same in both formats. A half-transparent red
                    // 0x80FF0000 becomes 0x80800000.
                    if (qAlpha(line[x]) != 255)
                        line[x] = qPremultiply(line[x]);
                }
            }
            // Only the format label changes here, so it has to come after the loop has rewritten
            // the pixels.
            image.reinterpretAsFormat(want);
        } else if (f != want) {
            image.convertTo(want);
        }
    } else if (f != QImage::Format_RGB888 && f != QImage::Format_RGB32) {
        image.convertTo(QImage::Format_RGB32);
    }
}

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
    // The division suits formats of whole bytes: 24 bits give 3, and RGB32 gives 4 although its
    // fourth byte is unused.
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
    // `lowest` does not matter here, since an image keeps all its rows. constBits() never
    // detaches, so several threads can read at once.
    return m_image.constBits() + qsizetype(y) * m_image.bytesPerLine();
}

QImage PixelSource::toImage() const
{
    if (!m_stream)
        return m_image;
    QImage image = allocateImage(QSize(width(), height()), format());
    if (image.isNull())
        throw std::bad_alloc();
    // Only the pixels are copied: the image's rows may end in padding that the stream's rows need
    // not have.
    const size_t rowBytes = size_t(width()) * size_t(bytesPerPixel());
    for (int y = 0; y < height(); ++y)
        std::memcpy(image.scanLine(y), m_stream->row(y, y), rowBytes);
    return image;
}

BandResampler::BandResampler(QSize source, int bytesPerPixel, QSize fullSize, QRect region)
    : m_rows(std::make_unique<Taps>(
          makeTaps(source.height(), fullSize.height(), region.top(), region.height())))
    , m_cols(std::make_unique<Taps>(
          makeTaps(source.width(), fullSize.width(), region.left(), region.width())))
    , m_bpp(bytesPerPixel)
{
    const Taps &cols = *m_cols;
    // The region needs at least one column; with none, there would be no element to dereference.
    const int widest = *std::max_element(cols.count.cbegin(), cols.count.cend());
    // Four taps cover enlarging and reducing to a half. Reducing by 2.5 already takes five, and
    // m_fixedTaps then stays 0.
    if (widest <= 4) {
        m_fixedTaps = widest;
        m_fixedFirst.resize(cols.first.size());
        m_fixedWeights.assign(cols.first.size() * size_t(widest), 0);
        for (size_t x = 0; x < cols.first.size(); ++x) {
            // Stored as a byte offset, unlike cols.first, which counts pixels.
            m_fixedFirst[x] = cols.first[x] * m_bpp;
            for (int k = 0; k < cols.count[x]; ++k)
                m_fixedWeights[x * size_t(widest) + size_t(k)] =
                    cols.weights[size_t(cols.offset[x] + k)];
        }
    }
}

namespace {

/// The horizontal pass with `Taps` taps a pixel of `Bpp` bytes: `line` holds the row with room
/// for the padding taps after its end.
template <int Bpp, int TapCount>
void horizontalFixed(const uchar *line, const int *first, const qint16 *weights, int width,
                     uchar *out)
{
    // Pixel size and tap count are template constants, so the compiler can unroll the inner loops.
    // The sums start at half of weightOne so that the final shift rounds to nearest instead of
    // down.
    for (int x = 0; x < width; ++x, weights += TapCount, out += Bpp) {
        const uchar *s = line + first[x];
        int c[Bpp];
        for (int b = 0; b < Bpp; ++b)
            c[b] = weightOne / 2;
        for (int k = 0; k < TapCount; ++k) {
            const int w = weights[k];
            for (int b = 0; b < Bpp; ++b)
                c[b] += s[k * Bpp + b] * w;
        }
        for (int b = 0; b < Bpp; ++b)
            out[b] = uchar(c[b] >> weightBits);
    }
}

// Turns the run-time tap count into a template argument. False means nothing was written and the
// caller has to filter the row itself.
template <int Bpp>
bool horizontalFixed(int taps, const uchar *line, const int *first, const qint16 *weights,
                     int width, uchar *out)
{
    switch (taps) {
    case 1:
        horizontalFixed<Bpp, 1>(line, first, weights, width, out);
        return true;
    case 2:
        horizontalFixed<Bpp, 2>(line, first, weights, width, out);
        return true;
    case 3:
        horizontalFixed<Bpp, 3>(line, first, weights, width, out);
        return true;
    case 4:
        horizontalFixed<Bpp, 4>(line, first, weights, width, out);
        return true;
    default:
        return false;
    }
}

} // namespace

BandResampler::~BandResampler() = default;

int BandResampler::rows() const
{
    return int(m_rows->first.size());
}

int BandResampler::firstSourceRow(int y0) const
{
    // y0 counts from the region's top, not from the top of the full-size picture.
    return m_rows->first[size_t(y0)];
}

int BandResampler::endSourceRow(int y1) const
{
    // Windows only move down as the output does.
    const size_t last = size_t(y1 - 1);
    // y1 is exclusive and must be at least 1. Reducing 10 rows to 5, y1 = 2 looks at output row 1,
    // which starts at source row 1 with 4 taps: the end is 5.
    return m_rows->first[last] + m_rows->count[last];
}

int BandResampler::widestWindow() const
{
    return *std::max_element(m_rows->count.cbegin(), m_rows->count.cend());
}

int BandResampler::firstSourceColumn() const
{
    return m_cols->spanBegin;
}

int BandResampler::endSourceColumn() const
{
    return m_cols->spanEnd;
}

void BandResampler::run(int y0, int y1,
                        const std::function<const uchar *(int y, int lowest)> &sourceRow,
                        uchar *out, qsizetype outPitch) const
{
    const Taps &rows = *m_rows;
    const Taps &cols = *m_cols;
    const int bpp = m_bpp;
    const int width = int(cols.first.size());
    const int spanBytes = (cols.spanEnd - cols.spanBegin) * bpp;
    const qsizetype spanOffset = qsizetype(cols.spanBegin) * bpp;
    // Sized for the source columns the region needs, so a narrow region of a wide picture costs
    // little.
    std::vector<int> acc(static_cast<size_t>(spanBytes));
    // Room after the span for the zero-weight taps that pad the last pixels.
    std::vector<uchar> line(static_cast<size_t>(spanBytes + 4 * bpp), 0);
    for (int y = y0; y < y1; ++y) {
        // Vertical pass over the columns that the row needs.
        const int first = rows.first[y], n = rows.count[y];
        const qint16 *wy = rows.weights.data() + rows.offset[y];
        // A lone tap weighs exactly weightOne, so filtering would return each byte unchanged.
        if (n == 1) {
            std::memcpy(line.data(), sourceRow(first, first) + spanOffset, size_t(spanBytes));
        } else {
            int *a = acc.data();
            {
                // The first tap assigns rather than adds, which clears out the previous output
                // row's sums. Passing `first` as the lowest row keeps the whole window available
                // on a stream while letting go of what lies above it.
                const uchar *s = sourceRow(first, first) + spanOffset;
                const int w = wy[0];
                for (int i = 0; i < spanBytes; ++i)
                    a[i] = s[i] * w;
            }
            for (int k = 1; k < n; ++k) {
                const uchar *s = sourceRow(first + k, first) + spanOffset;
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
        uchar *o = out + qsizetype(y - y0) * outPitch;
        // Shifted back so that offsets counted from the source row's start land in the line: with
        // spanBegin 100 and 3 bytes a pixel, byte 300 is the line's first.
        const uchar *l = line.data() - spanOffset;
        if (m_fixedTaps > 0 && (bpp == 3 ? horizontalFixed<3>(m_fixedTaps, l, m_fixedFirst.data(),
                                                              m_fixedWeights.data(), width, o)
                                         : horizontalFixed<4>(m_fixedTaps, l, m_fixedFirst.data(),
                                                              m_fixedWeights.data(), width, o)))
            continue;
        // Reached when some pixel has more than four taps; each pixel then uses its own count.
        for (int x = 0; x < width; ++x) {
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
                int c0 = weightOne / 2, c1 = weightOne / 2, c2 = weightOne / 2, c3 = weightOne / 2;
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
}

QImage resampleRegion(const PixelSource &src, QSize fullSize, QRect region)
{
    QImage out = allocateImage(region.size(), src.format());
    if (out.isNull())
        throw std::bad_alloc();
    const BandResampler resampler(QSize(src.width(), src.height()), src.bytesPerPixel(), fullSize,
                                  region);
    // Has to precede the first row() call: a stream keeping fewer rows than one window spans could
    // not serve the vertical pass.
    src.reserveRows(resampler.widestWindow());
    const auto sourceRow = [&src](int y, int lowest) { return src.row(y, lowest); };
    // Taken once, before a second thread exists, because bits() may detach; the threads then write
    // to separate rows through a plain pointer.
    uchar *bits = out.bits();
    const qsizetype pitch = out.bytesPerLine();
    const auto runRows = [&](int y0, int y1) {
        resampler.run(y0, y1, sourceRow, bits + qsizetype(y0) * pitch, pitch);
    };

    // Rows are independent: a large picture takes a second core for half of them.
    const int rowsTotal = region.height();
    // Streams stay on one thread: a helper starting halfway down would let go of rows the upper
    // half still has to read. The threshold equals 512 × 512 output pixels.
    if (src.randomAccess() && qint64(rowsTotal) * region.width() >= 256 * 1024 &&
        QThread::idealThreadCount() > 1) {
        std::thread helper(runRows, rowsTotal / 2, rowsTotal);
        runRows(0, rowsTotal / 2);
        // The helper uses locals of this function by reference, so it must end before the return.
        helper.join();
    } else {
        runRows(0, rowsTotal);
    }
    return out;
}

QImage resample(const QImage &image, QSize size)
{
    if (image.isNull() || size.isEmpty())
        return {};
    QImage normalized = image;
    // Premultiplied because the filter treats each byte separately: with straight alpha, the
    // hidden colour of transparent pixels would bleed into visible neighbours.
    normalizeFormat(normalized, true);
    // Even without a resize, the caller gets the normalized format, not necessarily that of
    // `image`.
    if (size == normalized.size())
        return normalized;
    const PixelSource source(std::move(normalized));
    return resampleRegion(source, size, QRect(QPoint(0, 0), size));
}

} // namespace quillora::imaging
