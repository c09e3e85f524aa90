/*
 * Copies pixels through quarter turns and mirrors, and builds those maps from image orientation
 * data. An orientation tag is looked up as a Qt transformation, which is then composed step by
 * step into one map. One copy path writes into a rectangle or a band of an existing RGB888 image,
 * the other into a newly allocated image. Both walk the output and use the inverse map to find the
 * source pixel, so every output pixel is written exactly once and no gaps can appear.
 */
#include "dihedral.h"

#include "imaging/resampler.h"

#include <cstring>
#include <new>

namespace quillora::imaging {

namespace {

// Matters for premultiplied pixels whose colour exceeds their alpha: there the blended sum can
// pass 255, and a plain cast would wrap it to a dark value.
inline uchar clampToByte(int v)
{
    return uchar(std::clamp(v, 0, 255));
}

} // namespace

// The order counts, since mirrors and the quarter turn do not commute: mirror then turn gives {0,
// -1, -1, 0}, turn then mirror {0, 1, 1, 0}. Mirror and flip together make a half turn.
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

// Combined values work because Qt defines them as unions of bits: tag 8 yields Rotate270, which
// holds the mirror, flip and quarter-turn bits, so fromExif() composes a half turn and a quarter
// turn.
Dihedral fromExifOrientation(int tag)
{
    using T = QImageIOHandler::Transformation;
    // Indexed by the tag itself; entry 0 only holds the place.
    static constexpr T byTag[] = {T::TransformationNone,     T::TransformationNone,
                                  T::TransformationMirror,   T::TransformationRotate180,
                                  T::TransformationFlip,     T::TransformationFlipAndRotate90,
                                  T::TransformationRotate90, T::TransformationMirrorAndRotate90,
                                  T::TransformationRotate270};
    return fromExif(byTag[std::clamp(tag, 1, 8)]);
}

// The whole rectangle is one band starting at its own top row, hence the pointer to that row.
// Nothing clips `rect` to `dst`, so it must lie inside.
void blit(const QImage &src, const Dihedral &turn, QImage &dst, QRect rect)
{
    blitRows(src, turn, rect, rect.top(), rect.top() + rect.height(), dst.scanLine(rect.top()),
             dst.bytesPerLine());
}

void blitRows(const QImage &src, const Dihedral &turn, QRect rect, int y0, int y1, uchar *dst,
              qsizetype dstPitch)
{
    // The centre arithmetic below relies on this match: it keeps the source coordinates whole and
    // inside the source.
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
    // The rect's own rows [from, to) that fall in the band.
    const int from = std::max(y0, rect.top()) - rect.top();
    // A rect at top 10 with height 20 and a band [16, 24) give rows 6 to 14. If the two do not
    // meet, `to` is not above `from` and nothing is written.
    const int to = std::min(y1, rect.top() + rect.height()) - rect.top();
    // In tiles, so that a turned copy reads a few hundred source rows at a time, not thousands.
    constexpr int tile = 64;
    for (int ty = from; ty < to; ty += tile) {
        for (int tx = 0; tx < rect.width(); tx += tile) {
            const int tw = std::min(tile, rect.width() - tx);
            for (int ly = ty; ly < std::min(ty + tile, to); ++ly) {
                // Doubled centre coordinates of the tile row's first pixel, mapped back to the
                // source. For a 3 × 2 source turned clockwise, output (0, 0) has X = -1, Y = -2
                // and reads source (0, 1), the bottom left; `step` is then -stride, so moving
                // right climbs the source column.
                const int X = 2 * tx + 1 - rect.width(), Y = 2 * ly + 1 - rect.height();
                const int sx = (back.a * X + back.b * Y + sw - 1) / 2;
                const int sy = (back.c * X + back.d * Y + sh - 1) / 2;
                const uchar *s = bits + qsizetype(sy) * stride + qsizetype(sx) * bpp;
                uchar *o = dst + qsizetype(rect.top() + ly - y0) * dstPitch +
                           qsizetype(rect.left() + tx) * 3;
                // Holds for the identity and the vertical flip, where source pixels stay adjacent
                // within a row.
                if (rgb888 && step == 3) {
                    std::memcpy(o, s, size_t(tw) * 3);
                } else if (rgb888) {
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
                        // Source-over with rounding: red 100 at alpha 128 over 255 gives 100 +
                        // (255 · 127 + 127) / 255 = 227. At alpha 255 the old value drops out.
                        o[0] = clampToByte(qRed(p) + (o[0] * rest + 127) / 255);
                        o[1] = clampToByte(qGreen(p) + (o[1] * rest + 127) / 255);
                        o[2] = clampToByte(qBlue(p) + (o[2] * rest + 127) / 255);
                    }
                }
            }
        }
    }
}

QImage turned(const QImage &image, const Dihedral &turn)
{
    if (turn.isIdentity())
        return image;
    // Pixels of three or four bytes are moved whole, whatever their channels mean.
    QImage src = image;
    if (src.depth() != 24 && src.depth() != 32)
        normalizeFormat(src, true);
    const int bpp = src.depth() / 8;
    QImage out = allocateImage(turn.map(src.size()), src.format());
    // Checked before the loops, which write through scanLine() and need real memory.
    if (out.isNull())
        throw std::bad_alloc();
    const Dihedral back = turn.inverse();
    const int sw = src.width(), sh = src.height(), ow = out.width(), oh = out.height();
    const qsizetype stride = src.bytesPerLine();
    // Per output pixel to the right, the source moves by (a, c) of the inverse map.
    const qsizetype step = qsizetype(back.a) * bpp + qsizetype(back.c) * stride;
    const uchar *bits = src.constBits();
    // In tiles, as blit() does: a turned copy then reads a few hundred source rows at a time.
    constexpr int tile = 64;
    for (int ty = 0; ty < oh; ty += tile) {
        for (int tx = 0; tx < ow; tx += tile) {
            const int tw = std::min(tile, ow - tx);
            for (int y = ty; y < std::min(ty + tile, oh); ++y) {
                const int X = 2 * tx + 1 - ow, Y = 2 * y + 1 - oh;
                const int sx = (back.a * X + back.b * Y + sw - 1) / 2;
                const int sy = (back.c * X + back.d * Y + sh - 1) / 2;
                const uchar *s = bits + qsizetype(sy) * stride + qsizetype(sx) * bpp;
                uchar *o = out.scanLine(y) + qsizetype(tx) * bpp;
                if (bpp == 3) {
                    for (int x = 0; x < tw; ++x, s += step, o += 3) {
                        o[0] = s[0];
                        o[1] = s[1];
                        o[2] = s[2];
                    }
                } else {
                    for (int x = 0; x < tw; ++x, s += step, o += 4)
                        std::memcpy(o, s, 4);
                }
            }
        }
    }
    return out;
}

} // namespace quillora::imaging
