#pragma once

#include "imaging/dihedral.h"
#include "imaging/resampler.h"

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <functional>
#include <optional>

namespace quillora::imaging {

/// The largest picture taken, in pixels as its file declares them: 2^28 (268 million, 16384 ×
/// 16384). A larger one is refused before any of it is decoded, as a file of a few megabytes can
/// declare a picture whose pixels alone would take gigabytes. Camera photos (200 megapixels at
/// most today) stay well under it.
inline constexpr qint64 maxPicturePixels = qint64(1) << 28;

/// True when a picture of `size` is over maxPicturePixels.
inline bool exceedsPictureLimit(QSize size)
{
    return qint64(size.width()) * qint64(size.height()) > maxPicturePixels;
}

/// A picture as decoded: its pixels as stored in the file (possibly shrunk on load) and the turn
/// that makes it appear the way the layout wants it.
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

/// What the header of a JPEG this codec decodes says: its pixel size and the turn that makes
/// it upright (its EXIF orientation).
struct JpegHeader
{
    QSize stored;
    Dihedral upright;
};

/// The header of `bytes` when they are a JPEG this codec decodes (not CMYK), else none. Throws
/// UserError("Unable to process this image") for a picture over maxPicturePixels.
std::optional<JpegHeader> readJpegHeader(const QByteArray &bytes);

/// Decodes `bytes` (JPEG through libjpeg, PNG streamed through libpng, anything else
/// QImageReader reads) without turning a pixel: `turn` of the result makes it upright, as its
/// EXIF orientation says. With `shrinkOnLoad`, a JPEG is decoded in the DCT domain at the
/// smallest M / 8 (M = 1…8) at which it still covers `neededFor(upright size)`, an upright size,
/// on both axes (shrinkEighths()).
/// With `premultiplyAlpha` a picture with transparency comes as ARGB32_Premultiplied, ready to be
/// laid over a background; without it the colours come as stored (alpha dropped or ignored).
/// Throws UserError("Unable to process this image") for bytes that are not a picture, for a
/// picture over maxPicturePixels, and for a JPEG whose data ends early or is corrupt.
Picture decodeStored(const QByteArray &bytes, bool shrinkOnLoad, bool premultiplyAlpha,
                     const std::function<QSize(QSize)> &neededFor);

/// A picture decoded upright, ready to draw.
struct DecodedPicture
{
    /// RGB888 or RGB32 for an opaque picture, ARGB32_Premultiplied for one with transparency;
    /// possibly shrunk on load (see decodePicture()).
    QImage image;
    /// The upright size of the picture in the file, before any shrink on load.
    QSize fullSize;
};

/// Decodes `bytes` (any format the optimizer takes) upright: the EXIF orientation is applied,
/// mirrors included. A JPEG is decoded shrunk in the DCT domain, at the smallest M / 8 at which
/// it still covers `needed` (an upright size) on both axes; an empty `needed` asks for the full
/// size. Throws UserError("Unable to process this image") for bytes that are not a
/// picture. Safe to call from several threads at once.
DecodedPicture decodePicture(const QByteArray &bytes, QSize needed = {});
/// The same, with the size needed worked out from the picture's upright full size (no
/// function: the full size).
DecodedPicture decodePicture(const QByteArray &bytes, const std::function<QSize(QSize)> &neededFor);

} // namespace quillora::imaging
