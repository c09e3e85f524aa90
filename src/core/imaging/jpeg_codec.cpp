#include "jpeg_codec.h"

#include "imaging/imaging_log.h"
#include "imaging/resampler.h"
#include "utils/errors.h"
#include "utils/huge_buffer.h"

#include <QImageReader>

// libjpeg's header needs FILE and size_t declared first.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>
// After jpeglib.h: which messages exist depends on its configuration.
#include <jerror.h>

#include <algorithm>
#include <condition_variable>
#include <csetjmp>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace quillora::imaging {

namespace {

// libjpeg reports errors through a callback that must not return: it jumps back to the
// setjmp() of the function that started the work. Every function below that calls setjmp()
// keeps only plain data in its frame, so that the jump skips no destructor; the Qt objects live
// in the caller.

/// The error manager of one compression or decompression.
struct ErrorManager
{
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    /// A warning said the picture data is damaged or missing.
    bool damaged;
};

/// Warnings after which the decoded picture is not the one in the file: its data ends early or
/// is corrupt, and libjpeg fills the rest with grey. Other warnings (stray bytes between
/// segments, an unknown JFIF revision, a bad colour profile) leave the pixels intact.
bool isDamage(int code)
{
    switch (code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
#if JPEG_LIB_VERSION >= 70 || defined(C_ARITH_CODING_SUPPORTED) || defined(D_ARITH_CODING_SUPPORTED)
    case JWRN_ARITH_BAD_CODE:
#endif
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL:
    case JWRN_BOGUS_PROGRESSION:
        return true;
    default:
        return false;
    }
}

void exitWithError(j_common_ptr cinfo)
{
    auto *err = reinterpret_cast<ErrorManager *>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

void emitMessage(j_common_ptr cinfo, int level)
{
    if (level >= 0) // trace messages
        return;
    auto *err = reinterpret_cast<ErrorManager *>(cinfo->err);
    if (!isDamage(cinfo->err->msg_code)) {
        ++cinfo->err->num_warnings;
        return;
    }
    // No use decoding on: the rest of the picture would be grey.
    (*cinfo->err->format_message)(cinfo, err->message);
    err->damaged = true;
    std::longjmp(err->jump, 1);
}

void outputNothing(j_common_ptr)
{}

void initErrors(ErrorManager &err)
{
    jpeg_std_error(&err.pub);
    err.pub.error_exit = exitWithError;
    err.pub.emit_message = emitMessage;
    err.pub.output_message = outputNothing;
    err.message[0] = '\0';
    err.damaged = false;
}

/// What libjpeg may use for its own buffers while it decodes (a progressive picture keeps all
/// its coefficients: about six bytes a pixel for 4:4:4). A picture that needs more is refused
/// rather than decoded through a temporary file.
constexpr long jpegWorkingMemory = 1024L * 1024 * 1024;

// --- Encoding ---------------------------------------------------------------------------------

/// libjpeg's output written into a QByteArray that grows as needed.
struct ByteArrayDestination
{
    jpeg_destination_mgr pub;
    QByteArray *out;
    bool outOfMemory;
};

bool grow(ByteArrayDestination *dest, qsizetype size)
{
    try {
        dest->out->resize(size);
        return true;
    } catch (const std::bad_alloc &) {
        return false;
    }
}

void initDestination(j_compress_ptr cinfo)
{
    auto *dest = reinterpret_cast<ByteArrayDestination *>(cinfo->dest);
    if (!grow(dest, 64 * 1024))
        ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
    dest->pub.next_output_byte = reinterpret_cast<JOCTET *>(dest->out->data());
    dest->pub.free_in_buffer = size_t(dest->out->size());
}

boolean emptyOutputBuffer(j_compress_ptr cinfo)
{
    auto *dest = reinterpret_cast<ByteArrayDestination *>(cinfo->dest);
    const qsizetype used = dest->out->size();
    if (!grow(dest, used * 2))
        ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
    dest->pub.next_output_byte = reinterpret_cast<JOCTET *>(dest->out->data()) + used;
    dest->pub.free_in_buffer = size_t(dest->out->size() - used);
    return TRUE;
}

void termDestination(j_compress_ptr cinfo)
{
    auto *dest = reinterpret_cast<ByteArrayDestination *>(cinfo->dest);
    dest->out->resize(dest->out->size() - qsizetype(dest->pub.free_in_buffer));
}

/// Sets every parameter of a compression of `width` × `height` RGB pixels at `quality`.
void configure(jpeg_compress_struct &cinfo, int width, int height, int quality)
{
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    // What the frame decodes: baseline (sequential, Huffman) with the standard Huffman tables,
    // no restart markers, full-resolution chroma, the example quantisation tables scaled by
    // the IJG formula, the accurate DCT. Everything is set here and nothing read from the
    // environment, which some JPEG wrappers consult for progressive or arithmetic coding.
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_set_colorspace(&cinfo, JCS_YCbCr);
    for (int c = 0; c < cinfo.num_components; ++c) {
        cinfo.comp_info[c].h_samp_factor = 1;
        cinfo.comp_info[c].v_samp_factor = 1;
    }
    cinfo.dct_method = JDCT_ISLOW;
    cinfo.optimize_coding = FALSE;
    cinfo.arith_code = FALSE;
    cinfo.restart_interval = 0;
    cinfo.restart_in_rows = 0;
    cinfo.scan_info = nullptr;
    cinfo.num_scans = 0;
}

/// Compresses into `out`; false with the message in `err` when libjpeg fails.
bool compress(ErrorManager &err, ByteArrayDestination &dest, const uchar *rgb, int width, int pitch,
              int height, int quality)
{
    jpeg_compress_struct cinfo;
    cinfo.err = &err.pub;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    dest.pub.init_destination = initDestination;
    dest.pub.empty_output_buffer = emptyOutputBuffer;
    dest.pub.term_destination = termDestination;
    cinfo.dest = &dest.pub;

    configure(cinfo, width, height, quality);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        auto *row = const_cast<JSAMPROW>(rgb + size_t(cinfo.next_scanline) * size_t(pitch));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

// --- Decoding ---------------------------------------------------------------------------------

struct Header
{
    int width;
    int height;
    J_COLOR_SPACE colorSpace;
};

bool readHeader(ErrorManager &err, const QByteArray &bytes, Header &header)
{
    jpeg_decompress_struct cinfo;
    cinfo.err = &err.pub;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char *>(bytes.constData()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    header.width = int(cinfo.image_width);
    header.height = int(cinfo.image_height);
    header.colorSpace = cinfo.jpeg_color_space;
    jpeg_destroy_decompress(&cinfo);
    return true;
}

/// Decodes `bytes` as RGB at `eighths` / 8 into the rows [firstRow, endRow) of `pixels` (`pitch`
/// bytes a row, which holds exactly the scaled size), reading past the rows above
/// `firstRow`, and tells `progress` after every few rows. False with the message in `err` when
/// libjpeg fails, the data is damaged or `progress` stopped it (`stopped` then says so).
bool decompressRows(ErrorManager &err, const QByteArray &bytes, int eighths, int width, int height,
                    uchar *pixels, qsizetype pitch, const JpegRegion &region,
                    const RowsDecoded *progress, bool *stopped)
{
    jpeg_decompress_struct cinfo;
    cinfo.err = &err.pub;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    cinfo.mem->max_memory_to_use = jpegWorkingMemory;
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char *>(bytes.constData()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_RGB;
    cinfo.scale_num = unsigned(eighths);
    cinfo.scale_denom = 8;
    cinfo.dct_method = JDCT_ISLOW;
    jpeg_calc_output_dimensions(&cinfo);
    if (int(cinfo.output_width) != width || int(cinfo.output_height) != height ||
        cinfo.output_components != 3) {
        std::snprintf(err.message, sizeof err.message, "unexpected output size %ux%u",
                      cinfo.output_width, cinfo.output_height);
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_start_decompress(&cinfo);
    // Columns: the library moves the first to the start of its column group.
    JDIMENSION xoffset = JDIMENSION(region.firstColumn);
    JDIMENSION cropped = JDIMENSION(region.endColumn - region.firstColumn);
    if (cropped < JDIMENSION(width))
        jpeg_crop_scanline(&cinfo, &xoffset, &cropped);
    const int firstRow = region.firstRow, endRow = region.endRow;
    if (firstRow > 0 && jpeg_skip_scanlines(&cinfo, JDIMENSION(firstRow)) != JDIMENSION(firstRow)) {
        std::snprintf(err.message, sizeof err.message, "cannot skip to row %d", firstRow);
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    constexpr int batch = 16;
    JSAMPROW rows[batch];
    while (int(cinfo.output_scanline) < endRow) {
        const int y = int(cinfo.output_scanline);
        const int n = std::min(batch, endRow - y);
        for (int i = 0; i < n; ++i)
            rows[i] = pixels + qsizetype(y + i) * pitch + qsizetype(xoffset) * 3;
        jpeg_read_scanlines(&cinfo, rows, JDIMENSION(n));
        if (progress && !(*progress)(int(cinfo.output_scanline))) {
            *stopped = true;
            jpeg_destroy_decompress(&cinfo);
            return false;
        }
    }
    if (region.toTheEnd) {
        if (endRow < height)
            jpeg_skip_scanlines(&cinfo, JDIMENSION(height - endRow));
        jpeg_finish_decompress(&cinfo);
    }
    jpeg_destroy_decompress(&cinfo);
    return true;
}

/// Decodes `bytes` as RGB at `eighths` / 8 into `pixels` (`pitch` bytes a row), which holds
/// exactly the scaled size. False with the message in `err` when libjpeg fails or the data is
/// damaged.
bool decompress(ErrorManager &err, const QByteArray &bytes, int eighths, int width, int height,
                uchar *pixels, qsizetype pitch)
{
    JpegRegion whole;
    whole.endRow = height;
    whole.endColumn = width;
    bool stopped = false;
    return decompressRows(err, bytes, eighths, width, height, pixels, pitch, whole, nullptr,
                          &stopped);
}

// --- A JPEG handed from its encoder to its decoder while it is written -------------------------

/// The bytes of one JPEG in chunks, written by one thread and read by another as they come.
/// Nothing is copied: the reader gets each chunk where the writer put it. The chunks are cut
/// from one block of huge pages reserved for the size the JPEG is expected to reach, and taken
/// from the heap past it.
class ChunkStream
{
public:
    static constexpr size_t chunkBytes = 64 * 1024;

    /// `expectedBytes`: how large the JPEG may grow (only the pages written are used).
    explicit ChunkStream(size_t expectedBytes)
        : m_block((expectedBytes + chunkBytes - 1) / chunkBytes * chunkBytes)
    {}

    /// A new chunk of chunkBytes for the writer; null without memory.
    uchar *open() noexcept
    {
        std::unique_ptr<uchar[]> data;
        uchar *at = nullptr;
        if (m_blockUsed + chunkBytes <= m_block.size()) {
            at = m_block.data() + m_blockUsed;
            m_blockUsed += chunkBytes;
        } else {
            data.reset(new (std::nothrow) uchar[chunkBytes]);
            if (!data)
                return nullptr;
            at = data.get();
        }
        const std::lock_guard lock(m_mutex);
        try { // called from libjpeg's C code: nothing may be thrown through it
            m_chunks.push_back({std::move(data), at, 0});
        } catch (const std::bad_alloc &) {
            return nullptr;
        }
        return at;
    }
    /// The chunk last opened holds `used` bytes and can be read.
    void commit(size_t used)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_chunks.back().size = used;
            ++m_committed;
        }
        m_changed.notify_all();
    }
    /// No more chunks: the JPEG is whole, or its writer failed (the reader then finds it cut
    /// short).
    void close()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_closed = true;
        }
        m_changed.notify_all();
    }
    /// Chunk `index`, waiting for it; false once there is none (the end, or a failed writer).
    bool read(size_t index, const uchar **data, size_t *size)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_committed > index || m_closed; });
        if (m_committed <= index)
            return false;
        *data = m_chunks[index].at;
        *size = m_chunks[index].size;
        return true;
    }

private:
    struct Chunk
    {
        std::unique_ptr<uchar[]> data; ///< a chunk from the heap
        uchar *at;
        size_t size;
    };
    HugeBuffer m_block;
    size_t m_blockUsed = 0; ///< the writer's alone
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Chunk> m_chunks;
    size_t m_committed = 0;
    bool m_closed = false;
};

