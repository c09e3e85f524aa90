/*
 * Holds the single list in which a command is looked up by its words or by its enum value, with
 * the functions that read its options and run it. commandTable() builds the list on its first call
 * and keeps it for the rest of the process; findCommand() and specOf() search it from the top and
 * hand out a pointer or reference into it, so nothing is copied or owned by the caller.
 * CommandRunner::run() takes its entry from specOf() and calls the entry's run without a null
 * check. The number readers at the end refuse a value out of range instead of clamping it.
 */
#include "command_table.h"

#include "album_commands.h"
#include "bluetooth_commands.h"
#include "console.h"
#include "frame_commands.h"
#include "picture_commands.h"
#include "playlist_commands.h"
#include "settings_commands.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace quillora::cli {

namespace {

// makeTable() copies both texts into the entries, so they have to be constructed before
// commandTable() is first called. That holds for calls made from main() onwards, but not for one
// made by a static initialiser in another source file.
const QString deviceJsonHelp = u"Print the device information as the frame's JSON object."_s;
const QString recordsJsonHelp = u"Print the frame's records as JSON, as the frame gave them."_s;

// Follows the contract of CommandSpec::read: a returned text is the usage complaint, and no value
// means the words were accepted. Nothing is stored in the run, because bash is the one shell taken
// and printCompletion() needs no argument.
std::optional<QString> readShell(const OptionReading &reading)
{
    // Comparing whole lists checks the count and the word at once: no word, "zsh", "Bash" and
    // "bash extra" are all refused, and only the single word "bash" passes.
    if (reading.positional != QStringList{u"bash"_s})
        return u"give the shell: bash"_s;
    return std::nullopt;
}

// The runner is left unnamed because no frame is involved: neither http() nor bluetooth() is
// called, so no connection object is made. There is nothing to await either; the co_return is what
// makes this a coroutine with the signature the table's run field requires.
QCoro::Task<int> printCompletion(CommandRunner &)
{
    const QString script = bashCompletion();
    // Console::out() adds a line break of its own, so one at the end of the script is taken off
    // first. The bool counts as the number of characters to chop: "a\n" loses 1 and is printed as
    // "a\n", while "a" loses 0 and is printed the same way.
    Console::out(script.chopped(script.endsWith(u'\n')));
    co_return ExitSuccess;
}

// The playlist functions stay behind an alias because some share a name with frame_commands, such
// as show and play; a using-directive for both would make those names ambiguous. Function names
// that could also be found elsewhere, such as sleep, are written with their namespace in the
// entries for the same reason.
QList<CommandSpec> makeTable()
{
    using namespace album_commands;
    using namespace bluetooth_commands;
    using namespace frame_commands;
    using namespace picture_commands;
    using namespace settings_commands;
    namespace playlists = playlist_commands;
    // Designated initialisers must follow the order in which CommandSpec declares its fields, or
    // the entry does not compile. A field left out keeps its default: a null options, read or
    // inputs, no shared options, no --json. The run field must be set in each entry, since it is
    // called unchecked. Needs are bits joined with |: images has NeedsHost | NeedsAlbum, 1 + 4 =
    // 5, so --album is required, while send has NeedsHost | TakesAlbum, 1 + 8 = 9, and falls back
    // to the default album. An entry with positionalSyntax also has a read, which is where its
    // words are judged.
    return {
        {.command = Command::Scan,
         .name = u"scan"_s,
         .summary = u"List the frames found over Bluetooth: UUID, name and signal strength."_s,
         .options = scanOptions,
         .read = readScan,
         .run = scan},
        {.command = Command::Wake,
         .name = u"wake"_s,
         .summary = u"Connect to a frame over Bluetooth, wake it and disconnect."_s,
         .needs = NeedsId,
         .run = wake},
        {.command = Command::Wifi,
         .name = u"wifi"_s,
         .summary = u"Give a frame WiFi credentials over Bluetooth and print the address it "
                    u"gets. The password is read from a file or from standard input, never "
                    u"from the command line."_s,
         .needs = NeedsId,
         .options = wifiOptions,
         .read = readWifi,
         .inputs = wifiInputs,
         .run = wifi},
        {.command = Command::Info,
         .name = u"info"_s,
         .summary = u"Print the frame's device information."_s,
         .needs = NeedsHost,
         .jsonHelp = deviceJsonHelp,
         .run = info},
        {.command = Command::Albums,
         .name = u"albums"_s,
         .summary = u"List the frame's albums."_s,
         .needs = NeedsHost,
         .jsonHelp = recordsJsonHelp,
         .run = albums},
        {.command = Command::Images,
         .name = u"images"_s,
         .summary = u"List the pictures of an album."_s,
         .needs = NeedsHost | NeedsAlbum,
         .jsonHelp = recordsJsonHelp,
         .run = images},
        {.command = Command::Send,
         .name = u"send"_s,
         .summary = u"Fit pictures to the frame's panel and send them. One picture is shown at "
                    u"once; several are uploaded into the album."_s,
         .needs = NeedsHost | TakesAlbum,
         .positionalSyntax = u"FILE..."_s,
         .positionalHelp = u"The pictures to send."_s,
         .options = sendOptions,
         .read = readSend,
         .inputs = sendInputs,
         .completes = Completes::Files,
         .run = send},
        {.command = Command::Optimize,
         .name = u"optimize"_s,
         .summary = u"Write the JPEG the frame would receive for a picture, without any frame."_s,
         .positionalSyntax = u"IN OUT"_s,
         .positionalHelp = u"The picture to read and the JPEG file to write."_s,
         .options = optimizeOptions,
         .read = readOptimize,
         .inputs = firstFile,
         .completes = Completes::Files,
         .run = optimize},
        {.command = Command::Show,
         .name = u"show"_s,
         .summary = u"Show a picture of an album on the frame."_s,
         .needs = NeedsHost | NeedsAlbum,
         .positionalSyntax = u"FILE"_s,
         .positionalHelp = u"The picture's file name in the album."_s,
         .read = readShow,
         .run = frame_commands::show},
        {.command = Command::Play,
         .name = u"play"_s,
         .summary = u"Play an album as a slideshow."_s,
         .needs = NeedsHost | NeedsAlbum,
         .options = playOptions,
         .read = readPlay,
         .run = frame_commands::play},
        {.command = Command::Stop,
         .name = u"stop"_s,
         .summary = u"Stop the slideshow or playlist the frame plays."_s,
         .needs = NeedsHost,
         .run = stop},
        {.command = Command::Clear,
         .name = u"clear"_s,
         .summary = u"Clear the frame's screen."_s,
         .needs = NeedsHost,
         .run = clear},
        {.command = Command::Sleep,
         .name = u"sleep"_s,
         .summary = u"Put the frame to sleep. Prints nothing on success."_s,
         .needs = NeedsHost,
         .run = frame_commands::sleep},
        {.command = Command::AlbumCreate,
         .name = u"album create"_s,
         .summary = u"Create an album on the frame."_s,
         .needs = NeedsHost,
         .positionalSyntax = u"NAME"_s,
         .positionalHelp = u"The new album's name, as typed."_s,
         .read = readAlbumName,
         .run = albumCreate},
        {.command = Command::AlbumDelete,
         .name = u"album delete"_s,
         .summary = u"Delete an album and every picture in it from the frame."_s,
         .needs = NeedsHost,
         .positionalSyntax = u"NAME"_s,
         .positionalHelp = u"The album to delete."_s,
         .read = readAlbumName,
         .run = albumDelete},
        {.command = Command::ImageDelete,
         .name = u"image delete"_s,
         .summary = u"Delete a picture of an album."_s,
         .needs = NeedsHost | NeedsAlbum,
         .positionalSyntax = u"NAME"_s,
         .positionalHelp = u"The picture's file name in the album."_s,
         .read = readPictureName,
         .run = imageDelete},
        {.command = Command::Firmware,
         .name = u"firmware"_s,
         .summary = u"Update the frame's firmware with a .bin file; the frame restarts with it."_s,
         .needs = NeedsHost,
         .positionalSyntax = u"FILE"_s,
         .positionalHelp = u"The firmware file (.bin)."_s,
         .read = readFirmware,
         .inputs = firstFile,
         .completes = Completes::Files,
         .run = firmware},
        {.command = Command::Silence,
         .name = u"silence"_s,
         .summary = u"Set the frame's quiet hours, when the slideshow pauses: --from and --to in "
                    u"local time, or --off."_s,
         .needs = NeedsHost,
         .options = silenceOptions,
         .read = readSilence,
         .run = silence},
        {.command = Command::Settings,
         .name = u"settings"_s,
         .summary = u"Print the frame's settings: name, sound, auto sleep, wake sensitivity and "
                    u"max sleep duration."_s,
         .needs = NeedsHost,
         .jsonHelp = u"Print the settings as the frame's JSON values."_s,
         .run = showSettings},
        {.command = Command::SettingsSet,
         .name = u"settings set"_s,
         .summary = u"Change the frame's settings. Those not given keep the frame's current "
                    u"values."_s,
         .needs = NeedsHost,
         .options = settingsSetOptions,
         .read = readSettingsSet,
         .run = setSettings},
        {.command = Command::LogsList,
         .name = u"logs list"_s,
         .summary = u"List the frame's log files, newest first."_s,
         .needs = NeedsHost,
         .jsonHelp = u"Print the names as a JSON array."_s,
         .run = listLogs},
        {.command = Command::LogsGet,
         .name = u"logs get"_s,
         .summary = u"Download one of the frame's log files, bytes as the frame sent them."_s,
         .needs = NeedsHost,
         .positionalSyntax = u"NAME"_s,
         .positionalHelp = u"The log file, as 'logs list' prints it."_s,
         .options = logsGetOptions,
         .read = readLogsGet,
         .run = getLog},
        {.command = Command::LogsConfig,
         .name = u"logs config"_s,
         .summary = u"Switch the frame's logging on or off and set how long it keeps its files; "
                    u"without options, print the configuration."_s,
         .needs = NeedsHost,
         .options = logsConfigOptions,
         .read = readLogsConfig,
         .run = configureLogs},
        {.command = Command::LogsDeleteAll,
         .name = u"logs delete-all"_s,
         .summary = u"Delete every log file on the frame (needs --yes)."_s,
         .needs = NeedsHost,
         .options = confirmOptions,
         .read = readLogsDeleteAll,
         .run = deleteAllLogs},
        {.command = Command::Erase,
         .name = u"erase"_s,
         .summary = u"Erase all data on the frame and restore its factory settings (needs "
                    u"--yes)."_s,
         .needs = NeedsHost,
         .options = confirmOptions,
         .read = readErase,
         .run = erase},
        {.command = Command::Pull,
         .name = u"pull"_s,
         .summary = u"Download every picture of an album into a folder. Pictures already in the "
                    u"folder are skipped; progress goes to standard error."_s,
         .needs = NeedsHost | NeedsAlbum,
         .positionalSyntax = u"DIR"_s,
         .positionalHelp = u"The folder to download into; made when it does not exist."_s,
         .read = readPull,
         .completes = Completes::Folders,
         .run = pull},
        {.command = Command::PlaylistList,
         .name = u"playlist list"_s,
         .summary = u"List the frame's playlists, one a line: name, type and number of pictures, "
                    u"separated by tabs."_s,
         .needs = NeedsHost,
         .jsonHelp = recordsJsonHelp,
         .run = playlists::list},
        {.command = Command::PlaylistShow,
         .name = u"playlist show"_s,
         .summary = u"List a playlist's pictures in playing order, one a line: path, seconds as "
                    u"stored (- when none) and display time, separated by tabs."_s,
         .needs = NeedsHost,
         .positionalSyntax = u"NAME"_s,
         .positionalHelp = u"The playlist."_s,
         .jsonHelp = recordsJsonHelp,
         .read = playlists::readName,
         .run = playlists::show},
        {.command = Command::PlaylistCreate,
         .name = u"playlist create"_s,
         .summary = u"Create an empty playlist."_s,
         .needs = NeedsHost,
         .positionalSyntax = u"NAME"_s,
         .positionalHelp = u"The new playlist's name, as typed."_s,
         .read = playlists::readName,
         .run = playlists::create},
        {.command = Command::PlaylistDelete,
         .name = u"playlist delete"_s,
         .summary = u"Delete a playlist from the frame."_s,
         .needs = NeedsHost,
         .positionalSyntax = u"NAME"_s,
         .positionalHelp = u"The playlist to delete."_s,
         .read = playlists::readName,
         .run = playlists::remove},
        {.command = Command::PlaylistAdd,
         .name = u"playlist add"_s,
         .summary = u"Append pictures of an album to a playlist, each shown for --duration "
                    u"seconds. The playlist's other pictures stay as they are."_s,
         .needs = NeedsHost | NeedsAlbum,
         .positionalSyntax = u"NAME PICTURE..."_s,
         .positionalHelp = u"The playlist, then the pictures' file names in the album."_s,
         .options = playlists::addOptions,
         .read = playlists::readAdd,
         .run = playlists::add},
        {.command = Command::PlaylistPlay,
         .name = u"playlist play"_s,
         .summary = u"Play a playlist from its first picture."_s,
         .needs = NeedsHost,
         .positionalSyntax = u"NAME"_s,
         .positionalHelp = u"The playlist to play."_s,
         .read = playlists::readName,
         .run = playlists::play},
        {.command = Command::Completion,
         .name = u"completion"_s,
         .summary = u"Print the shell completion script of this tool. Load it with "
                    u"'source <(quillora-cli completion bash)', or install it as the completion "
                    u"of quillora-cli."_s,
         .positionalSyntax = u"SHELL"_s,
         .positionalHelp = u"The shell: bash."_s,
         .read = readShell,
         .completes = Completes::Shell,
         .run = printCompletion},
    };
}

} // namespace

