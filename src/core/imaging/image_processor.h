#pragma once

#include "models/display_settings.h"

#include <QByteArray>
#include <QColor>
#include <QString>

#include <qcoro/qcorotask.h>

namespace quillora {

/// The finished picture for the frame: a baseline 4:4:4 JPEG of exactly the panel's size.
struct OptimizeResult
{
    QByteArray bytes{};
};

/// Knobs of the optimizer for benchmarks and comparisons; the application uses the defaults.
struct OptimizeOptions
{
    /// Decode JPEGs in the DCT domain at the smallest of 1/8, 2/8 … 7/8 of their size that still
    /// covers the resized layout; the result differs from a full decode only by filtering.
    bool shrinkOnLoad = true;
    /// Lay a JPEG out in bands of rows on several threads at once, decoding, resampling and
    /// encoding side by side. Off, the same steps run one after the other on the calling thread:
    /// the reference the banded work matches byte for byte.
    bool bands = true;
    /// With bands, let a second decoder take the lower part of a sequential JPEG when the
    /// layout turns the picture, no other picture is being laid out and no other thread of any
    /// process is running.
    bool splitDecode = true;
    /// With splitDecode, a second decoder however busy the machine is (for tests, which must
    /// reach it whatever else runs).
    bool splitWhenBusy = false;
};

/// Fits a picture to the frame's panel and encodes it as the JPEG the frame shows, and writes such
/// JPEGs to private temporary files named the way the frame stores them.
///
/// Every function is safe to call from several threads at once. The asynchronous ones run their
/// work on the global thread pool, so the caller's event loop never waits for a large photo.
class ImageProcessor final
{
public:
    ImageProcessor() = delete;

    /// Decodes `bytes` (any format QImageReader reads; EXIF orientation honoured), lays the
    /// picture out on a `screenWidth` × `screenHeight` panel as `settings` say and encodes it.
    /// Throws UserError("Unable to process this image") for bytes that are not a picture.
    static QCoro::Task<OptimizeResult> optimizeImage(QByteArray bytes, int screenWidth,
                                                     int screenHeight, DisplaySettings settings);

    /// optimizeImage() on the calling thread, for worker threads, tools and benchmarks.
    static OptimizeResult optimizeImageNow(const QByteArray &bytes, int screenWidth,
                                           int screenHeight, const DisplaySettings &settings,
                                           const OptimizeOptions &options = {});

    /// Writes `jpeg` to a new file "{milliseconds + index}{suffix}.jpg" in the application's
    /// private temporary folder and returns its absolute path. The file name is what the frame
    /// stores the picture under; a name already taken moves on to the next millisecond.
    static QCoro::Task<QString> saveOptimizedImage(QByteArray jpeg, DisplaySettings settings,
                                                   int index = 0);

    /// "_P" / "_L" for cover, "_CONTAIN{RRGGBB}_P" / "_L" for contain.
    static QString generateFilenameSuffix(const DisplaySettings &settings);

    /// "#RRGGBB" (the first "#" is optional) to a colour; throws Error for text that is not hex.
    static QColor parseColor(QStringView text);

    /// The private folder the optimized files go to (created on first use, owner-only).
    static QString temporaryFolder();
};

} // namespace quillora
