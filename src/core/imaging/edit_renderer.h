#pragma once

#include "imaging/color_filter.h"
#include "models/display_settings.h"
#include "models/edit_options.h"

#include <QByteArray>
#include <QImage>
#include <QSizeF>

namespace quillora {

/// The panel and the editor's view a picture is rendered for: the panel's sides as the frame
/// reports them, and the size of the editor's view in logical pixels (the frame is 80 % of it).
struct EditTarget
{
    int deviceWidth = 0;
    int deviceHeight = 0;
    QSizeF view{1000, 800};
};

/// Renders what the image editor's frame shows as the picture "Done" returns: exactly the
/// framed area at the panel's pixel size, with the pan and zoom, the turn and mirrors, the
/// colour filter and adjustments and the margin colour, computed from the picture itself (never
/// from the screen). The editor's view, the command-line tool and the send sequence share it.
/// No widgets; safe to call on any thread.
class EditRenderer final
{
public:
    EditRenderer() = delete;

    static constexpr int jpegQuality = 90;

    /// The rendered picture (opaque, the output size of `settings` and `target`). `picture` is
    /// the picture upright, at any size that has the proportions of `pictureSize` (its full
    /// upright size): the geometry is computed on the full size, so a preview decoded smaller
    /// renders the same framing. Throws UserError when the panel's size is unknown.
    static QImage render(const QImage &picture, QSizeF pictureSize, const EditOptions &options,
                         const DisplaySettings &settings, const EditTarget &target);

    /// render() from a picture file's bytes, encoded as JPEG at quality 90. The picture is
    /// decoded only as large as the output needs. Throws UserError("Unable to process this
    /// image") for bytes that are not a picture.
    static QByteArray renderJpeg(const QByteArray &file, const EditOptions &options,
                                 const DisplaySettings &settings, const EditTarget &target);

    /// A picture for the editor to show: decoded upright, at most `longSide` pixels on its
    /// longer side (a JPEG shrinks while it is decoded), with its full upright size. A null
    /// image for bytes that are not a picture.
    struct Preview
    {
        QImage image;
        QSizeF fullSize;
    };
    static Preview decodePreview(const QByteArray &file, int longSide);

    /// How many output pixels one pixel of the full-size picture covers (below 1: the picture
    /// may be decoded smaller without losing anything the output shows).
    static double outputPixelsPerPicturePixel(QSizeF pictureSize, const EditOptions &options,
                                              const DisplaySettings &settings,
                                              const EditTarget &target);

    /// The colour filter of the edits: the selected filter at its strength (100 % when it has
    /// none) with the adjustments folded in.
    static ColorFilter colorFilter(const EditOptions &options);
};

} // namespace quillora
