/*
 * Defines the log category, with debug messages off by default.
 */
#include "imaging_log.h"

namespace quillora::imaging {

Q_LOGGING_CATEGORY(lcImage, "quillora.image", QtInfoMsg)

} // namespace quillora::imaging
