/*
 * Reads and changes the frame's settings and logs, and erases the frame, from the command line.
 * For a command with options, one function declares them, a read function checks them without
 * contacting the frame and stores them in the shared Invocation, and a coroutine then acts on that
 * Invocation through HttpService. A read function returns the complaint, or nothing when the input
 * is accepted. A setting that was not given stays an empty optional, which tells the coroutine to
 * keep the frame's own value.
 */
#include "settings_commands.h"

#include "command_runner.h"
#include "command_support.h"
#include "console.h"
#include "models/device_model.h"
#include "models/device_settings.h"
#include "progress_line.h"
#include "services/http_service.h"
#include "services/transfer.h"
#include "session/device_logs_session.h"
#include "utils/file_write.h"
#include "utils/json.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace quillora::cli::settings_commands {

namespace {

/// A value of `table` given as decimal text, or none.
std::optional<qint64> tableValue(const QString &text, const QList<device_settings::Option> &table)
{
    // The text has to parse as a decimal number and that number has to be in the table: with 180
    // in it, "180" gives 180, while "3m" fails to parse and "181" is not found.
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    if (!ok || !device_settings::optionFor(table, value))
        return std::nullopt;
    return value;
}

/// "3 min (180)": the screen's label and the value the frame holds.
QString shownSetting(const QList<device_settings::Option> &table, qint64 value)
{
    return u"%1 (%2)"_s.arg(device_settings::labelForValue(table, QString::number(value)),
                            QString::number(value));
}

QString jsonText(const QJsonDocument &document)
{
    // Indented output ends with a newline, which the trimming takes off.
    return QString::fromUtf8(document.toJson(QJsonDocument::Indented)).trimmed();
}

/// A log file for a terminal: each line shown safely (a log holds what the frame wrote).
QByteArray shownOnTerminal(const QByteArray &bytes)
{
    // Splitting first keeps the line structure: Console::safe() sees only the content of each
    // line, and the join puts the breaks back. Decoding replaces invalid UTF-8, so the result is
    // for viewing and is not a faithful copy of the file.
    QStringList lines = QString::fromUtf8(bytes).split(u'\n');
    for (QString &line : lines)
        line = Console::safe(line);
    return lines.join(u'\n').toUtf8();
}

} // namespace

QCoro::Task<int> showSettings(CommandRunner &runner)
{
    HttpService &http = runner.http();
    const DeviceModel device = co_await http.getDeviceInfo();
    if (runner.invocation().json) {
        // The frame's own values under its own keys.
        const QJsonObject record = device.toJson().toJsonObject();
        QJsonObject settings;
        for (const QString &key :
             {u"name"_s, u"beep_on"_s, u"max_idle"_s, u"idx_wake_sens"_s, u"sleep_duration"_s}) {
            // A key the record lacks is left out of the output instead of appearing as null.
            if (record.contains(key))
                settings.insert(key, record.value(key));
        }
        Console::out(jsonText(QJsonDocument(settings)));
        co_return ExitSuccess;
    }
    Console::out(u"Name: "_s + Console::safe(device.name()));
    Console::out(u"Sound Feedback: "_s + (device.beepOn() ? u"On"_s : u"Off"_s));
    Console::out(u"Auto Sleep: "_s +
                 shownSetting(device_settings::autoSleepOptions(), device.maxIdleTime()));
    Console::out(u"Wake Sensitivity: "_s +
                 shownSetting(device_settings::wakeSensitivityOptions(), device.wakeSensitivity()));
    Console::out(u"Max Sleep Duration: "_s +
                 shownSetting(device_settings::maxSleepOptions(), device.sleepDuration()));
    co_return ExitSuccess;
}

