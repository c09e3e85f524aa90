#pragma once

#include <QColor>

namespace quillora::placeholder {

/// The neutral greys a picture that is not there yet is drawn in (loading, failed), in every
/// view of pictures alike.
inline const QColor grey200(0xEE, 0xEE, 0xEE);
inline const QColor grey300(0xE0, 0xE0, 0xE0);
inline const QColor grey400(0xBD, 0xBD, 0xBD);
inline const QColor grey600(0x75, 0x75, 0x75);
inline const QColor grey700(0x61, 0x61, 0x61);
inline const QColor grey800(0x42, 0x42, 0x42);

} // namespace quillora::placeholder
