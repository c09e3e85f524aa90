#pragma once

#include "command_table.h"

namespace quillora::cli {

/// Pictures fitted to a panel: `send` (to the frame, as the send-image screen and the upload
/// dialog send) and `optimize` (to a file, without any frame).
namespace picture_commands {

QList<QCommandLineOption> sendOptions();
std::optional<QString> readSend(const OptionReading &reading);
QStringList sendInputs(const Invocation &run);
QCoro::Task<int> send(CommandRunner &runner);

QList<QCommandLineOption> optimizeOptions();
std::optional<QString> readOptimize(const OptionReading &reading);
QCoro::Task<int> optimize(CommandRunner &runner);

} // namespace picture_commands
} // namespace quillora::cli
