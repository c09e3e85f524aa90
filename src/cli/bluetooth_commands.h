#pragma once

#include "command_table.h"

namespace quillora::cli {

/// The commands that speak to a frame over Bluetooth: `scan`, `wake` and `wifi`. A frame is
/// brought up through the device screen's session, with its timings.
namespace bluetooth_commands {

QList<QCommandLineOption> scanOptions();
std::optional<QString> readScan(const OptionReading &reading);
QCoro::Task<int> scan(CommandRunner &runner);

QCoro::Task<int> wake(CommandRunner &runner);

QList<QCommandLineOption> wifiOptions();
std::optional<QString> readWifi(const OptionReading &reading);
QStringList wifiInputs(const Invocation &run);
QCoro::Task<int> wifi(CommandRunner &runner);

} // namespace bluetooth_commands
} // namespace quillora::cli
