#pragma once

#include "command_table.h"

namespace quillora::cli {

/// The frame's settings, log files and factory reset from the command line: `settings`,
/// `settings set`, `logs list|get|config|delete-all` and `erase`. They go through the same
/// core code as the settings and log screens.
namespace settings_commands {

QCoro::Task<int> showSettings(CommandRunner &runner);

QList<QCommandLineOption> settingsSetOptions();
std::optional<QString> readSettingsSet(const OptionReading &reading);
QCoro::Task<int> setSettings(CommandRunner &runner);

QCoro::Task<int> listLogs(CommandRunner &runner);

QList<QCommandLineOption> logsGetOptions();
std::optional<QString> readLogsGet(const OptionReading &reading);
QCoro::Task<int> getLog(CommandRunner &runner);

QList<QCommandLineOption> logsConfigOptions();
std::optional<QString> readLogsConfig(const OptionReading &reading);
QCoro::Task<int> configureLogs(CommandRunner &runner);

/// --yes, for what cannot be undone.
QList<QCommandLineOption> confirmOptions();
std::optional<QString> readLogsDeleteAll(const OptionReading &reading);
QCoro::Task<int> deleteAllLogs(CommandRunner &runner);
std::optional<QString> readErase(const OptionReading &reading);
QCoro::Task<int> erase(CommandRunner &runner);

} // namespace settings_commands
} // namespace quillora::cli