struct StreamDestination
{
    jpeg_destination_mgr pub;
    ChunkStream *stream;
};

void streamInitDestination(j_compress_ptr cinfo)
{
    auto *dest = reinterpret_cast<StreamDestination *>(cinfo->dest);
    uchar *chunk = dest->stream->open();
    if (!chunk)
        ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
    dest->pub.next_output_byte = chunk;
    dest->pub.free_in_buffer = ChunkStream::chunkBytes;
}

boolean streamEmptyOutputBuffer(j_compress_ptr cinfo)
{
    auto *dest = reinterpret_cast<StreamDestination *>(cinfo->dest);
    dest->stream->commit(ChunkStream::chunkBytes);
    uchar *chunk = dest->stream->open();
    if (!chunk)
        ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
    dest->pub.next_output_byte = chunk;
    dest->pub.free_in_buffer = ChunkStream::chunkBytes;
    return TRUE;
}

void streamTermDestination(j_compress_ptr cinfo)
{
    auto *dest = reinterpret_cast<StreamDestination *>(cinfo->dest);
    dest->stream->commit(ChunkStream::chunkBytes - dest->pub.free_in_buffer);
}

struct StreamSource
{
    jpeg_source_mgr pub;
    ChunkStream *stream;
    size_t next;
};

JOCTET endOfImage[2] = {0xFF, JPEG_EOI};