QCoro::Task<int> setSettings(CommandRunner &runner)
{
    const Invocation &run = runner.invocation();
    HttpService &http = runner.http();
    // The settings screen saves all five together: those not given are the frame's own.
    const DeviceModel device = co_await http.getDeviceInfo();
    device_settings::Values values = device_settings::valuesOf(device);
    if (run.settingsName) {
        // As on the settings screen: the frame's own name may be given back as it is.
        if (const auto error = device_settings::nameError(*run.settingsName, device.name()))
            co_return badInput(u"--name: "_s + *error);
        // Reached only when the name was accepted, so a refused name ends the command before
        // anything is written to the frame.
        values.name = device_settings::nameToSend(*run.settingsName, device.name());
    }
    // Only what was given replaces the frame's value: with just --auto-sleep, the other four go
    // back as they were read above. A --beep off is a present false, so it still replaces an "on".
    values.beepOn = run.settingsBeep.value_or(values.beepOn);
    values.maxIdleTime = run.settingsAutoSleep.value_or(values.maxIdleTime);
    values.wakeSensitivity = run.settingsWakeSensitivity.value_or(values.wakeSensitivity);
    values.sleepDuration = run.settingsMaxSleep.value_or(values.sleepDuration);
    json::OrderedObject record = device_settings::settingsRecord(values);
    co_await http.writeSettings(std::move(record));
    Console::out(tr("Settings saved"));
    co_return ExitSuccess;
}

QCoro::Task<int> listLogs(CommandRunner &runner)
{
    // With no log files the JSON form is an empty array and the plain form prints nothing; both
    // count as success.
    const QStringList names = co_await runner.http().getLogList();
    if (runner.invocation().json) {
        Console::out(jsonText(
            QJsonDocument(QJsonArray::fromStringList(DeviceLogsSession::newestFirst(names)))));
        co_return ExitSuccess;
    }
    for (const QString &name : DeviceLogsSession::newestFirst(names))
        Console::out(Console::safe(name));
    co_return ExitSuccess;
}

QCoro::Task<int> getLog(CommandRunner &runner)
{
    const Invocation &run = runner.invocation();
    // Declared before the line that follows it, so the line is destroyed first. If the download
    // throws, the line's destructor still takes it off the terminal.
    Transfer transfer;
    ProgressLine line;
    line.follow(transfer);
    line.start(tr("Downloading"));
    const QByteArray bytes = co_await runner.http().getLogBytes(run.files.constFirst(), &transfer);
    // The progress line has to go before the log is printed, or the log's first line would land on
    // the same terminal row.
    line.clear();
    if (run.outputFile.isEmpty()) {
        // The bytes as the frame sent them, unless a terminal shows them. A failed standard
        // output ends the run with its own message.
        const bool terminal = ::isatty(STDOUT_FILENO) == 1;
        co_return Console::outBytes(terminal ? shownOnTerminal(bytes) : bytes) ? ExitSuccess
                                                                               : ExitFailed;
    }
    // Written whole under a temporary name and renamed: a full disk leaves the old file.
    file_write::writeFile(run.outputFile, bytes);
    co_return ExitSuccess;
}

QCoro::Task<int> configureLogs(CommandRunner &runner)
{
    const Invocation &run = runner.invocation();
    HttpService &http = runner.http();
    // The current configuration serves twice: a run without options prints it, and otherwise it
    // fills in the half that was not given, because updateLogConfig() takes both values together.
    const QJsonObject config = co_await http.getLogConfig();
    // A configuration without log_on counts as logging off, and one without log_keep_days takes
    // the default period.
    const bool currentOn = json::optionalBool(config, u"log_on").value_or(false);
    const qint64 currentDays =
        json::optionalInt(config, u"log_keep_days").value_or(DeviceLogsSession::defaultKeepDays);
    if (!run.logOn && !run.logKeepDays) {
        Console::out(u"Logging: "_s + (currentOn ? u"On"_s : u"Off"_s));
        Console::out(u"Retention Period: "_s + DeviceLogsSession::retentionText(currentDays));
        co_return ExitSuccess;
    }
    // With only --on or --off, the period stays as the frame has it. With only --keep-days, the
    // switch stays as it is, so the check below passes only if logging is already on; --off
    // together with --keep-days is refused.
    const bool logOn = run.logOn.value_or(currentOn);
    const qint64 keepDays = run.logKeepDays.value_or(currentDays);
    // As on the log screen, the retention is chosen only while logging is on.
    if (run.logKeepDays && !logOn)
        co_return badInput(u"--keep-days needs logging on (add --on)"_s);
    const bool updated = co_await http.updateLogConfig(keepDays, logOn);
    if (!updated)
        co_return failed(tr("Failed to update settings"));
    Console::out(tr("Settings updated"));
    co_return ExitSuccess;
}

