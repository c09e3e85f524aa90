#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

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

/// The pixel size of a JPEG this codec decodes, from its header; none for anything else (other
/// formats, CMYK and YCCK JPEGs, a damaged header).
std::optional<QSize> jpegSize(const QByteArray &bytes);

/// Decodes a JPEG of `fullSize` (jpegSize()) as RGB888 at 1 / `denominator` (1, 2, 4 or 8) of its
/// size, shrunk in the DCT domain. Throws UserError("Unable to process this image") when the data
/// ends early or is corrupt (libjpeg would fill the rest with grey), when libjpeg fails, and when
/// the decoded picture would be over Qt's allocation limit; std::bad_alloc without memory.
QImage decodeJpegScaled(const QByteArray &bytes, QSize fullSize, int denominator);

/// The largest DCT-domain reduction (2, 4 or 8) after which a picture of `stored` pixels still
/// covers `needed` pixels on both axes; 1 when none does.
int shrinkDenominator(QSize stored, QSize needed);

} // namespace quillora::imaging
