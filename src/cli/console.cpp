#include "console.h"

#include "utils/file_write.h"

#include <QtGlobal>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace quillora::cli {

namespace {

bool g_verbose = false;
int g_outError = 0;

/// Writes `bytes` whole and flushes them; the errno of a failure, or 0.
int write(std::FILE *stream, const QByteArray &bytes)
{
    errno = 0;
    const size_t written = std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    if (written != size_t(bytes.size()) || std::fflush(stream) != 0) {
        const int error = errno != 0 ? errno : EIO;
        std::clearerr(stream);
        return error;
    }
    return 0;
}

void writeOut(const QByteArray &bytes)
{
    if (g_outError != 0)
        return; // the first failure is the one reported
    g_outError = write(stdout, bytes);
}

void handleMessage(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // Qt's and the libraries' chatter would mix with the tool's own lines; the log is asked for
    // with --verbose. It carries the frame's texts, so each message is one safe line.
    if (g_verbose || type == QtFatalMsg)
        write(stderr, Console::safe(message).toUtf8() + '\n');
}

} // namespace

void Console::out(const QString &line)
{
    writeOut(line.toUtf8() + '\n');
}

void Console::err(const QString &line)
{
    write(stderr, line.toUtf8() + '\n');
}

bool Console::outBytes(const QByteArray &bytes)
{
    writeOut(bytes);
    return g_outError == 0;
}

QString Console::safe(const QString &text)
{
    QString shown;
    shown.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7f || (u >= 0x80 && u <= 0x9f))
            shown += u"\\x"_s + QString::number(u, 16).rightJustified(2, u'0');
        else
            shown += c;
    }
    return shown;
}

int Console::outputError()
{
    return g_outError;
}

void Console::endIfOutputFailed()
{
    if (g_outError == 0)
        return;
    file_write::removeTrackedFiles();
#ifdef Q_OS_UNIX
    if (g_outError == EPIPE) {
        // As a Unix tool ends when its reader has gone: by the signal, without a word.
        std::signal(SIGPIPE, SIG_DFL);
        std::raise(SIGPIPE);
    }
#endif
    err(u"quillora-cli: Cannot write to standard output: "_s +
        QString::fromLocal8Bit(std::strerror(g_outError)));
    std::fflush(stderr);
    std::_Exit(1);
}

void Console::installMessageHandler(bool verbose)
{
    g_verbose = verbose;
    qInstallMessageHandler(handleMessage);
}

} // namespace quillora::cli
