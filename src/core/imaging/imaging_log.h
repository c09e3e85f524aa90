#pragma once

#include <QLoggingCategory>

namespace quillora::imaging {

/// Timings and fallbacks of the picture pipeline (decode, resample, encode): "quillora.image".
Q_DECLARE_LOGGING_CATEGORY(lcImage)

} // namespace quillora::imaging
