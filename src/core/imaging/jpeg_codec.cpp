#include "jpeg_codec.h"

#include "imaging/imaging_log.h"
#include "imaging/resampler.h"
#include "utils/errors.h"

#include <QImageReader>

// libjpeg's header needs FILE and size_t declared first.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>
// After jpeglib.h: which messages exist depends on its configuration.
#include <jerror.h>

#include <csetjmp>
#include <new>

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

/// Decodes `bytes` as RGB at 1 / `denominator` into `pixels` (`pitch` bytes a row), which holds
/// exactly the scaled size. False with the message in `err` when libjpeg fails or the data is
/// damaged.
bool decompress(ErrorManager &err, const QByteArray &bytes, int denominator, int width, int height,
                uchar *pixels, qsizetype pitch)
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
    cinfo.scale_num = 1;
    cinfo.scale_denom = unsigned(denominator);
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
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = pixels + qsizetype(cinfo.output_scanline) * pitch;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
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
    if (!decompress(err, jpeg, 1, header.width, header.height, scratch.bits(),
                    scratch.bytesPerLine()))
        throw Error(u"JPEG decoding failed: "_s + QString::fromUtf8(err.message));
    return encodeJpeg(scratch.constBits(), header.width, int(scratch.bytesPerLine()), header.height,
                      quality);
}

QImage decodeJpegScaled(const QByteArray &bytes, QSize fullSize, int denominator)
{
    const int w = (fullSize.width() + denominator - 1) / denominator;
    const int h = (fullSize.height() + denominator - 1) / denominator;
    // The same ceiling Qt's reader puts on a decoded picture.
    const qint64 limit = qint64(QImageReader::allocationLimit()) * 1024 * 1024;
    if (limit > 0 && qint64(w) * h * 3 > limit) {
        qCDebug(lcImage) << "a JPEG of" << fullSize << "at 1 /" << denominator
                         << "is over the allocation limit";
        throw UserError(u"Unable to process this image"_s);
    }
    QImage image = allocateImage(QSize(w, h), QImage::Format_RGB888);
    if (image.isNull())
        throw std::bad_alloc();
    ErrorManager err;
    initErrors(err);
    if (!decompress(err, bytes, denominator, w, h, image.bits(), image.bytesPerLine())) {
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
