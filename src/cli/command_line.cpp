#include "command_line.h"

#include "settings_commands.h"

#include "imaging/color_filter.h"
#include "imaging/editor_geometry.h"
#include "models/device_model.h"
#include "models/playlist.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace Qt::StringLiterals;

namespace quillora::cli {

namespace {

const QString program = u"quillora-cli"_s;

/// The dialog's slider bounds for the seconds each picture of a slideshow is shown.
constexpr int minDuration = 10;
constexpr int maxDuration = 300;
/// The discovery screen's scan runs ten one-second ticks.
constexpr int maxScanSeconds = 10;

enum Needs : unsigned {
    NeedsNothing = 0,
    NeedsHost = 1,     ///< --host ADDR
    NeedsId = 2,       ///< --id UUID
    NeedsAlbum = 4,    ///< --album NAME, required
    TakesAlbum = 8,    ///< --album NAME, "default" when left out
    TakesDisplay = 16, ///< --orientation, --fill, --color
    TakesJson = 32,    ///< --json
    TakesEdits = 64,   ///< --filter, --intensity, the adjustments, --rotate, --flip-*
};

struct CommandInfo
{
    Command command;
    QString name;
    QString summary;
    unsigned needs = NeedsNothing;
    QString positionalSyntax{}; ///< e.g. "FILE..."; empty: none taken
    QString positionalHelp{};
};

const QList<CommandInfo> &commands()
{
    static const QList<CommandInfo> table{
        {Command::Scan, u"scan"_s,
         u"List the frames found over Bluetooth: UUID, name and signal strength."_s},
        {Command::Wake, u"wake"_s, u"Connect to a frame over Bluetooth, wake it and disconnect."_s,
         NeedsId},
        {Command::Wifi, u"wifi"_s,
         u"Give a frame WiFi credentials over Bluetooth and print the address it gets. The "
         u"password is read from a file or from standard input, never from the command line."_s,
         NeedsId},
        {Command::Info, u"info"_s, u"Print the frame's device information."_s,
         NeedsHost | TakesJson},
        {Command::Albums, u"albums"_s, u"List the frame's albums."_s, NeedsHost},
        {Command::Images, u"images"_s, u"List the pictures of an album."_s, NeedsHost | NeedsAlbum},
        {Command::Send, u"send"_s,
         u"Fit pictures to the frame's panel and send them. One picture is shown at once; "
         u"several are uploaded into the album."_s,
         NeedsHost | TakesAlbum | TakesDisplay | TakesEdits, u"FILE..."_s,
         u"The pictures to send."_s},
        {Command::Optimize, u"optimize"_s,
         u"Write the JPEG the frame would receive for a picture, without any frame."_s,
         TakesDisplay | TakesEdits, u"IN OUT"_s,
         u"The picture to read and the JPEG file to write."_s},
        {Command::Show, u"show"_s, u"Show a picture of an album on the frame."_s,
         NeedsHost | NeedsAlbum, u"FILE"_s, u"The picture's file name in the album."_s},
        {Command::Play, u"play"_s, u"Play an album as a slideshow."_s, NeedsHost | NeedsAlbum},
        {Command::Stop, u"stop"_s, u"Stop the slideshow or playlist the frame plays."_s, NeedsHost},
        {Command::Clear, u"clear"_s, u"Clear the frame's screen."_s, NeedsHost},
        {Command::Sleep, u"sleep"_s, u"Put the frame to sleep. Prints nothing on success."_s,
         NeedsHost},
        {Command::AlbumCreate, u"album create"_s, u"Create an album on the frame."_s, NeedsHost,
         u"NAME"_s, u"The new album's name, as typed."_s},
        {Command::AlbumDelete, u"album delete"_s,
         u"Delete an album and every picture in it from the frame."_s, NeedsHost, u"NAME"_s,
         u"The album to delete."_s},
        {Command::ImageDelete, u"image delete"_s, u"Delete a picture of an album."_s,
         NeedsHost | NeedsAlbum, u"NAME"_s, u"The picture's file name in the album."_s},
        {Command::Firmware, u"firmware"_s,
         u"Update the frame's firmware with a .bin file; the frame restarts with it."_s, NeedsHost,
         u"FILE"_s, u"The firmware file (.bin)."_s},
        {Command::Silence, u"silence"_s,
         u"Set the frame's quiet hours, when the slideshow pauses: --from and --to in local "
         u"time, or --off."_s,
         NeedsHost},
        {Command::Settings, u"settings"_s,
         u"Print the frame's settings: name, sound, auto sleep, wake sensitivity and max "
         u"sleep duration."_s,
         NeedsHost},
        {Command::SettingsSet, u"settings set"_s,
         u"Change the frame's settings. Those not given keep the frame's current values."_s,
         NeedsHost},
        {Command::LogsList, u"logs list"_s, u"List the frame's log files, newest first."_s,
         NeedsHost},
        {Command::LogsGet, u"logs get"_s,
         u"Download one of the frame's log files, bytes as the frame sent them."_s, NeedsHost,
         u"NAME"_s, u"The log file, as 'logs list' prints it."_s},
        {Command::LogsConfig, u"logs config"_s,
         u"Switch the frame's logging on or off and set how long it keeps its files; without "
         u"options, print the configuration."_s,
         NeedsHost},
        {Command::LogsDeleteAll, u"logs delete-all"_s,
         u"Delete every log file on the frame (needs --yes)."_s, NeedsHost},
        {Command::Erase, u"erase"_s,
         u"Erase all data on the frame and restore its factory settings (needs --yes)."_s,
         NeedsHost},
        {Command::Pull, u"pull"_s,
         u"Download every picture of an album into a folder. Pictures already in the folder "
         u"are skipped; progress goes to standard error."_s,
         NeedsHost | NeedsAlbum, u"DIR"_s,
         u"The folder to download into; made when it does not exist."_s},
        {Command::PlaylistList, u"playlist list"_s,
         u"List the frame's playlists, one a line: name, type and number of pictures, "
         u"separated by tabs."_s,
         NeedsHost | TakesJson},
        {Command::PlaylistShow, u"playlist show"_s,
         u"List a playlist's pictures in playing order, one a line: path, seconds as stored "
         u"(- when none) and display time, separated by tabs."_s,
         NeedsHost | TakesJson, u"NAME"_s, u"The playlist."_s},
        {Command::PlaylistCreate, u"playlist create"_s, u"Create an empty playlist."_s, NeedsHost,
         u"NAME"_s, u"The new playlist's name, as typed."_s},
        {Command::PlaylistDelete, u"playlist delete"_s, u"Delete a playlist from the frame."_s,
         NeedsHost, u"NAME"_s, u"The playlist to delete."_s},
        {Command::PlaylistAdd, u"playlist add"_s,
         u"Append pictures of an album to a playlist, each shown for --duration seconds. The "
         u"playlist's other pictures stay as they are."_s,
         NeedsHost | NeedsAlbum, u"NAME PICTURE..."_s,
         u"The playlist, then the pictures' file names in the album."_s},
        {Command::PlaylistPlay, u"playlist play"_s, u"Play a playlist from its first picture."_s,
         NeedsHost, u"NAME"_s, u"The playlist to play."_s},
        {Command::Completion, u"completion"_s,
         u"Print the shell completion script of this tool. Load it with "
         u"'source <(quillora-cli completion bash)', or install it as the completion of "
         u"quillora-cli."_s,
         NeedsNothing, u"SHELL"_s, u"The shell: bash."_s},
    };
    return table;
}

const CommandInfo *findCommand(const QString &name)
{
    for (const CommandInfo &info : commands()) {
        if (info.name == name)
            return &info;
    }
    return nullptr;
}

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
    qsizetype width = 0;
    for (const CommandInfo &info : commands())
        width = std::max(width, info.name.size());
    for (const CommandInfo &info : commands()) {
        // The first sentence of the summary is enough for the list.
        QString summary = info.summary;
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

ParsedCommandLine usageError(const QString &message, const QString &command = QString())
{
    ParsedCommandLine result;
    result.exitCode = ExitBadUsage;
    const QString helpCommand = command.isEmpty() ? u"--help"_s : command + u" --help"_s;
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

/// The image editor's slider bounds.
constexpr int adjustmentLimit = 100;
constexpr int maxRotation = 360;

/// A number (decimals allowed) within [min, max], or none.
std::optional<double> boundedNumber(const QString &text, double min, double max)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value) || value < min || value > max)
        return std::nullopt;
    return value;
}

/// A time of day written HH:MM (or H:MM) on a 24-hour clock, or none.
std::optional<QTime> timeOfDay(const QString &text)
{
    static const QRegularExpression pattern(u"^([01]?[0-9]|2[0-3]):([0-5][0-9])$"_s);
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return QTime(match.captured(1).toInt(), match.captured(2).toInt());
}

/// A whole number within [min, max], or none.
std::optional<int> boundedInt(const QString &text, int min, int max)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < min || value > max)
        return std::nullopt;
    return value;
}

