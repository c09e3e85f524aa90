#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <functional>
#include <optional>

namespace quillora::imaging {

// JPEG through libjpeg(-turbo), every parameter set here: baseline with the standard Huffman
// tables, 4:4:4, the IJG quality scaling, accurate DCT, whatever the environment holds. Every
// function is safe to call from several threads at once.

/// `height` rows of `width` RGB888 pixels, `pitch` bytes apart, as a baseline 4:4:4 JPEG at the
/// IJG `quality` (1…100). Throws Error when libjpeg fails.
QByteArray encodeJpeg(const uchar *rgb, int width, int pitch, int height, int quality);

/// `image` as a baseline 4:4:4 JPEG at the IJG `quality`. Any format is taken and converted to
/// RGB888; the alpha channel is dropped, not composited over anything, so the caller must give an
/// opaque image (lay a transparent one over its background first). Throws Error for a null image
/// or when libjpeg fails.
QByteArray encodeJpeg(const QImage &image, int quality);

/// Decodes `jpeg` and encodes its pixels again at `quality`, as the frame wants its pictures.
/// `scratch` is the RGB888 decode buffer, reused when it already has the right size. Throws Error
/// when libjpeg fails.
QByteArray reencodeJpeg(const QByteArray &jpeg, int quality, QImage &scratch);

/// Makes rows [y, y + count) of an RGB888 picture into `out`, `pitch` bytes a row. Called from
/// one thread, in order; false when the rows cannot be made, which stops the encoding.
using RowMaker = std::function<bool(int y, int count, uchar *out, qsizetype pitch)>;

/// A `width` × `height` picture whose rows `make` gives, encoded at `firstQuality`, decoded and
/// encoded again at `finalQuality` (baseline 4:4:4 both times): the same bytes as encodeJpeg()
/// followed by reencodeJpeg(), without the first JPEG or the decoded picture ever being whole.
/// The decoding and second encoding run on a thread of their own, on the first encoding's bytes
/// as they come. An empty array when `make` gave up; throws Error when libjpeg fails.
QByteArray encodeThenReencode(int width, int height, const RowMaker &make, int firstQuality,
                              int finalQuality);

/// The pixel size of a JPEG this codec decodes, from its header; none for anything else (other
/// formats, CMYK and YCCK JPEGs, a damaged header).
std::optional<QSize> jpegSize(const QByteArray &bytes);

/// The size libjpeg decodes a picture of `full` pixels to at `eighths` / 8 (1…8) of its size,
/// shrunk in the DCT domain: each side rounded up, as the library rounds it.
QSize jpegScaledSize(QSize full, int eighths);

/// The smallest DCT-domain scale, in eighths (1…8), at which a picture of `stored` pixels still
/// covers `needed` pixels on both axes (jpegScaledSize()); 8, the full size, when no smaller one
/// does or nothing (an empty size) is asked for.
int shrinkEighths(QSize stored, QSize needed);

/// An RGB888 image of jpegScaledSize(`fullSize`, `eighths`) to decode into. Throws
/// UserError("Unable to process this image") when it would be over Qt's allocation limit (the
/// ceiling Qt's reader puts on a decoded picture), std::bad_alloc without memory.
QImage allocateJpegTarget(QSize fullSize, int eighths);

/// Decodes a JPEG of `fullSize` (jpegSize()) as RGB888 at `eighths` / 8 (1…8) of its size,
/// shrunk in the DCT domain (jpegScaledSize()). Throws UserError("Unable to process this image")
/// when the data ends early or is corrupt (libjpeg would fill the rest with grey), when libjpeg
/// fails, and when the decoded picture would be over Qt's allocation limit; std::bad_alloc
/// without memory.
QImage decodeJpegScaled(const QByteArray &bytes, QSize fullSize, int eighths);

/// Told how many rows are decoded so far (counted from row 0) while decodeJpegRows() works;
/// returning false stops it.
using RowsDecoded = std::function<bool(int rows)>;

/// The part of a JPEG decodeJpegRows() decodes, in the scaled picture's pixels.
struct JpegRegion
{
    int firstRow = 0, endRow = 0;
    /// Columns [firstColumn, endColumn); pixels within a few of either side may differ from a
    /// whole decode (the chroma of the picture's edge is filled in there).
    int firstColumn = 0, endColumn = 0;
    /// Read on past the region to the end of the data, so that damage below it is still found.
    /// Off for a decoder of the upper part that another one takes over from.
    bool toTheEnd = true;
};

/// Decodes `region` of a JPEG of `fullSize` at `eighths` / 8 into `pixels` (pixel (x, y) at
/// `pixels` + y · `pitch` + 3 x, RGB888), telling `progress` as the rows come. The rows above
/// the region are read past (their data must be read, but not turned into pixels), and so are
/// those below it (see JpegRegion::toTheEnd). True when done, false when `progress` stopped it;
/// throws UserError("Unable to process this image") as decodeJpegScaled() does.
bool decodeJpegRows(const QByteArray &bytes, QSize fullSize, int eighths, uchar *pixels,
                    qsizetype pitch, const JpegRegion &region, const RowsDecoded &progress);

/// True when the JPEG's data is one sequential scan (baseline or extended): its rows can be
/// decoded from the middle by reading past the ones above.
bool isSequentialJpeg(const QByteArray &bytes);

} // namespace quillora::imaging