void streamInitSource(j_decompress_ptr)
{}

boolean streamFillInputBuffer(j_decompress_ptr cinfo)
{
    auto *src = reinterpret_cast<StreamSource *>(cinfo->src);
    const uchar *data = nullptr;
    size_t size = 0;
    // Empty chunks (a writer that stopped on a chunk boundary) are passed over.
    while (src->stream->read(src->next, &data, &size)) {
        ++src->next;
        if (size > 0) {
            src->pub.next_input_byte = data;
            src->pub.bytes_in_buffer = size;
            return TRUE;
        }
    }
    // The data ended early: the same warning as a file cut short (it counts as damage here).
    WARNMS(cinfo, JWRN_JPEG_EOF);
    src->pub.next_input_byte = endOfImage;
    src->pub.bytes_in_buffer = 2;
    return TRUE;
}

void streamSkipInputData(j_decompress_ptr cinfo, long count)
{
    auto *src = reinterpret_cast<StreamSource *>(cinfo->src);
    while (count > long(src->pub.bytes_in_buffer)) {
        count -= long(src->pub.bytes_in_buffer);
        streamFillInputBuffer(cinfo);
    }
    if (count > 0) {
        src->pub.next_input_byte += count;
        src->pub.bytes_in_buffer -= size_t(count);
    }
}

