#pragma once

#include "command_table.h"

namespace quillora::cli {

/// The frame's playlists: `playlist list|show|create|delete|add|play`, through the same core
/// code as the playlists screen and the playlist editor.
namespace playlist_commands {

/// The playlist NAME of show, create, delete and play.
std::optional<QString> readName(const OptionReading &reading);

QCoro::Task<int> list(CommandRunner &runner);
QCoro::Task<int> show(CommandRunner &runner);
QCoro::Task<int> create(CommandRunner &runner);
QCoro::Task<int> remove(CommandRunner &runner);

QList<QCommandLineOption> addOptions();
std::optional<QString> readAdd(const OptionReading &reading);
QCoro::Task<int> add(CommandRunner &runner);

QCoro::Task<int> play(CommandRunner &runner);

} // namespace playlist_commands
} // namespace quillora::cli