QCoro::Task<int> deleteAllLogs(CommandRunner &runner)
{
    const bool deleted = co_await runner.http().deleteAllLogs();
    if (!deleted)
        co_return failed(tr("Failed to delete logs"));
    Console::out(tr("All logs deleted"));
    co_return ExitSuccess;
}

QCoro::Task<int> erase(CommandRunner &runner)
{
    // No result is tested here: the message follows once restore() returns, and an exception from
    // it would skip the message.
    co_await runner.http().restore();
    Console::out(tr("All data erased successfully"));
    co_return ExitSuccess;
}

QList<QCommandLineOption> settingsSetOptions()
{
    // The values listed for --auto-sleep and --max-sleep come from the same tables that
    // readSettingsSet() checks against, so a changed table changes both. The range for
    // --wake-sensitivity is plain text and has to be kept in step by hand.
    return {
        QCommandLineOption(u"name"_s,
                           u"The frame's name: 1 to %1 bytes in UTF-8 after surrounding spaces "
                           u"are trimmed (the frame's own name is accepted as it is)."_s.arg(
                               device_settings::maxNameBytes),
                           u"N"_s),
        QCommandLineOption(u"beep"_s, u"Sound feedback: on or off."_s, u"on|off"_s),
        QCommandLineOption(
            u"auto-sleep"_s,
            u"Seconds without activity before the frame sleeps: %1 (-1: never)."_s.arg(
                device_settings::acceptedValues(device_settings::autoSleepOptions())),
            u"SECONDS"_s),
        QCommandLineOption(u"wake-sensitivity"_s,
                           u"How easily the frame wakes: 0 (very low) to 4 (very high)."_s,
                           u"0-4"_s),
        QCommandLineOption(u"max-sleep"_s,
                           u"The longest the frame may sleep, in seconds: %1."_s.arg(
                               device_settings::acceptedValues(device_settings::maxSleepOptions())),
                           u"SECONDS"_s),
    };
}

namespace {

/// A value of `options` given as --`option`: none when not given; the complaint when it is
/// not one of them.
std::optional<QString> tableOption(const QCommandLineParser &parser, const QString &option,
                                   const QList<device_settings::Option> &options,
                                   std::optional<qint64> &into)
{
    // An option that is absent leaves `into` untouched, so "not given" and "accepted" both return
    // nothing and differ only in whether `into` holds a value.
    if (!parser.isSet(option))
        return std::nullopt;
    into = tableValue(parser.value(option), options);
    if (!into)
        return u"--%1 takes one of %2"_s.arg(option, device_settings::acceptedValues(options));
    return std::nullopt;
}

} // namespace

std::optional<QString> readSettingsSet(const OptionReading &reading)
{
    const QCommandLineParser &parser = reading.parser;
    Invocation &run = reading.run;
    if (parser.isSet(u"name"_s)) {
        // A blank name is refused at once; the length is checked once the frame's own name is
        // known (it may be given back unchanged, whatever its length).
        const QString name = parser.value(u"name"_s);
        // The blank test decides and nameError() only supplies the words: if it had none, the
        // prefix alone would still be returned as a complaint.
        if (name.trimmed().isEmpty())
            return u"--name: "_s + device_settings::nameError(name).value_or(QString());
        // Stored as typed, surrounding spaces included; setSettings() leaves the form that is sent
        // to nameToSend().
        run.settingsName = name;
    }
    if (parser.isSet(u"beep"_s)) {
        const QString beep = parser.value(u"beep"_s);
        // The comparison is exact, so "ON" and "true" are refused.
        if (beep != u"on" && beep != u"off")
            return u"--beep takes on or off"_s;
        run.settingsBeep = beep == u"on";
    }
    // The first complaint ends the reading, so several bad values are reported one run at a time,
    // in this order.
    if (auto error = tableOption(parser, u"auto-sleep"_s, device_settings::autoSleepOptions(),
                                 run.settingsAutoSleep))
        return error;
    if (auto error =
            tableOption(parser, u"wake-sensitivity"_s, device_settings::wakeSensitivityOptions(),
                        run.settingsWakeSensitivity))
        return error;
    if (auto error = tableOption(parser, u"max-sleep"_s, device_settings::maxSleepOptions(),
                                 run.settingsMaxSleep))
        return error;
    // Tests whether a value is present, not what it is, so --beep off alone is enough although it
    // stores false.
    if (!run.settingsName && !run.settingsBeep && !run.settingsAutoSleep &&
        !run.settingsWakeSensitivity && !run.settingsMaxSleep)
        return u"give at least one of --name, --beep, --auto-sleep, --wake-sensitivity and "
               u"--max-sleep"_s;
    return std::nullopt;
}