void streamTermSource(j_decompress_ptr)
{}

/// Rows handed between the steps, this many at a time.
constexpr int bandRows = 16;

/// Compresses the rows `make` gives into `stream`. False with the message in `err` when libjpeg
/// fails, or when `make` gave up (`gaveUp` then says so).
bool compressRows(ErrorManager &err, ChunkStream &stream, int width, int height, int quality,
                  const RowMaker &make, uchar *band, qsizetype pitch, bool *gaveUp)
{
    jpeg_compress_struct cinfo;
    cinfo.err = &err.pub;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    StreamDestination dest{};
    dest.pub.init_destination = streamInitDestination;
    dest.pub.empty_output_buffer = streamEmptyOutputBuffer;
    dest.pub.term_destination = streamTermDestination;
    dest.stream = &stream;
    cinfo.dest = &dest.pub;
    configure(cinfo, width, height, quality);
    jpeg_start_compress(&cinfo, TRUE);
    JSAMPROW rows[bandRows];
    while (int(cinfo.next_scanline) < height) {
        const int y = int(cinfo.next_scanline);
        const int n = std::min(bandRows, height - y);
        if (!make(y, n, band, pitch)) {
            *gaveUp = true;
            jpeg_destroy_compress(&cinfo);
            return false;
        }
        for (int i = 0; i < n; ++i)
            rows[i] = band + qsizetype(i) * pitch;
        jpeg_write_scanlines(&cinfo, rows, JDIMENSION(n));
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

/// Decodes the JPEG in `stream` and compresses its rows again at `quality` into `out`. False
/// with the message in `err` when libjpeg fails or the stream ends early.
bool recompressStream(ErrorManager &err, ChunkStream &stream, int quality,
                      ByteArrayDestination &out, uchar *band, qsizetype pitch, int width,
                      int height)
{
    jpeg_decompress_struct dinfo;
    jpeg_compress_struct cinfo;
    // Both are destroyed on every way out; destroying one that was never created is harmless
    // only once it is zeroed.
    std::memset(static_cast<void *>(&dinfo), 0, sizeof dinfo);
    std::memset(static_cast<void *>(&cinfo), 0, sizeof cinfo);
    dinfo.err = &err.pub;
    cinfo.err = &err.pub;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&dinfo);
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&dinfo);
    jpeg_create_compress(&cinfo);
    StreamSource src{};
    src.pub.init_source = streamInitSource;
    src.pub.fill_input_buffer = streamFillInputBuffer;
    src.pub.skip_input_data = streamSkipInputData;
    src.pub.resync_to_restart = jpeg_resync_to_restart;
    src.pub.term_source = streamTermSource;
    src.stream = &stream;
    src.next = 0;
    dinfo.src = &src.pub;
    jpeg_read_header(&dinfo, TRUE);
    dinfo.out_color_space = JCS_RGB;
    dinfo.dct_method = JDCT_ISLOW;
    jpeg_start_decompress(&dinfo);
    if (int(dinfo.output_width) != width || int(dinfo.output_height) != height ||
        dinfo.output_components != 3) {
        std::snprintf(err.message, sizeof err.message, "unexpected size %ux%u", dinfo.output_width,
                      dinfo.output_height);
        jpeg_destroy_decompress(&dinfo);
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    out.pub.init_destination = initDestination;
    out.pub.empty_output_buffer = emptyOutputBuffer;
    out.pub.term_destination = termDestination;
    cinfo.dest = &out.pub;
    configure(cinfo, width, height, quality);
    jpeg_start_compress(&cinfo, TRUE);
    JSAMPROW rows[bandRows];
    while (dinfo.output_scanline < dinfo.output_height) {
        const int y = int(dinfo.output_scanline);
        const int n = std::min(bandRows, height - y);
        for (int i = 0; i < n; ++i)
            rows[i] = band + qsizetype(i) * pitch;
        int got = 0;
        while (got < n)
            got += int(jpeg_read_scanlines(&dinfo, rows + got, JDIMENSION(n - got)));
        jpeg_write_scanlines(&cinfo, rows, JDIMENSION(n));
    }
    jpeg_finish_decompress(&dinfo);
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_decompress(&dinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

} // namespace

QByteArray encodeJpeg(const uchar *rgb, int width, int pitch, int height, int quality)
{
    QByteArray out;
    ErrorManager err;
    initErrors(err);
    ByteArrayDestination dest{};
    dest.out = &out;
    if (!compress(err, dest, rgb, width, pitch, height, quality))
        throw Error(u"JPEG encoding failed: "_s + QString::fromUtf8(err.message));
    return out;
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
    ErrorManager err;
    initErrors(err);
    Header header{};
    if (!readHeader(err, jpeg, header))
        throw Error(u"JPEG decoding failed: "_s + QString::fromUtf8(err.message));
    const QSize size(header.width, header.height);
    if (scratch.size() != size || scratch.format() != QImage::Format_RGB888)
        scratch = allocateImage(size, QImage::Format_RGB888);
    if (scratch.isNull())
        throw std::bad_alloc();
    initErrors(err);
    if (!decompress(err, jpeg, 8, header.width, header.height, scratch.bits(),
                    scratch.bytesPerLine()))
        throw Error(u"JPEG decoding failed: "_s + QString::fromUtf8(err.message));
    return encodeJpeg(scratch.constBits(), header.width, int(scratch.bytesPerLine()), header.height,
                      quality);
}

QSize jpegScaledSize(QSize full, int eighths)
{
    return {int((qint64(full.width()) * eighths + 7) / 8),
            int((qint64(full.height()) * eighths + 7) / 8)};
}

int shrinkEighths(QSize stored, QSize needed)
{
    if (needed.isEmpty())
        return 8;
    for (int m = 1; m < 8; ++m) {
        const QSize scaled = jpegScaledSize(stored, m);
        if (scaled.width() >= needed.width() && scaled.height() >= needed.height())
            return m;
    }
    return 8;
}

QImage allocateJpegTarget(QSize fullSize, int eighths)
{
    const QSize scaled = jpegScaledSize(fullSize, eighths);
    // The same ceiling Qt's reader puts on a decoded picture.
    const qint64 limit = qint64(QImageReader::allocationLimit()) * 1024 * 1024;
    if (limit > 0 && qint64(scaled.width()) * scaled.height() * 3 > limit) {
        qCDebug(lcImage) << "a JPEG of" << fullSize << "at" << eighths
                         << "/ 8 is over the allocation limit";
        throw UserError(u"Unable to process this image"_s);
    }
    QImage image = allocateImage(scaled, QImage::Format_RGB888);
    if (image.isNull())
        throw std::bad_alloc();
    return image;
}

QImage decodeJpegScaled(const QByteArray &bytes, QSize fullSize, int eighths)
{
    QImage image = allocateJpegTarget(fullSize, eighths);
    const int w = image.width(), h = image.height();
    ErrorManager err;
    initErrors(err);
    if (!decompress(err, bytes, eighths, w, h, image.bits(), image.bytesPerLine())) {
        qCDebug(lcImage) << (err.damaged ? "damaged JPEG:" : "JPEG decoding failed:")
                         << err.message;
        throw UserError(u"Unable to process this image"_s);
    }
    return image;
}

std::optional<QSize> jpegSize(const QByteArray &bytes)
{
    if (bytes.size() < 4 || uchar(bytes[0]) != 0xFF || uchar(bytes[1]) != 0xD8)
        return std::nullopt;
    ErrorManager err;
    initErrors(err);
    Header header{};
    if (!readHeader(err, bytes, header) || header.width < 1 || header.height < 1 ||
        header.colorSpace == JCS_CMYK || header.colorSpace == JCS_YCCK)
        return std::nullopt;
    return QSize(header.width, header.height);
}

QByteArray encodeThenReencode(int width, int height, const RowMaker &make, int firstQuality,
                              int finalQuality)
{
    const qsizetype pitch = qsizetype(width) * 3;
    std::vector<uchar> firstBand, secondBand;
    firstBand.resize(size_t(pitch) * bandRows);
    secondBand.resize(size_t(pitch) * bandRows);
    // A JPEG at quality 100 of a photo takes up to about 3 bytes a pixel.
    ChunkStream stream(size_t(pitch) * size_t(height) + ChunkStream::chunkBytes);

    // The second half: decoded and encoded again as the first encoding's bytes come.
    QByteArray result;
    char secondMessage[JMSG_LENGTH_MAX] = {};
    bool secondFailed = false;
    std::exception_ptr secondError;
    std::thread second([&] {
        try {
            ErrorManager err;
            initErrors(err);
            ByteArrayDestination dest{};
            dest.out = &result;
            if (!recompressStream(err, stream, finalQuality, dest, secondBand.data(), pitch, width,
                                  height)) {
                secondFailed = true;
                std::memcpy(secondMessage, err.message, sizeof secondMessage);
            }
        } catch (...) {
            secondError = std::current_exception();
        }
    });

    ErrorManager err;
    initErrors(err);
    bool gaveUp = false;
    bool ok = false;
    try {
        ok = compressRows(err, stream, width, height, firstQuality, make, firstBand.data(), pitch,
                          &gaveUp);
    } catch (...) {
        stream.close();
        second.join();
        throw;
    }
    stream.close();
    second.join();
    if (gaveUp)
        return {};
    if (!ok)
        throw Error(u"JPEG encoding failed: "_s + QString::fromUtf8(err.message));
    if (secondError)
        std::rethrow_exception(secondError);
    if (secondFailed)
        throw Error(u"JPEG decoding failed: "_s + QString::fromUtf8(secondMessage));
    return result;
}

bool decodeJpegRows(const QByteArray &bytes, QSize fullSize, int eighths, uchar *pixels,
                    qsizetype pitch, const JpegRegion &region, const RowsDecoded &progress)
{
    const QSize scaled = jpegScaledSize(fullSize, eighths);
    Q_ASSERT(region.firstRow >= 0 && region.endRow <= scaled.height());
    Q_ASSERT(region.firstColumn >= 0 && region.firstColumn < region.endColumn &&
             region.endColumn <= scaled.width());
    ErrorManager err;
    initErrors(err);
    bool stopped = false;
    if (decompressRows(err, bytes, eighths, scaled.width(), scaled.height(), pixels, pitch, region,
                       progress ? &progress : nullptr, &stopped))
        return true;
    if (stopped)
        return false;
    qCDebug(lcImage) << (err.damaged ? "damaged JPEG:" : "JPEG decoding failed:") << err.message;
    throw UserError(u"Unable to process this image"_s);
}

bool isSequentialJpeg(const QByteArray &bytes)
{
    // The start-of-frame marker says: 0xC0 baseline, 0xC1 extended sequential (Huffman).
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype pos = 2;
    while (pos + 4 <= n && p[pos] == 0xFF) {
        const uchar marker = p[pos + 1];
        if (marker == 0xFF) { // fill byte
            ++pos;
            continue;
        }
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
            return marker == 0xC0 || marker == 0xC1;
        if (marker == 0xDA || marker == 0xD9)
            return false;
        pos += 2 + ((p[pos + 2] << 8) | p[pos + 3]);
    }
    return false;
}

} // namespace quillora::imaging
