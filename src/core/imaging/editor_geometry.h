#pragma once

#include "models/display_settings.h"
#include "models/edit_options.h"

#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QTransform>

namespace quillora::editor_geometry {

// Where the image editor puts a picture, shared by the editor's view and the renderer that
// computes the picture "Done" returns, so that what the frame outline shows is what is sent.
//
// Coordinates: the editor's view ("the box") is view.width × view.height logical pixels with
// its origin at the top left. The frame (the panel's proportions) is centred in it at 80 % of
// its size. The picture is laid out in the frame, turned and mirrored about the box's centre,
// then panned and zoomed by the view: x' = scale·x + dx.

/// Width over height of the frame: the panel's short side over its long side for portrait, the
/// inverse for landscape; 0.75 and 4/3 when the panel's size is unknown.
double frameAspectRatio(bool landscape, int deviceWidth, int deviceHeight);

/// The frame inside a view of `view`: 80 % of its height for portrait (80 % of its width for
/// landscape), narrowed to keep `ratio` where that does not fit.
QSizeF frameSize(QSizeF view, double ratio, bool landscape);

/// The pixel size "Done" renders: the panel's sides, the larger one across for landscape.
QSize outputSize(bool landscape, int deviceWidth, int deviceHeight);

/// Where the picture of `pictureSize` (upright, any unit) lies in the box before it is turned:
/// fitted to the frame (cover: filling it, its overflow cut off; contain: whole) and centred.
QRectF layoutRect(QSizeF pictureSize, QSizeF view, QSizeF frame, bool cover);

/// The turn and mirrors of `options` about the box's centre, in the order the editor applies
/// them: mirrored top-bottom, then left-right, then turned clockwise.
QTransform orientation(const EditOptions &options, QSizeF view);

/// The view's pan and zoom.
QTransform panZoom(const EditOptions &options);

/// Everything above: box coordinates of the laid-out picture to view coordinates.
QTransform boxToView(const EditOptions &options, QSizeF view);

/// How a view of `view` is captured into the output: the scale from logical to output pixels
/// and the output's top left in the scaled view (whole pixels, cut as the capture cuts them).
struct Capture
{
    QSize output;
    QSizeF frame;
    double pixelRatio = 1.0;
    QPoint topLeft;
};
Capture capture(const DisplaySettings &settings, int deviceWidth, int deviceHeight, QSizeF view);

/// A rotation in degrees brought into (−180, 180], as the fine-rotation slider shows it.
double normalizeRotation(double degrees);

} // namespace quillora::editor_geometry
