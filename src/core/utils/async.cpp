/*
 * Turns a stored exception into one log line naming the task that failed.
 */
#include "async.h"

#include "errors.h"

#include "utils/debug_lines.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcAsync, "quillora.async", quillora::debugLinesFrom)

namespace quillora::detail {

void logDetachedFailure(const QString &what, std::exception_ptr error)
{
    // Rethrowing reveals the stored type: an Error is logged at debug level, anything else as a
    // warning.
    try {
        std::rethrow_exception(error);
    } catch (const Error &e) {
        qCDebug(lcAsync).noquote() << what << "failed:" << e.toString();
    } catch (const std::exception &e) {
        qCWarning(lcAsync).noquote() << what << "failed:" << e.what();
    } catch (...) {
        qCWarning(lcAsync).noquote() << what << "failed with an unknown error";
    }
}

} // namespace quillora::detail
