/*
 * Pure arithmetic on sizes and transforms, with no state kept between calls. capture() feeds
 * frameAspectRatio() into frameSize() and divides the width from outputSize() by the frame's width
 * to get the pixel ratio, while boxToView() joins orientation() and panZoom(). In a product of
 * QTransforms the left factor acts on a point first, so the order of the factors matters.
 */
#include "editor_geometry.h"

#include <cmath>

namespace quillora::editor_geometry {

double frameAspectRatio(bool landscape, int deviceWidth, int deviceHeight)
{
    if (deviceWidth == 0 || deviceHeight == 0)
        return landscape ? 4.0 / 3.0 : 0.75;
    const double w = deviceWidth;
    const double h = deviceHeight;
    // The order of the device's sides has no effect: 1200 × 1600 and 1600 × 1200 both give 0.75,
    // and the flag alone decides between 0.75 and 1.333.
    const double shortOverLong = w >= h ? h / w : w / h;
    return landscape ? 1.0 / shortOverLong : shortOverLong;
}

QSizeF frameSize(QSizeF view, double ratio, bool landscape)
{
    double w = 0;
    double h = 0;
    if (landscape) {
        w = 0.8 * view.width();
        h = w / ratio;
        // A 1000 × 500 view with ratio 4/3 starts at 800 × 600; 600 is over the limit of 400, so
        // the frame becomes 533.3 × 400.
        if (h > 0.8 * view.height()) {
            h = 0.8 * view.height();
            w = h * ratio;
        }
    } else {
        h = 0.8 * view.height();
        w = h * ratio;
        if (w > 0.8 * view.width()) {
            w = 0.8 * view.width();
            h = w / ratio;
        }
    }
    return {w, h};
}

QSize outputSize(bool landscape, int deviceWidth, int deviceHeight)
{
    const int larger = std::max(deviceWidth, deviceHeight);
    const int smaller = std::min(deviceWidth, deviceHeight);
    return landscape ? QSize(larger, smaller) : QSize(smaller, larger);
}

QRectF layoutRect(QSizeF pictureSize, QSizeF view, QSizeF frame, bool cover)
{
    if (pictureSize.isEmpty() || frame.isEmpty())
        return {};
    const double sx = frame.width() / pictureSize.width();
    const double sy = frame.height() / pictureSize.height();
    // A 400 × 200 picture in a 300 × 300 frame has factors 0.75 and 1.5: cover takes 1.5 (600 ×
    // 300), contain 0.75 (300 × 150).
    const double s = cover ? std::max(sx, sy) : std::min(sx, sy);
    const QSizeF laid = pictureSize * s;
    return {QPointF((view.width() - laid.width()) / 2, (view.height() - laid.height()) / 2), laid};
}

QTransform orientation(const EditOptions &options, QSizeF view)
{
    const QPointF c(view.width() / 2, view.height() / 2);
    // Applied to a point left to right: to the centre, mirrors, the clockwise turn, back.
    QTransform t = QTransform::fromTranslate(-c.x(), -c.y());
    // The mirrors must come before the turn: after a quarter turn the same flip would act on the
    // picture's other axis.
    t *= QTransform::fromScale(options.horizontalFlip ? -1 : 1, options.verticalFlip ? -1 : 1);
    QTransform turn;
    turn.rotate(options.rotation); // positive angles turn clockwise on a screen (y down)
    t *= turn;
    t *= QTransform::fromTranslate(c.x(), c.y());
    return t;
}

QTransform panZoom(const EditOptions &options)
{
    return QTransform(options.scale, 0, 0, options.scale, options.offset.x(), options.offset.y());
}

QTransform boxToView(const EditOptions &options, QSizeF view)
{
    // Pan and zoom come last, so the offset is in view pixels whatever the rotation.
    return orientation(options, view) * panZoom(options);
}

Capture capture(const DisplaySettings &settings, int deviceWidth, int deviceHeight, QSizeF view)
{
    const bool landscape = settings.isLandscape();
    Capture c;
    c.output = outputSize(landscape, deviceWidth, deviceHeight);
    c.frame = frameSize(view, frameAspectRatio(landscape, deviceWidth, deviceHeight), landscape);
    // An empty view gives an empty frame; the ratio is then 0 instead of a division by zero.
    c.pixelRatio = c.frame.width() > 0 ? c.output.width() / c.frame.width() : 0.0;
    // A 1000 × 1000 view and a 1200 × 1600 portrait panel give a 600 × 800 frame, ratio 2 and top
    // left (400, 200).
    c.topLeft = QPoint(int((view.width() - c.frame.width()) / 2 * c.pixelRatio),
                       int((view.height() - c.frame.height()) / 2 * c.pixelRatio));
    return c;
}

double normalizeRotation(double degrees)
{
    // fmod() keeps the sign of its argument: −190 becomes 170, 270 becomes −90, and −180 becomes
    // 180.
    double m = std::fmod(degrees, 360.0);
    if (m < 0)
        m += 360.0;
    return m > 180.0 ? m - 360.0 : m;
}

} // namespace quillora::editor_geometry