QList<QCommandLineOption> logsGetOptions()
{
    return {QCommandLineOption(
        {u"o"_s, u"output"_s},
        u"Write the log file to FILE (as the frame sent it) instead of standard output."_s,
        u"FILE"_s)};
}

std::optional<QString> readLogsGet(const OptionReading &reading)
{
    // An argument given as an empty string counts as one positional but names no log, hence the
    // second test.
    if (reading.positional.size() != 1 || reading.positional.constFirst().isEmpty())
        return u"give one log file NAME, as 'logs list' prints it"_s;
    // Without --output this is empty, which getLog() takes to mean standard output.
    reading.run.outputFile = reading.parser.value(u"output"_s);
    return std::nullopt;
}

QList<QCommandLineOption> logsConfigOptions()
{
    // Two switches stand for three wishes: on, off and, with neither given, leave it as it is.
    // readLogsConfig() folds them into one optional.
    return {
        QCommandLineOption(u"on"_s, u"Switch the frame's logging on."_s),
        QCommandLineOption(u"off"_s, u"Switch the frame's logging off."_s),
        QCommandLineOption(
            u"keep-days"_s,
            u"Days the frame keeps its log files: %1 (0: forever)."_s.arg(
                device_settings::acceptedValues(DeviceLogsSession::retentionOptions())),
            u"DAYS"_s),
    };
}

std::optional<QString> readLogsConfig(const OptionReading &reading)
{
    const QCommandLineParser &parser = reading.parser;
    if (parser.isSet(u"on"_s) && parser.isSet(u"off"_s))
        return u"give --on or --off, not both"_s;
    // Both together were refused above, so --on alone decides: when only --off is set, false is
    // stored.
    if (parser.isSet(u"on"_s) || parser.isSet(u"off"_s))
        reading.run.logOn = parser.isSet(u"on"_s);
    // Giving no option is accepted here, unlike in readSettingsSet(), because configureLogs() then
    // prints the current configuration.
    return tableOption(parser, u"keep-days"_s, DeviceLogsSession::retentionOptions(),
                       reading.run.logKeepDays);
}

QList<QCommandLineOption> confirmOptions()
{
    // Shared by `logs delete-all` and `erase`; each one's read function turns a missing --yes into
    // its own complaint.
    return {QCommandLineOption(u"yes"_s,
                               u"Confirm: this cannot be undone. Without it nothing is done."_s)};
}

std::optional<QString> readLogsDeleteAll(const OptionReading &reading)
{
    reading.run.confirmed = reading.parser.isSet(u"yes"_s);
    // deleteAllLogs() does not test the flag itself, so this check has to stay ahead of it.
    if (!reading.run.confirmed)
        return u"'logs delete-all' would delete every log file on the frame, which cannot be "
               u"undone; add --yes to do it"_s;
    return std::nullopt;
}

std::optional<QString> readErase(const OptionReading &reading)
{
    reading.run.confirmed = reading.parser.isSet(u"yes"_s);
    // As with the logs, erase() goes straight to the restore, so the confirmation is demanded
    // here.
    if (!reading.run.confirmed)
        return u"'erase' would erase all data on the frame (its pictures, albums, playlists, "
               u"logs and settings) and restore its factory settings, which cannot be undone; "
               u"add --yes to do it"_s;
    return std::nullopt;
}

} // namespace quillora::cli::settings_commands
