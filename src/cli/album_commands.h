#pragma once

#include "command_table.h"

namespace quillora::cli {

/// Albums and the pictures in them: `albums`, `images`, `album create|delete`, `image delete`
/// and `pull`, through the same core code as the album browser.
namespace album_commands {

/// The album browser's page of pictures.
constexpr int imagePageSize = 10;

/// The names of the pictures of --album, page by page as the album browser asks for them,
/// each once.
QCoro::Task<QStringList> pictureNames(CommandRunner &runner);

QCoro::Task<int> albums(CommandRunner &runner);
QCoro::Task<int> images(CommandRunner &runner);

std::optional<QString> readAlbumName(const OptionReading &reading);
QCoro::Task<int> albumCreate(CommandRunner &runner);
QCoro::Task<int> albumDelete(CommandRunner &runner);

std::optional<QString> readPictureName(const OptionReading &reading);
QCoro::Task<int> imageDelete(CommandRunner &runner);

std::optional<QString> readPull(const OptionReading &reading);
QCoro::Task<int> pull(CommandRunner &runner);

} // namespace album_commands
} // namespace quillora::cli
