#pragma once

#include <QByteArray>
#include <QString>

namespace quillora::cli {

/// The tool's two streams: results on standard output, messages and progress on standard error.
/// Every line is written through at once, so nothing waits in a buffer when the process ends. A
/// failed write to standard output is remembered: the run then ends with a message and exit
/// status 1, or quietly when the reader has gone (a closed pipe), as Unix tools end.
class Console final
{
public:
    Console() = delete;

    /// `line` and a line break on standard output.
    static void out(const QString &line);
    /// `line` and a line break on standard error.
    static void err(const QString &line);
    /// `bytes` on standard output as they are (a picture, a log file); false when they could
    /// not be written.
    static bool outBytes(const QByteArray &bytes);

    /// Text from the frame (or any outside source) as one line for a terminal: control
    /// characters (C0, DEL and C1) are shown escaped, e.g. "\x1b", so a record stays one line
    /// and nothing can drive the terminal.
    static QString safe(const QString &text);

    /// The errno of the first failed write to standard output, 0 when none failed.
    static int outputError();
    /// Ends the process the way a failed standard output asks, when one failed: quietly for a
    /// closed pipe (killed by SIGPIPE), with a message and exit status 1 otherwise. Returns when
    /// standard output is fine.
    static void endIfOutputFailed();

    /// Qt's debug output (where the application log goes when its console is on): with
    /// `verbose` every message reaches standard error, otherwise only fatal ones.
    static void installMessageHandler(bool verbose);
};

} // namespace quillora::cli
