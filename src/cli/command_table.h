#pragma once

#include "command_line.h"

#include <QCommandLineOption>
#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

class QCommandLineParser;

namespace quillora::cli {

class CommandRunner;

/// The options every command of a kind shares, read the same way for each.
enum Needs : unsigned {
    NeedsNothing = 0,
    NeedsHost = 1,  ///< --host ADDR
    NeedsId = 2,    ///< --id UUID
    NeedsAlbum = 4, ///< --album NAME, required
    TakesAlbum = 8, ///< --album NAME, "default" when left out
};

/// What the words after a command's options are, for shell completion.
enum class Completes { Nothing, Files, Folders, Shell };

/// What a command's own reading is given: the parsed command line, the words after the
/// command, and the run being filled in.
struct OptionReading
{
    const QCommandLineParser &parser;
    const QStringList &positional;
    Invocation &run;
};

/// One command of the tool: its words, its help, its options and how they are read, and what
/// runs it. The parser, the help, the manual page and the shell completion are all made from
/// these entries.
struct CommandSpec
{
    Command command = Command::Info;
    QString name{}; ///< one word, or two ("album create")
    QString summary{};
    unsigned needs = NeedsNothing;
    QString positionalSyntax{}; ///< e.g. "FILE..."; empty: none taken
    QString positionalHelp{};
    QString jsonHelp{}; ///< the help of --json; empty: the command takes no --json
    /// The options of its own, after the shared ones, in the order the help lists them.
    QList<QCommandLineOption> (*options)() = nullptr;
    /// Reads its own options and words into the run; the usage complaint when they are wrong.
    /// A command without positional syntax is refused any words after its reading.
    std::optional<QString> (*read)(const OptionReading &reading) = nullptr;
    /// The local files it reads, checked before anything reaches a frame.
    QStringList (*inputs)(const Invocation &run) = nullptr;
    Completes completes = Completes::Nothing;
    /// Runs it; the exit code. Throws BadInput for the user's input, Error for the frame's
    /// failures.
    QCoro::Task<int> (*run)(CommandRunner &runner) = nullptr;
};

/// Every command, in the order the help lists them.
const QList<CommandSpec> &commandTable();
/// The command named `name` ("send", "album create"), or null.
const CommandSpec *findCommand(const QString &name);
/// The entry of `command`.
const CommandSpec &specOf(Command command);

/// Helpers for the commands' own readings.
namespace reading {
/// A whole number within [min, max], or none.
std::optional<int> boundedInt(const QString &text, int min, int max);
/// A number (decimals allowed) within [min, max], or none.
std::optional<double> boundedNumber(const QString &text, double min, double max);
} // namespace reading

} // namespace quillora::cli
