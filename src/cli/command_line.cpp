/*
 * Turns the argument list into a checked Invocation, or into text and an exit code, and writes the
 * bash completion script from the same command table. parseCommandLine skips leading global flags,
 * lets findNamed pick the table entry, then gives QCommandLineParser the options from optionsOf.
 * The values go into one Invocation in a fixed order: shared options first, then the command's own
 * reader, then the list of input files, which depends on what that reader stored. The first
 * complaint ends the parse and comes back through usageError. Results are returned rather than
 * printed, so the caller does the output.
 */
#include "command_line.h"

#include "command_table.h"

#include "models/device_model.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cstring>

using namespace Qt::StringLiterals;

namespace quillora::cli {

namespace {

// Used for usage, version and completion text instead of the path the tool was started with, so
// the output is the same wherever it is installed.
const QString program = u"quillora-cli"_s;

// The spellings of these two flags are repeated as plain text in the loop that skips flags before
// the command, in the top-level help and in the completion script. Renaming one here means
// changing it there too.
const QCommandLineOption demoOption(u"demo"_s,
                                    u"Run against simulated frames inside this process instead "
                                    u"of a real frame; --host and --id may then be left out."_s);
const QCommandLineOption
    verboseOption(u"verbose"_s,
                  u"Write the application's HTTP and Bluetooth log to standard error."_s);

QString topLevelHelp()
{
    QString text = u"Usage: %1 COMMAND [options]\n"
                   u"Command-line companion for the Quillora Panora e-ink frame.\n\n"
                   u"Commands:\n"_s.arg(program);
    // The longest name has to be known before the first row is written, hence two passes over the
    // table.
    qsizetype width = 0;
    for (const CommandSpec &info : commandTable())
        width = std::max(width, info.name.size());
    for (const CommandSpec &info : commandTable()) {
        // The first sentence of the summary is enough for the list.
        QString summary = info.summary;
        // "Send pictures. They are fitted." has its stop at 13, and left(14) keeps "Send
        // pictures." with its full stop. A summary without ". " is listed whole, and an
        // abbreviation such as "e.g. " in the first sentence would cut it short.
        if (const qsizetype stop = summary.indexOf(u". "); stop >= 0)
            summary = summary.left(stop + 1);
        text += u"  %1  %2\n"_s.arg(info.name.leftJustified(width), summary);
    }
    text +=
        u"\nOptions of every command:\n"
        u"  --demo     Run against simulated frames instead of a real frame.\n"
        u"  --verbose  Write the application's log to standard error.\n"
        u"  --help     Show the command's options.\n\n"
        u"'--' ends the options; '-' as an input file is standard input, and as the output of\n"
        u"optimize standard output.\n\n"
        u"Exit status: 0 success, 1 the frame refused or failed (or some pictures of a send were\n"
        u"skipped), 2 bad usage or an input file that cannot be read or decoded.\n"
        u"Run '%1 COMMAND --help' for the options of a command.\n"_s.arg(program);
    return text;
}

// Leaves `invocation` empty, which tells the caller there is nothing to run. With a command the
// hint reads "Run 'quillora-cli send --help'", without one "Run 'quillora-cli --help'".
ParsedCommandLine usageError(const QString &message, const QString &command = QString())
{
    ParsedCommandLine result;
    result.exitCode = ExitBadUsage;
    const QString helpCommand = command.isEmpty() ? u"--help"_s : command + u" --help"_s;
    // One arg call with three strings fills the places in a single pass, so a "%1" typed by the
    // user and quoted in `message` is not taken for a placeholder.
    result.standardError = u"%1: %2\nRun '%1 %3' for usage.\n"_s.arg(program, message, helpCommand);
    return result;
}

/// "A1B2…" or "a1b2…" in 8-4-4-4-12 groups, the text form of a peripheral's UUID.
bool isUuidText(const QString &text)
{
    static const QRegularExpression pattern(
        u"^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"_s);
    return pattern.match(text).hasMatch();
}

/// A command's help as QCommandLineParser writes it, with the program named as the top-level
/// help names it rather than by the path it was started with.
QString helpText(const QCommandLineParser &parser)
{
    QString text = parser.helpText();
    const QString usage = u"Usage: "_s;
    // arguments() needs an application object; without one the text stays as the parser wrote it.
    // The same happens when the usage line begins in another way, for example translated.
    if (text.startsWith(usage) && QCoreApplication::instance()) {
        const QString started = QCoreApplication::arguments().value(0);
        // "Usage: " is 7 characters long, so in "Usage: /usr/bin/quillora-cli [options]" the path
        // from position 7 on is replaced and the rest of the line is kept.
        if (!started.isEmpty() && text.mid(usage.size()).startsWith(started))
            text.replace(usage.size(), started.size(), program);
    }
    return text;
}

} // namespace

bool hasFlag(int argc, char **argv, const char *flag)
{
    // Starts at 1 to pass over the program name. Whole arguments are compared, so "--demo=x" does
    // not count as "--demo".
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], flag) == 0)
            return true;
        if (std::strcmp(argv[i], "--") == 0)
            return false;
    }
    return false;
}

