#include "settings_commands.h"

#include "console.h"
#include "models/device_model.h"
#include "models/device_settings.h"
#include "services/http_service.h"
#include "session/device_logs_state.h"
#include "utils/json.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QJsonObject>
#include <QSaveFile>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace quillora::cli::settings_commands {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("quillora::cli::CommandRunner", text);
}

/// A value of `table` given as decimal text, or none.
std::optional<qint64> tableValue(const QString &text, const QList<device_settings::Option> &table)
{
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

int badInput(const QString &message)
{
    Console::err(u"quillora-cli: "_s + message);
    return ExitBadUsage;
}

int failed(const QString &message)
{
    Console::err(u"quillora-cli: "_s + message);
    return ExitFailed;
}

/// Writes `bytes` to standard output unchanged.
bool writeOut(const QByteArray &bytes)
{
    const size_t written = std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    return std::fflush(stdout) == 0 && written == size_t(bytes.size());
}

QCoro::Task<int> showSettings(HttpService &http)
{
    const DeviceModel device = co_await http.getDeviceInfo();
    Console::out(u"Name: "_s + device.name());
    Console::out(u"Sound Feedback: "_s + (device.beepOn() ? u"On"_s : u"Off"_s));
    Console::out(u"Auto Sleep: "_s +
                 shownSetting(device_settings::autoSleepOptions(), device.maxIdleTime()));
    Console::out(u"Wake Sensitivity: "_s +
                 shownSetting(device_settings::wakeSensitivityOptions(), device.wakeSensitivity()));
    Console::out(u"Max Sleep Duration: "_s +
                 shownSetting(device_settings::maxSleepOptions(), device.sleepDuration()));
    co_return ExitSuccess;
}

QCoro::Task<int> setSettings(const Invocation &run, HttpService &http)
{
    // The settings screen saves all five together: those not given are the frame's own.
    const DeviceModel device = co_await http.getDeviceInfo();
    device_settings::Values values = device_settings::valuesOf(device);
    values.name = run.settingsName.value_or(values.name);
    values.beepOn = run.settingsBeep.value_or(values.beepOn);
    values.maxIdleTime = run.settingsAutoSleep.value_or(values.maxIdleTime);
    values.wakeSensitivity = run.settingsWakeSensitivity.value_or(values.wakeSensitivity);
    values.sleepDuration = run.settingsMaxSleep.value_or(values.sleepDuration);
    json::OrderedObject record = device_settings::settingsRecord(values);
    co_await http.writeSettings(std::move(record));
    Console::out(tr("Settings saved"));
    co_return ExitSuccess;
}

QCoro::Task<int> listLogs(HttpService &http)
{
    const QStringList names = co_await http.getLogList();
    for (const QString &name : DeviceLogsState::newestFirst(names))
        Console::out(name);
    co_return ExitSuccess;
}

QCoro::Task<int> getLog(const Invocation &run, HttpService &http)
{
    const QByteArray bytes = co_await http.getLogBytes(run.files.constFirst());
    if (run.outputFile.isEmpty()) {
        if (!writeOut(bytes))
            co_return failed(u"Cannot write the log to standard output"_s);
        co_return ExitSuccess;
    }
    QSaveFile file(run.outputFile);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        co_return failed(u"Cannot write '%1': %2"_s.arg(run.outputFile, file.errorString()));
    co_return ExitSuccess;
}

QCoro::Task<int> configureLogs(const Invocation &run, HttpService &http)
{
    const QJsonObject config = co_await http.getLogConfig();
    const bool currentOn = json::optionalBool(config, u"log_on").value_or(false);
    const qint64 currentDays =
        json::optionalInt(config, u"log_keep_days").value_or(DeviceLogsState::defaultKeepDays);
    if (!run.logOn && !run.logKeepDays) {
        Console::out(u"Logging: "_s + (currentOn ? u"On"_s : u"Off"_s));
        Console::out(u"Retention Period: "_s + DeviceLogsState::retentionText(currentDays));
        co_return ExitSuccess;
    }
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

QCoro::Task<int> deleteAllLogs(HttpService &http)
{
    const bool deleted = co_await http.deleteAllLogs();
    if (!deleted)
        co_return failed(tr("Failed to delete logs"));
    Console::out(tr("All logs deleted"));
    co_return ExitSuccess;
}

QCoro::Task<int> erase(HttpService &http)
{
    co_await http.restore();
    Console::out(tr("All data erased successfully"));
    co_return ExitSuccess;
}

} // namespace

bool handles(Command command)
{
    switch (command) {
    case Command::Settings:
    case Command::SettingsSet:
    case Command::LogsList:
    case Command::LogsGet:
    case Command::LogsConfig:
    case Command::LogsDeleteAll:
    case Command::Erase:
        return true;
    default:
        return false;
    }
}

QList<QCommandLineOption> options(Command command)
{
    QList<QCommandLineOption> taken;
    switch (command) {
    case Command::SettingsSet:
        taken.append(QCommandLineOption(
            u"name"_s,
            u"The frame's name: 1 to %1 bytes in UTF-8 after surrounding spaces are "
            u"trimmed."_s.arg(device_settings::maxNameBytes),
            u"N"_s));
        taken.append(QCommandLineOption(u"beep"_s, u"Sound feedback: on or off."_s, u"on|off"_s));
        taken.append(QCommandLineOption(
            u"auto-sleep"_s,
            u"Seconds without activity before the frame sleeps: %1 (-1: never)."_s.arg(
                device_settings::acceptedValues(device_settings::autoSleepOptions())),
            u"SECONDS"_s));
        taken.append(QCommandLineOption(
            u"wake-sensitivity"_s, u"How easily the frame wakes: 0 (very low) to 4 (very high)."_s,
            u"0-4"_s));
        taken.append(QCommandLineOption(
            u"max-sleep"_s,
            u"The longest the frame may sleep, in seconds: %1."_s.arg(
                device_settings::acceptedValues(device_settings::maxSleepOptions())),
            u"SECONDS"_s));
        break;
    case Command::LogsGet:
        taken.append(QCommandLineOption(
            {u"o"_s, u"output"_s},
            u"Write the log file to FILE (as the frame sent it) instead of standard output."_s,
            u"FILE"_s));
        break;
    case Command::LogsConfig:
        taken.append(QCommandLineOption(u"on"_s, u"Switch the frame's logging on."_s));
        taken.append(QCommandLineOption(u"off"_s, u"Switch the frame's logging off."_s));
        taken.append(QCommandLineOption(
            u"keep-days"_s,
            u"Days the frame keeps its log files: %1 (0: forever)."_s.arg(
                device_settings::acceptedValues(DeviceLogsState::retentionOptions())),
            u"DAYS"_s));
        break;
    case Command::LogsDeleteAll:
    case Command::Erase:
        taken.append(QCommandLineOption(
            u"yes"_s, u"Confirm: this cannot be undone. Without it nothing is done."_s));
        break;
    default:
        break;
    }
    return taken;
}

std::optional<QString> readOptions(const QCommandLineParser &parser, Command command,
                                   const QStringList &positional, Invocation &run)
{
    const auto table = [&parser](const QString &option,
                                 const QList<device_settings::Option> &options,
                                 std::optional<qint64> &into) -> std::optional<QString> {
        if (!parser.isSet(option))
            return std::nullopt;
        into = tableValue(parser.value(option), options);
        if (!into)
            return u"--%1 takes one of %2"_s.arg(option, device_settings::acceptedValues(options));
        return std::nullopt;
    };

    switch (command) {
    case Command::SettingsSet: {
        if (parser.isSet(u"name"_s)) {
            const QString name = parser.value(u"name"_s);
            if (const std::optional<QString> error = device_settings::nameError(name))
                return u"--name: "_s + *error;
            run.settingsName = name.trimmed();
        }
        if (parser.isSet(u"beep"_s)) {
            const QString beep = parser.value(u"beep"_s);
            if (beep != u"on" && beep != u"off")
                return u"--beep takes on or off"_s;
            run.settingsBeep = beep == u"on";
        }
        if (auto error =
                table(u"auto-sleep"_s, device_settings::autoSleepOptions(), run.settingsAutoSleep))
            return error;
        if (auto error = table(u"wake-sensitivity"_s, device_settings::wakeSensitivityOptions(),
                               run.settingsWakeSensitivity))
            return error;
        if (auto error =
                table(u"max-sleep"_s, device_settings::maxSleepOptions(), run.settingsMaxSleep))
            return error;
        if (!run.settingsName && !run.settingsBeep && !run.settingsAutoSleep &&
            !run.settingsWakeSensitivity && !run.settingsMaxSleep)
            return u"give at least one of --name, --beep, --auto-sleep, --wake-sensitivity and "
                   u"--max-sleep"_s;
        break;
    }
    case Command::LogsGet:
        if (positional.size() != 1 || positional.constFirst().isEmpty())
            return u"give one log file NAME, as 'logs list' prints it"_s;
        run.outputFile = parser.value(u"output"_s);
        break;
    case Command::LogsConfig:
        if (parser.isSet(u"on"_s) && parser.isSet(u"off"_s))
            return u"give --on or --off, not both"_s;
        if (parser.isSet(u"on"_s) || parser.isSet(u"off"_s))
            run.logOn = parser.isSet(u"on"_s);
        if (auto error =
                table(u"keep-days"_s, DeviceLogsState::retentionOptions(), run.logKeepDays))
            return error;
        break;
    case Command::LogsDeleteAll:
        run.confirmed = parser.isSet(u"yes"_s);
        if (!run.confirmed)
            return u"'logs delete-all' would delete every log file on the frame, which cannot be "
                   u"undone; add --yes to do it"_s;
        break;
    case Command::Erase:
        run.confirmed = parser.isSet(u"yes"_s);
        if (!run.confirmed)
            return u"'erase' would erase all data on the frame (its pictures, albums, playlists, "
                   u"logs and settings) and restore its factory settings, which cannot be undone; "
                   u"add --yes to do it"_s;
        break;
    default:
        break;
    }
    return std::nullopt;
}

QCoro::Task<int> run(const Invocation &invocation, HttpService &http)
{
    switch (invocation.command) {
    case Command::Settings:
        co_return co_await showSettings(http);
    case Command::SettingsSet:
        co_return co_await setSettings(invocation, http);
    case Command::LogsList:
        co_return co_await listLogs(http);
    case Command::LogsGet:
        co_return co_await getLog(invocation, http);
    case Command::LogsConfig:
        co_return co_await configureLogs(invocation, http);
    case Command::LogsDeleteAll:
        co_return co_await deleteAllLogs(http);
    case Command::Erase:
        co_return co_await erase(http);
    default:
        break;
    }
    co_return ExitBadUsage;
}

} // namespace quillora::cli::settings_commands