/// A command's help as QCommandLineParser writes it, with the program named as the top-level
/// help names it rather than by the path it was started with.
QString helpText(const QCommandLineParser &parser)
{
    QString text = parser.helpText();
    const QString usage = u"Usage: "_s;
    if (text.startsWith(usage) && QCoreApplication::instance()) {
        const QString started = QCoreApplication::arguments().value(0);
        if (!started.isEmpty() && text.mid(usage.size()).startsWith(started))
            text.replace(usage.size(), started.size(), program);
    }
    return text;
}

} // namespace

bool hasFlag(int argc, char **argv, const char *flag)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], flag) == 0)
            return true;
        if (std::strcmp(argv[i], "--") == 0)
            return false;
    }
    return false;
}

namespace {

/// Reads the command line; with `optionsOut`, only finds the command and returns the options it
/// takes there (nothing else is checked).
ParsedCommandLine parseWith(const QStringList &arguments, QList<QCommandLineOption> *optionsOut)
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
            return parseCommandLine(QStringList{arguments.constFirst()} +
                                    arguments.mid(commandIndex + 1) + QStringList{u"--help"_s});
        }
        return {.standardOutput = topLevelHelp()};
    }
    if (first == u"-v" || first == u"--version") {
        return {.standardOutput =
                    u"%1 %2\n"_s.arg(program, QCoreApplication::applicationVersion())};
    }
    // "album" and "image" are followed by what to do with them.
    qsizetype commandWords = 1;
    const CommandInfo *info = findCommand(first);
    // Commands of two words where the first is a command of its own ("settings set").
    if (info && commandIndex + 1 < arguments.size()) {
        if (const CommandInfo *two = findCommand(first + u' ' + arguments.at(commandIndex + 1))) {
            info = two;
            commandWords = 2;
        }
    }
    if (!info && first == u"logs") {
        const QString action =
            commandIndex + 1 < arguments.size() ? arguments.at(commandIndex + 1) : QString();
        info = findCommand(first + u' ' + action);
        if (!info)
            return usageError(u"'logs' takes list, get, config or delete-all"_s);
        commandWords = 2;
    }
    if (!info && (first == u"album" || first == u"image" || first == u"playlist")) {
        const QString action =
            commandIndex + 1 < arguments.size() ? arguments.at(commandIndex + 1) : QString();
        info = findCommand(first + u' ' + action);
        if (!info)
            return usageError(first == u"album"      ? u"'album' takes create or delete"_s
                              : first == u"playlist" ? u"'playlist' takes list, show, create, "
                                                       u"delete, add or play"_s
                                                     : u"'image' takes delete"_s);
        commandWords = 2;
    }
    if (!info) {
        return usageError(first.startsWith(u'-') ? u"unknown option '%1'"_s.arg(first)
                                                 : u"unknown command '%1'"_s.arg(first));
    }

    QCommandLineParser parser;
    parser.setApplicationDescription(info->summary);
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    parser.addHelpOption();
    // Every option the command takes is also kept in `registered`, for shell completion.
    QList<QCommandLineOption> registered;
    const auto add = [&parser, &registered](const QCommandLineOption &option) {
        parser.addOption(option);
        registered.append(option);
    };
    add(demoOption);
    add(verboseOption);

    const QCommandLineOption host(
        u"host"_s, u"The frame's WiFi address, host[:port], as 'wifi' or 'info' print it."_s,
        u"ADDR"_s);
    const QCommandLineOption id(u"id"_s, u"The frame's Bluetooth UUID, as 'scan' lists it."_s,
                                u"UUID"_s);
    const QCommandLineOption seconds(
        u"seconds"_s,
        u"Stop scanning after N seconds (1 to 10); without it the scan runs its full length."_s,
        u"N"_s);
    const QCommandLineOption ssid(u"ssid"_s, u"The network to join, as typed (not trimmed)."_s,
                                  u"SSID"_s);
    const QCommandLineOption passwordFile(
        u"password-file"_s,
        u"Read the network's password from FILE, or from standard input when FILE is '-' (one "
        u"trailing line break is dropped)."_s,
        u"FILE"_s);
    const QCommandLineOption passwordStdin(
        u"password-stdin"_s,
        u"Read the network's password from standard input (one trailing line break is "
        u"dropped)."_s);
    const QCommandLineOption json(u"json"_s,
                                  u"Print the device information as the frame's JSON object."_s);
    const QCommandLineOption album(u"album"_s, u"The album (gallery) on the frame."_s, u"NAME"_s);
    const QCommandLineOption createAlbum(
        u"create-album"_s, u"Create the --album on the frame when it does not exist yet."_s);
    const QCommandLineOption orientation(u"orientation"_s,
                                         u"How the frame hangs: portrait (default) or "
                                         u"landscape."_s,
                                         u"portrait|landscape"_s);
    const QCommandLineOption fill(
        u"fill"_s,
        u"cover (default) crops the picture to fill the panel; contain fits it whole on a "
        u"margin."_s,
        u"cover|contain"_s);
    const QCommandLineOption color(u"color"_s,
                                   u"The margin colour of contain: #FFFFFF (default) or "
                                   u"#000000."_s,
                                   u"#FFFFFF|#000000"_s);
    const QString filterIds = ColorFilterManager::filterNames().join(u", "_s);
    const QCommandLineOption filter(
        u"filter"_s, u"The image editor's colour filter: %1."_s.arg(filterIds), u"ID"_s);
    const QCommandLineOption intensity(
        u"intensity"_s, u"The filter's strength in percent, 0 to 100 (default 100)."_s,
        u"PERCENT"_s);
    // One option per adjustment slider of the editor, in its order.
    QList<QCommandLineOption> adjustments;
    for (const QString &name : EditOptions::adjustmentNames())
        adjustments.append(QCommandLineOption(
            name, u"The editor's %1 slider, -100 to 100 (default 0)."_s.arg(name), u"N"_s));
    const QCommandLineOption rotate(
        u"rotate"_s,
        u"Turn the picture by DEGREES clockwise within the panel, -360 to 360 (decimals "
        u"allowed)."_s,
        u"DEGREES"_s);
    const QCommandLineOption flipHorizontal(u"flip-horizontal"_s,
                                            u"Mirror the picture left to right."_s);
    const QCommandLineOption flipVertical(u"flip-vertical"_s,
                                          u"Mirror the picture top to bottom."_s);
    const QCommandLineOption silenceFrom(
        u"from"_s, u"Start of the quiet hours, local time as HH:MM (24-hour clock)."_s, u"HH:MM"_s);
    const QCommandLineOption silenceTo(
        u"to"_s, u"End of the quiet hours, local time as HH:MM (24-hour clock)."_s, u"HH:MM"_s);
    const QCommandLineOption silenceOff(u"off"_s,
                                        u"Switch quiet hours off; the frame keeps their times."_s);
    const QCommandLineOption width(u"width"_s, u"The panel's width in pixels."_s, u"W"_s);
    const QCommandLineOption height(u"height"_s, u"The panel's height in pixels."_s, u"H"_s);
    const QCommandLineOption duration(
        u"duration"_s, u"Seconds each picture is shown, 10 to 300 (default 60)."_s, u"S"_s);

    const QCommandLineOption itemDuration(
        u"duration"_s,
        u"Seconds each added picture is shown, %1 to %2 (default 600, ten minutes)."_s.arg(
            QString::number(playlist::minCustomDuration),
            QString::number(playlist::maxCustomDuration)),
        u"S"_s);

    const Command command = info->command;
    if (info->needs & NeedsHost)
        add(host);
    if (info->needs & NeedsId)
        add(id);
    if (command == Command::Scan)
        add(seconds);
    if (command == Command::Wifi) {
        add(ssid);
        add(passwordFile);
        add(passwordStdin);
    }
    const QCommandLineOption playlistJson(
        u"json"_s, u"Print the frame's records as JSON, as the frame gave them."_s);
    const bool playlistCommand =
        command == Command::PlaylistList || command == Command::PlaylistShow;
    if (info->needs & TakesJson)
        add(playlistCommand ? playlistJson : json);
    if (info->needs & (NeedsAlbum | TakesAlbum))
        add(album);
    if (command == Command::Send)
        add(createAlbum);
    if (info->needs & TakesDisplay) {
        add(orientation);
        add(fill);
        add(color);
    }
    if (info->needs & TakesEdits) {
        add(filter);
        add(intensity);
        for (const QCommandLineOption &adjustment : std::as_const(adjustments))
            add(adjustment);
        add(rotate);
        add(flipHorizontal);
        add(flipVertical);
    }
    if (command == Command::Optimize) {
        add(width);
        add(height);
    }
    if (command == Command::Play)
        add(duration);
    if (command == Command::PlaylistAdd)
        add(itemDuration);
    if (command == Command::Silence) {
        add(silenceFrom);
        add(silenceTo);
        add(silenceOff);
    }
    for (const QCommandLineOption &option : settings_commands::options(command))
        add(option);
    if (optionsOut) {
        *optionsOut = registered;
        return {};
    }
    parser.addPositionalArgument(info->name, u"The command."_s, info->name);
    if (!info->positionalSyntax.isEmpty())
        parser.addPositionalArgument(info->positionalSyntax, info->positionalHelp);

    QStringList commandArguments{arguments.constFirst()};
    commandArguments += arguments.mid(1);
    commandArguments.remove(commandIndex, commandWords); // the command itself
    commandArguments.insert(1, info->name);
    if (!parser.parse(commandArguments))
        return usageError(parser.errorText(), info->name);
    if (parser.isSet(u"help"_s) || parser.isSet(u"help-all"_s))
        return {.standardOutput = helpText(parser)};

    Invocation run;
    run.command = command;
    run.demo = parser.isSet(demoOption);
    run.verbose = parser.isSet(verboseOption);
    const QStringList positional = parser.positionalArguments().mid(1);
    const auto fail = [&](const QString &message) { return usageError(message, info->name); };

    if (info->needs & NeedsHost) {
        if (run.demo && parser.isSet(host))
            return fail(u"--demo runs against the simulated frames: give --demo or --host, not "
                        u"both"_s);
        if (parser.isSet(host)) {
            run.host = parser.value(host);
            if (!isNetworkAddress(run.host))
                return fail(u"--host takes a host with an optional port, e.g. 192.168.1.20 or "
                            u"frame.local:80"_s);
        } else if (!run.demo) {
            return fail(u"--host is required"_s);
        }
    }
    if (info->needs & NeedsId) {
        if (parser.isSet(id)) {
            run.id = parser.value(id).toLower();
            if (!isUuidText(run.id))
                return fail(u"--id takes a UUID as 'scan' lists it, e.g. "
                            u"00000000-0000-0000-0000-a4c1385e2f01"_s);
        } else if (!run.demo) {
            return fail(u"--id is required"_s);
        }
    }
    if (command == Command::Scan && parser.isSet(seconds)) {
        const std::optional<int> value = boundedInt(parser.value(seconds), 1, maxScanSeconds);
        if (!value)
            return fail(u"--seconds takes a whole number from 1 to %1"_s.arg(maxScanSeconds));
        run.scanSeconds = *value;
    }
    if (command == Command::Wifi) {
        if (!parser.isSet(ssid))
            return fail(u"--ssid is required"_s);
        run.ssid = parser.value(ssid);
        if (parser.isSet(passwordFile) == parser.isSet(passwordStdin))
            return fail(u"give the password with exactly one of --password-file FILE and "
                        u"--password-stdin"_s);
        // "--password-file -" reads standard input, as "-" does for every input file.
        run.passwordFromStdin =
            parser.isSet(passwordStdin) || parser.value(passwordFile) == standardStream;
        if (!run.passwordFromStdin)
            run.passwordFile = parser.value(passwordFile);
    }
    run.json = (info->needs & TakesJson) && parser.isSet(json);
    if (info->needs & NeedsAlbum) {
        if (!parser.isSet(album))
            return fail(u"--album is required"_s);
        run.album = parser.value(album);
    } else if (info->needs & TakesAlbum) {
        run.album = parser.isSet(album) ? parser.value(album) : u"default"_s;
    }
    run.createAlbum = command == Command::Send && parser.isSet(createAlbum);
    if (info->needs & TakesDisplay) {
        if (parser.isSet(orientation)) {
            const QString value = parser.value(orientation);
            if (value != u"portrait" && value != u"landscape")
                return fail(u"--orientation takes portrait or landscape"_s);
            run.display.orientation = value;
        }
        if (parser.isSet(fill)) {
            const QString value = parser.value(fill);
            if (value != u"cover" && value != u"contain")
                return fail(u"--fill takes cover or contain"_s);
            run.display.fillMode = value;
        }
        if (parser.isSet(color)) {
            // The two margin colours the application offers.
            const QString value = parser.value(color).toUpper();
            if (value != u"#FFFFFF" && value != u"#000000")
                return fail(u"--color takes #FFFFFF or #000000"_s);
            run.display.fillColor = value;
        }
    }
    if (info->needs & TakesEdits) {
        // The edits the image editor would make, only when one is asked for: without them
        // the picture goes the way it always has.
        EditOptions edits;
        bool edited = false;
        if (parser.isSet(filter)) {
            const QString id = parser.value(filter);
            if (!ColorFilterManager::filterNames().contains(id))
                return fail(u"--filter takes one of %1"_s.arg(filterIds));
            edits.selectedFilter = id;
            edited = true;
        }
        if (parser.isSet(intensity)) {
            if (!parser.isSet(filter))
                return fail(u"--intensity needs --filter"_s);
            const std::optional<double> value = boundedNumber(parser.value(intensity), 0, 100);
            if (!value)
                return fail(u"--intensity takes a percentage from 0 to 100"_s);
            edits.filterIntensities.insert(edits.selectedFilter, *value);
        } else if (parser.isSet(filter)) {
            // The editor's strength for a chosen filter: full.
            edits.filterIntensities.insert(edits.selectedFilter, 100.0);
        }
        for (const QCommandLineOption &adjustment : std::as_const(adjustments)) {
            if (!parser.isSet(adjustment))
                continue;
            const QString name = adjustment.names().constFirst();
            const std::optional<double> value =
                boundedNumber(parser.value(adjustment), -adjustmentLimit, adjustmentLimit);
            if (!value)
                return fail(u"--%1 takes a number from -100 to 100"_s.arg(name));
            edits.adjustments.insert(name, *value);
            edited = true;
        }
        if (parser.isSet(rotate)) {
            const std::optional<double> value =
                boundedNumber(parser.value(rotate), -maxRotation, maxRotation);
            if (!value)
                return fail(u"--rotate takes degrees from -360 to 360"_s);
            edits.rotation = editor_geometry::normalizeRotation(*value);
            edited = true;
        }
        if (parser.isSet(flipHorizontal)) {
            edits.horizontalFlip = true;
            edited = true;
        }
        if (parser.isSet(flipVertical)) {
            edits.verticalFlip = true;
            edited = true;
        }
        if (edited)
            run.edits = edits;
    }
    if (command == Command::Optimize) {
        if (parser.isSet(width) != parser.isSet(height) || (!parser.isSet(width) && !run.demo))
            return fail(u"--width and --height are required"_s);
        if (parser.isSet(width)) {
            const std::optional<int> w = boundedInt(parser.value(width), 1, 65535);
            const std::optional<int> h = boundedInt(parser.value(height), 1, 65535);
            if (!w || !h)
                return fail(u"--width and --height take whole numbers from 1 to 65535"_s);
            run.width = *w;
            run.height = *h;
        }
    }
    if (command == Command::Silence) {
        const bool times = parser.isSet(silenceFrom) || parser.isSet(silenceTo);
        if (parser.isSet(silenceOff) == times ||
            (times && !(parser.isSet(silenceFrom) && parser.isSet(silenceTo))))
            return fail(u"give --from HH:MM and --to HH:MM, or --off"_s);
        run.silenceOn = times;
        if (times) {
            const std::optional<QTime> from = timeOfDay(parser.value(silenceFrom));
            const std::optional<QTime> to = timeOfDay(parser.value(silenceTo));
            if (!from || !to)
                return fail(u"--from and --to take a time of day as HH:MM, e.g. 22:30"_s);
            run.silenceFrom = *from;
            run.silenceTo = *to;
        }
    }
    if (command == Command::Play && parser.isSet(duration)) {
        const std::optional<int> value =
            boundedInt(parser.value(duration), minDuration, maxDuration);
        if (!value)
            return fail(u"--duration takes seconds from %1 to %2"_s.arg(
                QString::number(minDuration), QString::number(maxDuration)));
        run.duration = *value;
    }
    if (command == Command::PlaylistAdd && parser.isSet(itemDuration)) {
        const std::optional<int> value =
            boundedInt(parser.value(itemDuration), int(playlist::minCustomDuration),
                       int(playlist::maxCustomDuration));
        if (!value)
            return fail(u"--duration takes seconds from %1 to %2 (5 minutes to 7 days)"_s.arg(
                QString::number(playlist::minCustomDuration),
                QString::number(playlist::maxCustomDuration)));
        run.itemDuration = *value;
    }

    if (settings_commands::handles(command)) {
        if (const std::optional<QString> complaint =
                settings_commands::readOptions(parser, command, positional, run))
            return fail(*complaint);
    }

    // Positional arguments.
    if (info->positionalSyntax.isEmpty()) {
        // A stray word after `wifi` may be a password typed by mistake: it is not repeated.
        if (!positional.isEmpty())
            return fail(command == Command::Wifi
                            ? u"unexpected argument"_s
                            : u"unexpected argument '%1'"_s.arg(positional.constFirst()));
    } else if (command == Command::Send) {
        if (positional.isEmpty())
            return fail(u"give at least one picture FILE"_s);
    } else if (command == Command::Optimize) {
        if (positional.size() != 2)
            return fail(u"give the picture IN and the JPEG file OUT"_s);
    } else if (command == Command::Show) {
        if (positional.size() != 1)
            return fail(u"give one picture FILE of the album"_s);
    } else if (command == Command::AlbumCreate || command == Command::AlbumDelete ||
               command == Command::ImageDelete) {
        const QString what = command == Command::ImageDelete ? u"picture"_s : u"album"_s;
        if (positional.size() != 1 || positional.constFirst().isEmpty())
            return fail(u"give one %1 NAME"_s.arg(what));
    } else if (command == Command::PlaylistShow || command == Command::PlaylistCreate ||
               command == Command::PlaylistDelete || command == Command::PlaylistPlay) {
        if (positional.size() != 1 || positional.constFirst().isEmpty())
            return fail(u"give one playlist NAME"_s);
        run.playlist = positional.constFirst();
    } else if (command == Command::PlaylistAdd) {
        if (positional.size() < 2 || positional.constFirst().isEmpty())
            return fail(u"give the playlist NAME and at least one PICTURE of the album"_s);
        run.playlist = positional.constFirst();
    } else if (command == Command::Firmware) {
        if (positional.size() != 1)
            return fail(u"give one firmware FILE"_s);
    } else if (command == Command::Completion) {
        if (positional != QStringList{u"bash"_s})
            return fail(u"give the shell: bash"_s);
        return {.standardOutput = bashCompletion()};
    } else if (command == Command::Pull) {
        if (positional.size() != 1 || positional.constFirst().isEmpty())
            return fail(u"give the folder DIR to download into"_s);
        const QFileInfo folder(positional.constFirst());
        if (folder.exists() && !folder.isDir())
            return fail(u"'%1' is not a folder"_s.arg(positional.constFirst()));
    }
    run.files = command == Command::PlaylistAdd ? positional.mid(1) : positional;

    // Local files are checked before anything reaches a frame.
    QStringList toRead = command == Command::Send ? positional : QStringList();
    if (command == Command::Optimize || command == Command::Firmware)
        toRead = {positional.constFirst()};
    if (command == Command::Wifi && !run.passwordFile.isEmpty())
        toRead = {run.passwordFile};
    // "-" is standard input, which can be read once.
    if (toRead.count(standardStream) > 1)
        return fail(u"standard input ('-') can be read only once"_s);
    for (const QString &file : std::as_const(toRead)) {
        const QFileInfo fileInfo(file);
        if (file != standardStream && (!fileInfo.isFile() || !fileInfo.isReadable()))
            return fail(u"cannot read '%1'"_s.arg(file));
    }
    return {.invocation = run};
}

} // namespace