namespace {

/// Every option `spec` takes, in the order its help lists them: the ones of every command, the
/// shared ones its kind needs, then its own.
QList<QCommandLineOption> optionsOf(const CommandSpec &spec)
{
    // Both the parser and bashCompletion take their options from here, so an option added here is
    // parsed, shown in the help and completed. The --help option is missing because the parser
    // adds it by itself.
    QList<QCommandLineOption> options{demoOption, verboseOption};
    if (spec.needs & NeedsHost)
        options.append(QCommandLineOption(
            u"host"_s, u"The frame's WiFi address, host[:port], as 'wifi' or 'info' print it."_s,
            u"ADDR"_s));
    if (spec.needs & NeedsId)
        options.append(QCommandLineOption(
            u"id"_s, u"The frame's Bluetooth UUID, as 'scan' lists it."_s, u"UUID"_s));
    if (!spec.jsonHelp.isEmpty())
        options.append(QCommandLineOption(u"json"_s, spec.jsonHelp));
    if (spec.needs & (NeedsAlbum | TakesAlbum))
        options.append(
            QCommandLineOption(u"album"_s, u"The album (gallery) on the frame."_s, u"NAME"_s));
    // A command without options of its own leaves this function pointer empty.
    if (spec.options)
        options += spec.options();
    return options;
}

/// Reads the options every command of a kind shares; the usage complaint when they are wrong.
std::optional<QString> readShared(const CommandSpec &spec, const QCommandLineParser &parser,
                                  Invocation &run)
{
    // Each option is looked up only under the condition that optionsOf used to register it;
    // QCommandLineParser warns when asked about an option it was never given. `run.demo` must
    // already be set, because it decides whether --host and --id may be left out.
    if (spec.needs & NeedsHost) {
        if (run.demo && parser.isSet(u"host"_s))
            return u"--demo runs against the simulated frames: give --demo or --host, not "
                   u"both"_s;
        if (parser.isSet(u"host"_s)) {
            run.host = parser.value(u"host"_s);
            if (!isNetworkAddress(run.host))
                return u"--host takes a host with an optional port, e.g. 192.168.1.20 or "
                       u"frame.local:80"_s;
        } else if (!run.demo) {
            return u"--host is required"_s;
        }
    }
    if (spec.needs & NeedsId) {
        if (parser.isSet(u"id"_s)) {
            // Lower case is the form Invocation promises, and the Bluetooth scan compares this
            // text exactly with the UUIDs it hears.
            run.id = parser.value(u"id"_s).toLower();
            if (!isUuidText(run.id))
                return u"--id takes a UUID as 'scan' lists it, e.g. "
                       u"00000000-0000-0000-0000-a4c1385e2f01"_s;
        } else if (!run.demo) {
            return u"--id is required"_s;
        }
    }
    run.json = !spec.jsonHelp.isEmpty() && parser.isSet(u"json"_s);
    if (spec.needs & NeedsAlbum) {
        if (!parser.isSet(u"album"_s))
            return u"--album is required"_s;
        run.album = parser.value(u"album"_s);
    } else if (spec.needs & TakesAlbum) {
        // Commands that merely take an album fall back to the one named "default", while those
        // that need one were refused above.
        run.album = parser.isSet(u"album"_s) ? parser.value(u"album"_s) : u"default"_s;
    }
    return std::nullopt;
}

/// The command the words name, from `commandIndex` on, and how many words it took; or the
/// usage complaint.
struct Found
{
    // On return from findNamed either `spec` is set or `complaint` is filled, not both. `words`
    // tells parseCommandLine how many arguments to cut out.
    const CommandSpec *spec = nullptr;
    qsizetype words = 1;
    QString complaint{};
};

Found findNamed(const QStringList &arguments, qsizetype commandIndex)
{
    const QString first = arguments.at(commandIndex);
    const QString second =
        commandIndex + 1 < arguments.size() ? arguments.at(commandIndex + 1) : QString();
    Found found;
    found.spec = findCommand(first);
    // Commands of two words where the first is a command of its own ("settings set").
    if (found.spec && commandIndex + 1 < arguments.size()) {
        // The longer name wins: "settings set" takes two words, while for "settings --json" the
        // second lookup finds nothing and the one-word command stays.
        if (const CommandSpec *two = findCommand(first + u' ' + second)) {
            found.spec = two;
            found.words = 2;
        }
    }
    // "album", "image", "logs" and "playlist" are followed by what to do with them.
    static const QList<std::pair<QString, QString>> groups{
        {u"logs"_s, u"'logs' takes list, get, config or delete-all"_s},
        {u"album"_s, u"'album' takes create or delete"_s},
        {u"image"_s, u"'image' takes delete"_s},
        {u"playlist"_s, u"'playlist' takes list, show, create, delete, add or play"_s},
    };
    for (const auto &[group, complaint] : groups) {
        // A group word is not a command by itself, so this is reached with `spec` still empty and
        // the second word decides. A missing or wrong second word gets the group's own list of
        // choices instead of "unknown command".
        if (found.spec || first != group)
            continue;
        found.spec = findCommand(first + u' ' + second);
        found.words = 2;
        if (!found.spec)
            found.complaint = complaint;
        return found;
    }
    // Other options are not accepted ahead of the command, so "quillora-cli --host x info" ends
    // here with "unknown option '--host'".
    if (!found.spec)
        found.complaint = first.startsWith(u'-') ? u"unknown option '%1'"_s.arg(first)
                                                 : u"unknown command '%1'"_s.arg(first);
    return found;
}

} // namespace

