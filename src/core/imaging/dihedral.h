#pragma once

#include <QImage>
#include <QImageIOHandler>
#include <QRect>
#include <QSize>

#include <algorithm>
#include <cstdlib>

namespace quillora::imaging {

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
    bool isIdentity() const { return a == 1 && b == 0 && c == 0 && d == 1; }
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

    friend bool operator==(const Dihedral &, const Dihedral &) = default;
};

/// The turn that makes a picture upright, from the transformation Qt's reader reports for it:
/// mirrors first, then the clockwise quarter turn.
Dihedral fromExif(QImageIOHandler::Transformations t);

/// The turn that makes a picture with EXIF orientation tag `tag` (1…8) upright, as Qt's reader
/// turns it. Tags out of range count as 1 (as stored).
Dihedral fromExifOrientation(int tag);

/// Copies `src` (RGB888, or 32-bit RGB/ARGB) turned by `turn` into `rect` of the RGB888 image
/// `dst`; `rect` must have the turned size. A premultiplied source is laid over what `dst` holds
/// there (the fill colour); the alpha of a straight ARGB32 source is ignored.
void blit(const QImage &src, const Dihedral &turn, QImage &dst, QRect rect);

/// The rows [y0, y1) of blit(): only the part of `rect` in those rows is written, into `dst`,
/// which points at row y0 of an RGB888 image (`dstPitch` bytes a row). Rows of different bands
/// can be written by different threads at once.
void blitRows(const QImage &src, const Dihedral &turn, QRect rect, int y0, int y1, uchar *dst,
              qsizetype dstPitch);

/// `image` turned by `turn`, pixel for pixel and in its own format (alpha kept) when its pixels
/// are 3 or 4 bytes (RGB888, RGB32, ARGB32…); any other format is first brought to RGB32 or, with
/// alpha, ARGB32_Premultiplied.
/// Throws std::bad_alloc when there is no memory for the copy.
QImage turned(const QImage &image, const Dihedral &turn);

} // namespace quillora::imaging
