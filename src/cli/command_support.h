#pragma once

#include "utils/errors.h"
#include "utils/huge_buffer.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QJsonObject>
#include <QString>

#include <memory>
#include <optional>

namespace quillora::cli {

/// A failure of the input the user gave (exit status 2), found once the run has started.
class BadInput : public Error
{
public:
    using Error::Error;
};

/// The tool's user texts, translated as the runner's.
inline QString tr(const char *text)
{
    return QCoreApplication::translate("quillora::cli::CommandRunner", text);
}

/// Prints a failure, named after the tool as a Unix tool's messages are; the exit code 1.
int failed(const QString &message);
/// Prints a complaint about the input the user gave; the exit code 2.
int badInput(const QString &message);

/// How a file the user gave is named in messages: "-" is standard input.
QString shownName(const QString &file);
/// Standard input: the whole of it, or at most `limit` bytes.
QByteArray readStandardInput(qint64 limit = -1);
/// The bytes of an input file the user gave ("-": standard input); throws BadInput when it
/// cannot be read.
QByteArray readInput(const QString &file);
/// readInput() for a picture to decode: a large file is read into huge pages (FileBytes).
std::shared_ptr<const FileBytes> readPictureInput(const QString &file);
/// The "name" of an album or picture entry, or none when the frame gave no text.
std::optional<QString> entryName(const QJsonObject &entry);

} // namespace quillora::cli
