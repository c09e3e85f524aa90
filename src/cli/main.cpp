// quillora-cli: the frame's BLE set-up, REST operations and the picture optimizer from a command
// line, through the same core library as the application.

#include "command_line.h"
#include "command_runner.h"
#include "console.h"
#include "utils/async.h"
#include "utils/file_write.h"
#include "utils/logger.h"
#include "utils/time_scale.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <cstdlib>
#include <memory>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;
using namespace quillora;

namespace {

QCoro::Task<> runAndQuit(cli::CommandRunner &runner, int &exitCode)
{
    exitCode = co_await runner.run();
    QCoreApplication::exit(exitCode);
}

#ifdef Q_OS_UNIX
/// The signal handler's end of a socket pair; the event loop reads the other end.
int g_signalWrite = -1;

void onSignal(int signal)
{
    const char number = char(signal);
    [[maybe_unused]] const ssize_t written = ::write(g_signalWrite, &number, 1);
}

/// Ctrl-C and SIGTERM end the run from the event loop: the temporary and partial files go (also
/// those being written on workers), and the tool exits 128 + the signal (130, 143).
void handleTerminationSignals(QObject *owner)
{
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return;
    g_signalWrite = pair[0];
    auto *notifier = new QSocketNotifier(pair[1], QSocketNotifier::Read, owner);
    QObject::connect(notifier, &QSocketNotifier::activated, owner, [fd = pair[1]] {
        char number = 0;
        if (::read(fd, &number, 1) != 1)
            return;
        file_write::removeTrackedFiles();
        std::_Exit(128 + int(number));
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A file-size limit makes a write fail with "File too large" instead of killing the tool.
    std::signal(SIGXFSZ, SIG_IGN);
}
#endif

} // namespace

int main(int argc, char *argv[])
{
    const bool verbose = cli::hasFlag(argc, argv, "--verbose");
    cli::Console::installMessageHandler(verbose);
    Logger::enableConsole = verbose;

    std::unique_ptr<QCoreApplication> app;
    if (cli::hasFlag(argc, argv, "--demo")) {
        // The simulated frames draw their sample pictures with fonts, which take a GUI
        // application; nothing is ever shown, so no display is needed.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication::setApplicationName(u"Quillora"_s);
    QCoreApplication::setOrganizationName(u"Quillora"_s);
    QCoreApplication::setApplicationVersion(QStringLiteral(QUILLORA_VERSION));

    // The tests' one knob for the long waits (scan length, the WiFi wait, request limits).
    if (const QByteArray scale = qgetenv("QUILLORA_TEST_TIME_SCALE"); !scale.isEmpty())
        TimeScale::setForTesting(scale.toDouble());

    const cli::ParsedCommandLine parsed = cli::parseCommandLine(QCoreApplication::arguments());
    if (!parsed.invocation) {
        if (!parsed.standardOutput.isEmpty())
            cli::Console::out(parsed.standardOutput.chopped(parsed.standardOutput.endsWith(u'\n')));
        if (!parsed.standardError.isEmpty())
            cli::Console::err(parsed.standardError.chopped(parsed.standardError.endsWith(u'\n')));
        cli::Console::endIfOutputFailed();
        return parsed.exitCode;
    }
#ifdef Q_OS_UNIX
    handleTerminationSignals(app.get());
#endif

    cli::CommandRunner runner(*parsed.invocation);
    int exitCode = cli::ExitFailed;
    // Started from the event loop, so that its end can always stop the loop.
    QTimer::singleShot(0, &runner, [&runner, &exitCode] {
        startDetached(runAndQuit(runner, exitCode), u"quillora-cli"_s);
    });
    QCoreApplication::exec();
    cli::Console::endIfOutputFailed();
    return exitCode;
}
