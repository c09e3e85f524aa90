#pragma once

#include <QtGlobal>

namespace quillora {

/// The least severity the application's own logging categories print by default: everything in
/// a debug build, nothing below information in a release build, so that an installed
/// application keeps its standard error quiet. QT_LOGGING_RULES (for instance
/// "quillora.*.debug=true") turns the debug lines on again.
inline constexpr QtMsgType debugLinesFrom =
#ifdef NDEBUG
    QtInfoMsg;
#else
    QtDebugMsg;
#endif

} // namespace quillora
