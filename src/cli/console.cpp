#include "console.h"

#include <QtGlobal>

#include <cstdio>

namespace quillora::cli {

namespace {

bool g_verbose = false;

void write(std::FILE *stream, const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

void handleMessage(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // Qt's and the libraries' chatter would mix with the tool's own lines; the log is asked for
    // with --verbose.
    if (g_verbose || type == QtFatalMsg)
        write(stderr, message);
}

} // namespace

void Console::out(const QString &line)
{
    write(stdout, line);
}

void Console::err(const QString &line)
{
    write(stderr, line);
}

void Console::installMessageHandler(bool verbose)
{
    g_verbose = verbose;
    qInstallMessageHandler(handleMessage);
}

} // namespace quillora::cli
