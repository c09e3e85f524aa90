#pragma once

#include "command_table.h"

namespace quillora::cli {

/// The frame itself over its REST API: `info`, `show`, `play`, `stop`, `clear`, `sleep`,
/// `firmware` and `silence`, through the same core code as the device screen.
namespace frame_commands {

QCoro::Task<int> info(CommandRunner &runner);

std::optional<QString> readShow(const OptionReading &reading);
QCoro::Task<int> show(CommandRunner &runner);

QList<QCommandLineOption> playOptions();
std::optional<QString> readPlay(const OptionReading &reading);
QCoro::Task<int> play(CommandRunner &runner);

QCoro::Task<int> stop(CommandRunner &runner);
QCoro::Task<int> clear(CommandRunner &runner);
QCoro::Task<int> sleep(CommandRunner &runner);

std::optional<QString> readFirmware(const OptionReading &reading);
QStringList firstFile(const Invocation &run);
QCoro::Task<int> firmware(CommandRunner &runner);

QList<QCommandLineOption> silenceOptions();
std::optional<QString> readSilence(const OptionReading &reading);
QCoro::Task<int> silence(CommandRunner &runner);

} // namespace frame_commands
} // namespace quillora::cli
