#pragma once

#include "command_line.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class QCommandLineOption;
class QCommandLineParser;

namespace quillora {
class HttpService;
}

namespace quillora::cli {

/// The frame's settings, log files and factory reset from the command line: `settings`,
/// `settings set`, `logs list|get|config|delete-all` and `erase`. They go through the same
/// core code as the settings and log screens.
namespace settings_commands {

bool handles(Command command);
/// The options `command` takes.
QList<QCommandLineOption> options(Command command);
/// Reads them into `run`; the usage complaint when they are wrong.
std::optional<QString> readOptions(const QCommandLineParser &parser, Command command,
                                   const QStringList &positional, Invocation &run);
/// Runs the command against the frame; the exit code. Throws what fails, as the other
/// commands do.
QCoro::Task<int> run(const Invocation &invocation, HttpService &http);

} // namespace settings_commands
} // namespace quillora::cli