ParsedCommandLine parseCommandLine(const QStringList &arguments)
{
    // Global flags may come before the command: "quillora-cli --demo info".
    qsizetype commandIndex = 1;
    while (commandIndex < arguments.size() &&
           (arguments.at(commandIndex) == u"--demo" || arguments.at(commandIndex) == u"--verbose"))
        ++commandIndex;

    if (commandIndex >= arguments.size()) {
        ParsedCommandLine result;
        result.exitCode = ExitBadUsage;
        result.standardError = u"%1: no command given\n\n"_s.arg(program) + topLevelHelp();
        return result;
    }
    const QString first = arguments.at(commandIndex);
    if (first == u"-h" || first == u"--help" || first == u"help") {
        // "help send" is "send --help", "help album create" is "album create --help".
        if (first == u"help" && commandIndex + 1 < arguments.size()) {
            // Flags before "help" are dropped. The recursion ends because each round uses up one
            // leading "help": "help help" becomes "help --help", then "--help --help", which
            // prints the top-level help.
            return parseCommandLine(QStringList{arguments.constFirst()} +
                                    arguments.mid(commandIndex + 1) + QStringList{u"--help"_s});
        }
        return {.standardOutput = topLevelHelp()};
    }
    if (first == u"-v" || first == u"--version") {
        return {.standardOutput =
                    u"%1 %2\n"_s.arg(program, QCoreApplication::applicationVersion())};
    }
    const Found found = findNamed(arguments, commandIndex);
    if (!found.spec)
        return usageError(found.complaint);
    const CommandSpec &spec = *found.spec;

    QCommandLineParser parser;
    parser.setApplicationDescription(spec.summary);
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    parser.addHelpOption();
    parser.addOptions(optionsOf(spec));
    parser.addPositionalArgument(spec.name, u"The command."_s, spec.name);
    if (!spec.positionalSyntax.isEmpty())
        parser.addPositionalArgument(spec.positionalSyntax, spec.positionalHelp);

    // The command is moved to the front as one argument, so it is the first positional whatever
    // came before it. "--demo settings set --name X" has commandIndex 2 and two words; cutting
    // them and inserting at 1 gives "settings set", "--demo", "--name", "X".
    QStringList commandArguments{arguments.constFirst()};
    commandArguments += arguments.mid(1);
    commandArguments.remove(commandIndex, found.words); // the command itself
    commandArguments.insert(1, spec.name);
    // parse() reports an error where process() would print it and exit, which this function must
    // not do.
    if (!parser.parse(commandArguments))
        return usageError(parser.errorText(), spec.name);
    // Comes before the checks for required options, so "wifi --help" works without --ssid.
    if (parser.isSet(u"help"_s) || parser.isSet(u"help-all"_s))
        return {.standardOutput = helpText(parser)};

    Invocation run;
    run.command = spec.command;
    run.demo = parser.isSet(demoOption);
    run.verbose = parser.isSet(verboseOption);
    // Drops the command name inserted above and leaves the words the user typed after it.
    const QStringList positional = parser.positionalArguments().mid(1);
    run.files = positional;
    const auto fail = [&spec](const QString &message) { return usageError(message, spec.name); };

    if (std::optional<QString> complaint = readShared(spec, parser, run))
        return fail(*complaint);
    // The reader writes into `run` through the reference it is given, and finds the shared fields
    // already filled.
    if (spec.read) {
        if (std::optional<QString> complaint = spec.read({parser, positional, run}))
            return fail(*complaint);
    }
    // A stray word after `wifi` may be a password typed by mistake: it is not repeated.
    if (spec.positionalSyntax.isEmpty() && !positional.isEmpty())
        return fail(spec.command == Command::Wifi
                        ? u"unexpected argument"_s
                        : u"unexpected argument '%1'"_s.arg(positional.constFirst()));

    // Local files are checked before anything reaches a frame.
    const QStringList toRead = spec.inputs ? spec.inputs(run) : QStringList();
    // "-" is standard input, which can be read once.
    if (toRead.count(standardStream) > 1)
        return fail(u"standard input ('-') can be read only once"_s);
    // The list can be made only after the command's reader has run: wifiInputs, for one, returns
    // the passwordFile that readWifi stored. This is an early check; the command still opens the
    // file itself and reports a failure then.
    for (const QString &file : toRead) {
        const QFileInfo fileInfo(file);
        if (file != standardStream && (!fileInfo.isFile() || !fileInfo.isReadable()))
            return fail(u"cannot read '%1'"_s.arg(file));
    }
    return {.invocation = run};
}