// Callers may keep the reference, and pointers to single entries, until the process exits: the
// list is const, so it is never resized or detached.
const QList<CommandSpec> &commandTable()
{
    // Built on the first call and not at program start; the language makes this initialisation
    // happen once even when threads race for it.
    static const QList<CommandSpec> table = makeTable();
    return table;
}

// The match is exact and case-sensitive over the whole name, so the two words of a command have to
// arrive joined by one space: "album create" is found, "album" alone gives null. The caller has to
// check for null before using the result.
const CommandSpec *findCommand(const QString &name)
{
    for (const CommandSpec &spec : commandTable()) {
        // The first match wins, so a second entry with the same name could never be reached by its
        // words.
        if (spec.name == name)
            return &spec;
    }
    return nullptr;
}

// Unlike findCommand(), this has no result for a miss: the caller must pass a Command that has an
// entry. Adding an enumerator therefore means adding its entry to makeTable() too.
const CommandSpec &specOf(Command command)
{
    for (const CommandSpec &spec : commandTable()) {
        if (spec.command == command)
            return spec;
    }
    // Reaching this point is undefined behaviour in a release build, not a reported error, so it
    // must stay impossible.
    Q_UNREACHABLE();
}

namespace reading {

// Both bounds are included. With 1 and 60, "60" gives 60, while "61", "30s" and an empty text give
// none. The caller can't tell a malformed text from one out of range, so its complaint has to
// cover both.
std::optional<int> boundedInt(const QString &text, int min, int max)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    // The ok flag has to be tested as well as the range, because a failed conversion yields 0:
    // with bounds 0 and 10, "abc" would otherwise be taken for a valid 0. A number too large for
    // int also clears the flag.
    if (!ok || value < min || value > max)
        return std::nullopt;
    return value;
}

std::optional<double> boundedNumber(const QString &text, double min, double max)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value) || value < min || value > max)
        return std::nullopt;
    return value;
}

} // namespace reading

} // namespace quillora::cli