ParsedCommandLine parseCommandLine(const QStringList &arguments)
{
    return parseWith(arguments, nullptr);
}

QString bashCompletion()
{
    // Built from the same command table and options as the parser, so that it cannot drift.
    QStringList topWords;
    QString cases;
    for (const CommandInfo &info : commands()) {
        const QStringList words = info.name.split(u' ');
        if (!topWords.contains(words.constFirst()))
            topWords.append(words.constFirst());
        QList<QCommandLineOption> options;
        parseWith(QStringList{program} + words, &options);
        QStringList names{u"--help"_s};
        QStringList valueCases;
        QStringList freeValues;
        for (const QCommandLineOption &option : std::as_const(options)) {
            QStringList spelled;
            for (const QString &name : option.names())
                spelled.append((name.size() == 1 ? u"-"_s : u"--"_s) + name);
            names += spelled;
            const QString value = option.valueName();
            if (value.isEmpty())
                continue;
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
        if (!freeValues.isEmpty())
            valueCases += u"            %1) return ;;\n"_s.arg(freeValues.join(u'|'));
        // What the words after the options are: local files, a folder, a shell, or names
        // the frame knows (not completed).
        QString positional = u"none"_s;
        if (info.command == Command::Send || info.command == Command::Optimize ||
            info.command == Command::Firmware)
            positional = u"files"_s;
        else if (info.command == Command::Pull)
            positional = u"folders"_s;
        else if (info.command == Command::Completion)
            positional = u"bash"_s;
        cases += u"        \"%1\")\n            options=\"%2\"\n            positional=%3\n"
                 u"            case $prev in\n%4            esac\n            ;;\n"_s.arg(
                     info.name, names.join(u' '), positional, valueCases.join(QString()));
    }
    // A group's second words, gathered per group.
    QMap<QString, QStringList> groups;
    for (const CommandInfo &info : commands()) {
        const QStringList words = info.name.split(u' ');
        if (words.size() == 2)
            groups[words.constFirst()].append(words.constLast());
    }
    QString groupCases;
    for (auto it = groups.cbegin(); it != groups.cend(); ++it)
        groupCases += u"        %1) seconds=\"%2\" ;;\n"_s.arg(it.key(), it.value().join(u' '));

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