QString bashCompletion()
{
    // Built from the same command table and options as the parser, so that it cannot drift.
    QStringList topWords;
    QString cases;
    for (const CommandSpec &spec : commandTable()) {
        const QStringList words = spec.name.split(u' ');
        // "album create" and "album delete" both start with "album", which is offered once.
        if (!topWords.contains(words.constFirst()))
            topWords.append(words.constFirst());
        QStringList names{u"--help"_s};
        QStringList valueCases;
        QStringList freeValues;
        for (const QCommandLineOption &option : optionsOf(spec)) {
            QStringList spelled;
            for (const QString &name : option.names())
                spelled.append((name.size() == 1 ? u"-"_s : u"--"_s) + name);
            names += spelled;
            const QString value = option.valueName();
            if (value.isEmpty())
                continue;
            // A value name such as "a|b" doubles as the list of choices, so the script offers "a
            // b" after that option. "FILE" completes local files, and other value names complete
            // nothing.
            if (value.contains(u'|')) {
                valueCases +=
                    u"            %1) COMPREPLY=($(compgen -W \"%2\" -- \"$cur\")); return ;;\n"_s
                        .arg(spelled.join(u'|'), value.split(u'|').join(u' '));
            } else if (value == u"FILE") {
                valueCases += u"            %1) _quillora_cli_files -f; return ;;\n"_s.arg(
                    spelled.join(u'|'));
            } else {
                freeValues += spelled;
            }
        }
        // All options with free values share one case that returns at once, so the script does not
        // offer files where a value is due. With no such option the line is left out, as an empty
        // pattern would be a bash syntax error.
        if (!freeValues.isEmpty())
            valueCases += u"            %1) return ;;\n"_s.arg(freeValues.join(u'|'));
        // What the words after the options are: local files, a folder, a shell, or names
        // the frame knows (not completed).
        QString positional = u"none"_s;
        switch (spec.completes) {
        case Completes::Files:
            positional = u"files"_s;
            break;
        case Completes::Folders:
            positional = u"folders"_s;
            break;
        case Completes::Shell:
            positional = u"bash"_s;
            break;
        case Completes::Nothing:
            break;
        }
        // The label is quoted because a name may hold a space, as in "album create".
        cases += u"        \"%1\")\n            options=\"%2\"\n            positional=%3\n"
                 u"            case $prev in\n%4            esac\n            ;;\n"_s.arg(
                     spec.name, names.join(u' '), positional, valueCases.join(QString()));
    }
    // A group's second words, gathered per group.
    QMap<QString, QStringList> groups;
    for (const CommandSpec &spec : commandTable()) {
        const QStringList words = spec.name.split(u' ');
        if (words.size() == 2)
            groups[words.constFirst()].append(words.constLast());
    }
    QString groupCases;
    for (auto it = groups.cbegin(); it != groups.cend(); ++it)
        groupCases += u"        %1) seconds=\"%2\" ;;\n"_s.arg(it.key(), it.value().join(u' '));

    // For "album create --a" the script finds "album", sees that "create" is among its second
    // words and joins them, which selects the "album create" case. The places are filled in one
    // pass, but a percent sign followed by a digit in new script text would be taken as a
    // placeholder.
    return uR"BASH(# bash completion for %1, as "%1 completion bash" prints it.

_quillora_cli_files()
{
    compopt -o filenames 2>/dev/null
    COMPREPLY=($(compgen $1 -- "$cur"))
}

_quillora_cli()
{
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
    local i=1
    # --demo and --verbose may come before the command.
    while [[ $i -lt $COMP_CWORD && ( ${COMP_WORDS[i]} == --demo || ${COMP_WORDS[i]} == --verbose ) ]]; do
        i=$((i + 1))
    done
    if [[ $i -eq $COMP_CWORD ]]; then
        COMPREPLY=($(compgen -W "%2 help --demo --verbose --help --version" -- "$cur"))
        return
    fi
    local command=${COMP_WORDS[i]} seconds=
    [[ $command == help ]] && { COMPREPLY=($(compgen -W "%2" -- "$cur")); return; }
    case $command in
%3    esac
    if [[ -n $seconds ]]; then
        if [[ $((i + 1)) -eq $COMP_CWORD ]]; then
            # "settings" is a command of its own as well as the start of "settings set".
            local extra=
            [[ $command == settings ]] && extra="--host --demo --verbose --help"
            COMPREPLY=($(compgen -W "$seconds $extra" -- "$cur"))
            return
        fi
        local word=${COMP_WORDS[i+1]}
        [[ " $seconds " == *" $word "* ]] && command="$command $word"
    fi
    local options= positional=none
    case $command in
%4    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return
    fi
    case $positional in
        files) _quillora_cli_files -f ;;
        folders) _quillora_cli_files -d ;;
        bash) COMPREPLY=($(compgen -W "bash" -- "$cur")) ;;
    esac
}

complete -F _quillora_cli %1
)BASH"_s.arg(program, topWords.join(u' '), groupCases, cases);
}

} // namespace quillora::cli
