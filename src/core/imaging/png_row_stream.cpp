/*
 * Decodes a PNG row by row on a thread of its own into a ring of rows, so a reader can work
 * through a picture without holding all of it. Opening parses the header and fixes the output
 * format; the first request for a row allocates the ring and starts the thread, so rows must be
 * reserved before that. From then on the reader reports the lowest row it still needs, and the
 * decoder waits rather than overwrite it. Built without libpng, opening yields null.
 */
#include "png_row_stream.h"

#include "imaging/imaging_log.h"
#include "utils/errors.h"

#ifdef QUILLORA_HAVE_LIBPNG
#include <png.h>

#include <algorithm>
#include <condition_variable>
#include <csetjmp>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>
#endif

using namespace Qt::StringLiterals;

namespace quillora::imaging {

#ifdef QUILLORA_HAVE_LIBPNG

namespace {

// Once the thread runs, only it touches the libpng state and the read offset until the destructor
// has joined it. The counters and flags are shared under m_mutex; pixels are written outside the
// lock, which works because the decoder stays out of slots the reader may still use.
class PngRowStream final : public RowStream
{
public:
    /// Null when the bytes are not a PNG this path takes.
    static std::shared_ptr<PngRowStream> open(const QByteArray &bytes, bool keepAlpha)
    {
        auto stream = std::shared_ptr<PngRowStream>(new PngRowStream(bytes));
        if (!stream->readHeader(keepAlpha))
            return {};
        return stream;
    }

    // The order matters: the flag releases a decoder waiting for room in the ring, and the join
    // ensures that libpng's structures are no longer in use when they are destroyed.
    ~PngRowStream() override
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

    int width() const override { return m_width; }
    int height() const override { return m_height; }
    QImage::Format format() const override { return m_format; }
    int bytesPerPixel() const override { return m_bpp; }

    // The pointer holds good until a later call raises `lowest` above y. y must be less than
    // `lowest` plus the ring's rows, or the reader and the decoder would wait for each other. A
    // smaller `lowest` than before is ignored.
    const uchar *row(int y, int lowest) override
    {
        std::unique_lock lock(m_mutex);
        if (!m_thread.joinable()) // started on first use, with a ring deep enough for any window
            start();
        if (lowest > m_lowest) {
            m_lowest = lowest;
            m_wake.notify_all();
        }
        m_wake.wait(lock, [&] { return m_produced > y || m_failed; });
        // A failure further down also ends the reading here, even when row y itself was already
        // decoded.
        if (m_failed)
            throw UserError(u"Unable to process this image"_s);
        return m_ring.data() + size_t(y % m_ringRows) * m_rowBytes;
    }

    /// What the ring of decoded rows takes at most before the reader widens it.
    static constexpr size_t ringBytes = 16 * 1024 * 1024;

    /// At least this many rows must fit in the ring: the widest vertical window.
    void reserveRows(int rows) override { m_ringRows = std::max(m_ringRows, rows + 16); }

private:
    explicit PngRowStream(const QByteArray &bytes)
        : m_bytes(bytes)
    {}

    static void readData(png_structp png, png_bytep out, png_size_t length)
    {
        auto *self = static_cast<PngRowStream *>(png_get_io_ptr(png));
        // png_error() does not return: it goes through quietError() and jumps to the setjmp() last
        // made, so the copy below stays within the bytes.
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

    bool readHeader(bool keepAlpha)
    {
        // Premultiplying reads B, G, R, A bytes as a QRgb, which holds only in little-endian
        // memory.
        if (QSysInfo::ByteOrder != QSysInfo::LittleEndian || m_bytes.size() < 8 ||
            png_sig_cmp(reinterpret_cast<png_const_bytep>(m_bytes.constData()), 0, 8) != 0)
            return false;
        m_png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, quietError, quietWarning);
        if (!m_png)
            return false;
        m_info = png_create_info_struct(m_png);
        if (!m_info)
            return false;
        // A libpng error in the calls below lands here. The structures made so far are freed by
        // the destructor when open() drops the stream.
        if (setjmp(png_jmpbuf(m_png)))
            return false;
        png_set_read_fn(m_png, this, readData);
#ifdef PNG_IGNORE_ADLER32
        // Every chunk carries a CRC already; the zlib checksum on top only costs time.
        png_set_option(m_png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
        png_read_info(m_png, m_info);
        // An interlaced row is complete only after the last pass over the picture, which a ring of
        // a few rows cannot serve.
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
        m_premultiply = keepAlpha && alpha;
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
        // Each slot of the ring is exactly this long, so a row of another length would not fit the
        // layout.
        if (png_get_rowbytes(m_png, m_info) != size_t(m_width) * size_t(m_bpp))
            return false;
        m_rowBytes = size_t(m_width) * size_t(m_bpp);
        // No picture-sized buffer is ever made here, so Qt's allocation limit does not apply;
        // the ring is kept small for very wide pictures (reserveRows() still widens it to what
        // the reader needs).
        m_ringRows = int(std::clamp<size_t>(ringBytes / m_rowBytes, 4, 64));
        return true;
    }

    // Called with m_mutex held, so the new thread gets past its first lock only when row() waits.
    // The ring is not resized afterwards, which keeps the pointers handed out valid.
    void start()
    {
        m_ring.resize(size_t(m_ringRows) * m_rowBytes);
        m_thread = std::thread([this] { produce(); });
    }

    void produce()
    {
        // Replaces the jump target set in readHeader(), whose frame is gone by now. No lock is
        // held during png_read_row(), so the mutex can be taken here.
        if (setjmp(png_jmpbuf(m_png))) {
            const std::lock_guard lock(m_mutex);
            m_failed = true;
            m_wake.notify_all();
            return;
        }
        for (int r = 0; r < m_height; ++r) {
            {
                std::unique_lock lock(m_mutex);
                // With 64 rows and a lowest row of 10, rows up to 73 may be written; row 74 would
                // land in slot 10 and has to wait.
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
                // Raised only after the row is premultiplied, so the reader never sees a
                // half-finished row.
                m_produced = r + 1;
            }
            m_wake.notify_all();
        }
    }

    // Holding the byte array here keeps the data alive for the thread after open() returns.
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
    // Rows [0, m_produced) have been decoded; those below m_lowest may be overwritten.
    int m_produced = 0;
    int m_lowest = 0;
    bool m_failed = false;
    bool m_stop = false;
};

} // namespace

std::shared_ptr<RowStream> openPngRowStream(const QByteArray &bytes, bool keepAlpha)
{
    return PngRowStream::open(bytes, keepAlpha);
}

#else

// The null result sends decodeStored() on to Qt's own reader.
std::shared_ptr<RowStream> openPngRowStream(const QByteArray &, bool)
{
    return {};
}

#endif

} // namespace quillora::imaging
