#pragma once

#include <QByteArray>

namespace quillora::imaging {

/// The EXIF orientation tag (1…8) of a JPEG, read from its APP1 segment; 1 when it has none, it
/// cannot be read or the bytes are not a JPEG. fromExifOrientation() gives the matching turn.
int exifOrientation(const QByteArray &jpeg);

} // namespace quillora::imaging
