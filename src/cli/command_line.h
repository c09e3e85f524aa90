#pragma once

#include "models/display_settings.h"
#include "models/edit_options.h"

#include <QString>
#include <QStringList>
#include <QTime>

#include <optional>

namespace quillora::cli {

/// The tool's subcommands.
enum class Command {
    Scan,
    Wake,
    Wifi,
    Info,
    Albums,
    Images,
    Send,
    Optimize,
    Show,
    Play,
    Stop,
    Clear,
    Sleep,
    AlbumCreate,
    AlbumDelete,
    ImageDelete,
    Pull,
    Firmware,
    Silence,
    PlaylistList,
    PlaylistShow,
    PlaylistCreate,
    PlaylistDelete,
    PlaylistAdd,
    PlaylistPlay,
    // The frame's settings, its log files and its factory reset (settings_commands.cpp).
    Settings,
    SettingsSet,
    LogsList,
    LogsGet,
    LogsConfig,
    LogsDeleteAll,
    Erase,
    Completion, ///< prints the shell completion script; handled while parsing
};

/// Exit codes of the tool.
enum ExitCode : int {
    ExitSuccess = 0,
    ExitFailed = 1,   ///< the frame refused or failed; its user message was printed
    ExitBadUsage = 2, ///< the command line or an input file is wrong; nothing was sent
};

/// One run of the tool as its command line asks for it, checked and with defaults filled in.
struct Invocation
{
    Command command = Command::Info;
    bool demo = false;
    QString demoLink{}; ///< "slow", or empty for the full-speed loopback link
    bool verbose = false;
    bool json = false;

    QString host{};      ///< host[:port] of the frame's REST API; empty in demo mode
    QString id{};        ///< peripheral UUID text, lower case; may be empty in demo mode
    int scanSeconds = 0; ///< 0: the whole scan, as the discovery screen runs it

    QString ssid{};
    QString passwordFile{};
    bool passwordFromStdin = false;

    QString album{};
    bool createAlbum = false; ///< send: create --album on the frame when it is missing
    DisplaySettings display{};
    /// send, optimize: the image editor's edits, none when no edit option was given (the
    /// picture is then only fitted to the panel).
    std::optional<EditOptions> edits{};
    int width = 0; ///< optimize: panel size; 0 when --demo gives it
    int height = 0;
    int duration = 60; ///< play: seconds per picture
    /// silence: quiet hours on from `silenceFrom` to `silenceTo` (local times), or off.
    bool silenceOn = false;
    QTime silenceFrom{};
    QTime silenceTo{};
    /// settings set: the settings to change; those left out keep the frame's values.
    std::optional<QString> settingsName{}; ///< as given; not blank
    std::optional<bool> settingsBeep{};
    std::optional<qint64> settingsAutoSleep{};
    std::optional<qint64> settingsWakeSensitivity{};
    std::optional<qint64> settingsMaxSleep{};
    /// logs config: logging on or off and the days the frame keeps its files; none keeps them.
    std::optional<bool> logOn{};
    std::optional<qint64> logKeepDays{};
    /// logs get: the file to write the log into; empty: standard output.
    QString outputFile{};
    /// --yes: the user confirmed an operation that cannot be undone.
    bool confirmed = false;
    QStringList files{};
    /// playlist show, create, delete, add, play: the playlist's name, as typed.
    QString playlist{};
    /// playlist add: seconds each added picture stays on show (the editor's "10 min").
    qint64 itemDuration = 600;
};

/// What the command line gave: either a run, or text to print and an exit code (help, version,
/// bad usage).
struct ParsedCommandLine
{
    std::optional<Invocation> invocation{};
    QString standardOutput{};
    QString standardError{};
    int exitCode = ExitSuccess;
};

/// Reads the whole command line (`arguments` starts with the program). Never exits the process.
ParsedCommandLine parseCommandLine(const QStringList &arguments);

/// The bash completion script of the tool, made from the same commands and options as the
/// parser: commands, their options, the values of options that take a fixed set, and local
/// files or folders where a command reads them.
QString bashCompletion();

/// "-" as an input file is standard input, and as optimize's output standard output.
inline const QString standardStream = QStringLiteral("-");

/// Whether the arguments hold `flag` (before any "--"). For what must be known before the
/// application object is made: --demo (the simulated frames draw their sample pictures with
/// fonts) and --verbose (Qt's start-up messages).
bool hasFlag(int argc, char **argv, const char *flag);

} // namespace quillora::cli
