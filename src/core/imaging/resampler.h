#pragma once

#include <QImage>
#include <QRect>
#include <QSize>

#include <functional>
#include <memory>
#include <vector>

namespace quillora::imaging {

// Resampling: a separable triangle ("bilinear") filter. Enlarging, it is the 2 × 2-tap bilinear
// interpolation; reducing, its support grows with the ratio so that every source pixel counts.

/// A picture-sized image of `size` in `format`; null when there is no memory for it. On Linux a
/// large one is mapped with huge pages where the system allows them.
QImage allocateImage(QSize size, QImage::Format format);

/// Brings `image` to one of the formats the resampler and blit() take: RGB888 and RGB32 stay as
/// they are, other opaque formats become RGB32, and an image with alpha becomes
/// ARGB32_Premultiplied when `premultiply` (for compositing) or ARGB32 when not.
void normalizeFormat(QImage &image, bool premultiply);

/// Rows of a picture that become available while they are read: a decoder working on a thread
/// of its own, so that no picture-sized buffer is needed.
class RowStream
{
public:
    RowStream() = default;
    virtual ~RowStream() = default;
    Q_DISABLE_COPY_MOVE(RowStream)

    virtual int width() const = 0;
    virtual int height() const = 0;
    /// RGB888, or ARGB32_Premultiplied (alpha kept).
    virtual QImage::Format format() const = 0;
    virtual int bytesPerPixel() const = 0;
    /// At least `rows` consecutive rows must be readable at once: the widest window of the reader.
    virtual void reserveRows(int rows) = 0;
    /// Row `y`, waiting for it; `lowest` is the lowest row the caller will still read, and the
    /// rows below it may be dropped. Throws UserError when the picture turns out to be damaged.
    virtual const uchar *row(int y, int lowest) = 0;
};

/// Rows of a picture in the file's orientation: a decoded image, or a stream whose rows are
/// decoded while the resampler consumes them.
class PixelSource
{
public:
    PixelSource() = default;
    explicit PixelSource(QImage image)
        : m_image(std::move(image))
    {}
    explicit PixelSource(std::shared_ptr<RowStream> stream)
        : m_stream(std::move(stream))
    {}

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
    /// The whole picture as one image. A stream is read to its end, and can be read only once.
    QImage toImage() const;

private:
    QImage m_image;
    std::shared_ptr<RowStream> m_stream;
};

/// The rectangle `region` of a picture resized to `fullSize`, made a band of rows at a time:
/// bands are independent, so several threads can make them at once, each as soon as the source
/// rows it reads are there. A picture of 3 or 4 bytes a pixel; every byte is filtered as its own
/// channel.
class BandResampler
{
public:
    BandResampler(QSize source, int bytesPerPixel, QSize fullSize, QRect region);
    ~BandResampler();
    Q_DISABLE_COPY_MOVE(BandResampler)

    /// The output's rows (the region's height).
    int rows() const;
    /// The source rows [first, end) that output rows [y0, y1) read.
    int firstSourceRow(int y0) const;
    int endSourceRow(int y1) const;
    /// The most source rows one output row reads.
    int widestWindow() const;
    /// The source columns [first, end) that any output pixel reads.
    int firstSourceColumn() const;
    int endSourceColumn() const;
    /// Output rows [y0, y1) into `out` (row y0 there, `outPitch` bytes a row); `sourceRow(y,
    /// lowest)` gives source row y, and `lowest` is the lowest row the band still reads.
    void run(int y0, int y1, const std::function<const uchar *(int y, int lowest)> &sourceRow,
             uchar *out, qsizetype outPitch) const;

private:
    struct Taps;
    std::unique_ptr<Taps> m_rows, m_cols;
    int m_bpp = 3;
    /// The horizontal taps again, each output pixel padded to the same number of them (zero
    /// weights), so that the inner loop has a fixed length.
    int m_fixedTaps = 0; ///< 0 when some pixel reads too many for it
    std::vector<int> m_fixedFirst;
    std::vector<qint16> m_fixedWeights;
};

/// The rectangle `region` of `src` resized to `fullSize`, in `src`'s pixel format (3 or 4 bytes a
/// pixel; every byte is filtered as its own channel). Works a row at a time: one vertical pass
/// into a line buffer, one horizontal pass out of it, so it needs no picture-sized buffer.
/// Throws std::bad_alloc when there is no memory for the result.
QImage resampleRegion(const PixelSource &src, QSize fullSize, QRect region);

/// `image` resized to `size` with the triangle filter, for any format: the result is RGB888 or
/// RGB32 for an opaque image (as given, else RGB32) and ARGB32_Premultiplied for one with alpha.
/// Null for a null image or an empty size.
QImage resample(const QImage &image, QSize size);

} // namespace quillora::imaging
