/*
 * Turns a failure into one line on standard error plus an exit code, and reads the input the user
 * names, with "-" standing for standard input. A file that cannot be opened is thrown as BadInput,
 * which CommandRunner::run() catches ahead of Error and hands to badInput().
 */
#include "command_support.h"

#include "command_line.h"
#include "console.h"

#include <QFile>

using namespace Qt::StringLiterals;

namespace quillora::cli {

int failed(const QString &message)
{
    // Messages carry the frame's texts (its refusals, its names): one safe line.
    Console::err(u"quillora-cli: "_s + Console::safe(message));
    return ExitFailed;
}

int badInput(const QString &message)
{
    Console::err(u"quillora-cli: "_s + Console::safe(message));
    return ExitBadUsage;
}

QString shownName(const QString &file)
{
    return file == standardStream ? u"standard input"_s : file;
}

QByteArray readStandardInput(qint64 limit)
{
    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly))
        return {};
    // Any negative limit means no limit; 0 reads nothing.
    return limit < 0 ? input.readAll() : input.read(limit);
}

QByteArray readInput(const QString &file)
{
    if (file == standardStream)
        return readStandardInput();
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly))
        throw BadInput(u"cannot read '%1': %2"_s.arg(file, input.errorString()));
    return input.readAll();
}

std::shared_ptr<const FileBytes> readPictureInput(const QString &file)
{
    if (file == standardStream)
        return FileBytes::holding(readStandardInput());
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly))
        throw BadInput(u"cannot read '%1': %2"_s.arg(file, input.errorString()));
    QString error;
    std::shared_ptr<const FileBytes> bytes = FileBytes::readAll(input, &error);
    // The error text decides here, not the size of the bytes.
    if (!error.isEmpty())
        throw BadInput(u"cannot read '%1': %2"_s.arg(file, error));
    return bytes;
}

std::optional<QString> entryName(const QJsonObject &entry)
{
    const QJsonValue name = entry.value(u"name");
    // A missing name and a number or null both end here as none, while an empty string is still a
    // name and is returned.
    if (!name.isString())
        return std::nullopt;
    return name.toString();
}

} // namespace quillora::cli
