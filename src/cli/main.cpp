// quillora-cli: the frame's BLE set-up, REST operations and the picture optimizer from a command
// line, through the same core library as the application.

#include "command_line.h"
#include "command_runner.h"
#include "console.h"
#include "utils/async.h"
#include "utils/logger.h"
#include "utils/time_scale.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>

#include <memory>

using namespace Qt::StringLiterals;
using namespace quillora;

namespace {

QCoro::Task<> runAndQuit(cli::CommandRunner &runner, int &exitCode)
{
    exitCode = co_await runner.run();
    QCoreApplication::exit(exitCode);
}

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
        return parsed.exitCode;
    }

    cli::CommandRunner runner(*parsed.invocation);
    int exitCode = cli::ExitFailed;
    // Started from the event loop, so that its end can always stop the loop.
    QTimer::singleShot(0, &runner, [&runner, &exitCode] {
        startDetached(runAndQuit(runner, exitCode), u"quillora-cli"_s);
    });
    QCoreApplication::exec();
    return exitCode;
}
