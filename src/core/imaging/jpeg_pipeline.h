#pragma once

#include "imaging/dihedral.h"
#include "imaging/fit_layout.h"

#include <QByteArray>
#include <QColor>
#include <QSize>

namespace quillora::imaging {

/// How the optimizer lays a JPEG out, decided from its header alone.
struct JpegPlan
{
    QSize stored;       ///< the file's pixel size
    Dihedral upright;   ///< stored orientation → upright (EXIF)
    PanelLayout layout; ///< the layout of the upright picture
    QColor fill;        ///< the margins of contain
    int eighths = 8;    ///< the DCT-domain scale it is decoded at (jpegScaledSize())
    /// Let a second decoder take the lower part of the picture (sequential JPEGs only). Worth it
    /// only while a core would otherwise wait.
    bool splitDecode = false;
    /// With splitDecode, also while other threads run (it is left out then otherwise).
    bool splitWhenBusy = false;
};

/// The optimizer's work on a JPEG, in bands of rows that several threads make at once: the
/// picture is decoded at `plan.eighths` / 8 while the rows already there are resampled to the
/// layout, and the panel's rows go to the JPEG encoder (quality 100) and from its bytes to the
/// decoder and the final encoder (quality 85) as they come. When the layout keeps the picture's
/// orientation the encoders start on the first rows while the picture is still being decoded;
/// when it turns it, they start once the last row is resampled. The bytes are those of the
/// same steps one after the other. Throws UserError("Unable to process this image") for a
/// JPEG whose data is damaged, Error when libjpeg fails.
QByteArray optimizeJpeg(const QByteArray &bytes, const JpegPlan &plan);

} // namespace quillora::imaging
