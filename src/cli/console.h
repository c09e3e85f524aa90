#pragma once

#include <QString>

namespace quillora::cli {

/// The tool's two streams: results on standard output, messages and progress on standard error.
/// Every line is written through at once, so nothing waits in a buffer when the process ends.
class Console final
{
public:
    Console() = delete;

    /// `line` and a line break on standard output.
    static void out(const QString &line);
    /// `line` and a line break on standard error.
    static void err(const QString &line);

    /// Qt's debug output (where the application log goes when its console is on): with
    /// `verbose` every message reaches standard error, otherwise only fatal ones.
    static void installMessageHandler(bool verbose);
};

} // namespace quillora::cli
