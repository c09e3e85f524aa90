/*
 * Carries out the frame's commands: the read functions check what was typed, and the coroutines
 * send the matching REST calls and print the outcome. A reader returns a complaint, or nullopt
 * when the input is good, and stores checked values in the Invocation, where the coroutine finds
 * them through the runner. The coroutines therefore do not check again, for instance that a file
 * was given. Bad local input is thrown as BadInput, while a refusal by the frame or an empty album
 * ends through failed().
 */
#include "frame_commands.h"

#include "command_runner.h"
#include "command_support.h"
#include "console.h"
#include "models/device_info_text.h"
#include "models/device_model.h"
#include "models/firmware_image.h"
#include "models/quiet_hours.h"
#include "services/http_service.h"
#include "utils/file_read.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QJsonObject>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace quillora::cli::frame_commands {

namespace {

/// The dialog's slider bounds for the seconds each picture of a slideshow is shown.
constexpr int minDuration = 10;
constexpr int maxDuration = 300;

/// A time of day written HH:MM (or H:MM) on a 24-hour clock, or none.
std::optional<QTime> timeOfDay(const QString &text)
{
    // Static, so the pattern is built once. The hour is either 0 to 19 with an optional leading
    // digit or 20 to 23: "9:05" and "23:59" match, "24:00" and "9:5" do not.
    static const QRegularExpression pattern(u"^([01]?[0-9]|2[0-3]):([0-5][0-9])$"_s);
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    // Both captures are digits already held to 0-23 and 0-59, so toInt cannot fail and the QTime
    // is valid: "7:30" gives 7 and 30.
    return QTime(match.captured(1).toInt(), match.captured(2).toInt());
}

} // namespace

QCoro::Task<int> info(CommandRunner &runner)
{
    const DeviceModel device = co_await runner.http().getDeviceInfo();
    if (runner.invocation().json) {
        Console::out(QString::fromUtf8(device.toJson().toJson()));
        co_return ExitSuccess;
    }
    // The frame's values shown safely, one row a line.
    for (const auto &[label, value] : deviceInfoRows(device))
        Console::out(label + u": "_s + Console::safe(value));
    co_return ExitSuccess;
}

// Insists on exactly one positional because show plays a single picture and takes the first file
// without looking at the count.
std::optional<QString> readShow(const OptionReading &reading)
{
    if (reading.positional.size() != 1)
        return u"give one picture FILE of the album"_s;
    return std::nullopt;
}

QCoro::Task<int> show(CommandRunner &runner)
{
    const Invocation &run = runner.invocation();
    co_await runner.http().playImage(run.files.constFirst(), run.album);
    Console::out(tr("Playing image"));
    co_return ExitSuccess;
}

QList<QCommandLineOption> playOptions()
{
    return {QCommandLineOption(
        u"duration"_s, u"Seconds each picture is shown, 10 to 300 (default 60)."_s, u"S"_s)};
}

std::optional<QString> readPlay(const OptionReading &reading)
{
    // Without the option, run.duration keeps the value the Invocation started with.
    if (!reading.parser.isSet(u"duration"_s))
        return std::nullopt;
    const std::optional<int> value =
        reading::boundedInt(reading.parser.value(u"duration"_s), minDuration, maxDuration);
    if (!value)
        return u"--duration takes seconds from %1 to %2"_s.arg(QString::number(minDuration),
                                                               QString::number(maxDuration));
    reading.run.duration = *value;
    return std::nullopt;
}

QCoro::Task<int> play(CommandRunner &runner)
{
    const Invocation &run = runner.invocation();
    HttpService &client = runner.http();
    // The Play Album dialog: the slideshow starts at the album's first picture.
    const QList<QJsonObject> first = co_await client.listGalleryImages(run.album, 1, 0);
    // There is no image when the listing is empty, and also when entryName finds no name in the
    // first entry; both end in the message below, before any slideshow is started.
    const std::optional<QString> image =
        first.isEmpty() ? std::nullopt : entryName(first.constFirst());
    if (!image)
        co_return failed(tr("Album is empty"));
    co_await client.playGallery(run.album, run.duration, *image);
    Console::out(tr("Slideshow started"));
    co_return ExitSuccess;
}

QCoro::Task<int> stop(CommandRunner &runner)
{
    co_await runner.http().stopPlaylist();
    Console::out(tr("Slideshow stopped"));
    co_return ExitSuccess;
}

QCoro::Task<int> clear(CommandRunner &runner)
{
    co_await runner.http().clearScreen();
    Console::out(tr("Screen cleared"));
    co_return ExitSuccess;
}

// Unlike stop and clear, prints nothing on success; the exit code alone tells.
QCoro::Task<int> sleep(CommandRunner &runner)
{
    co_await runner.http().sleep();
    co_return ExitSuccess;
}

std::optional<QString> readFirmware(const OptionReading &reading)
{
    if (reading.positional.size() != 1)
        return u"give one firmware FILE"_s;
    return std::nullopt;
}

// Needs at least one file: constFirst must not be called on an empty list.
QStringList firstFile(const Invocation &run)
{
    return {run.files.constFirst()};
}

QCoro::Task<int> firmware(CommandRunner &runner)
{
    // As the device screen's Firmware Update sends it: the whole file in one request, refused
    // when it is empty or larger than any firmware image.
    const QString path = runner.invocation().files.constFirst();
    FileRead read;
    if (path == standardStream) {
        // One byte more than the limit is enough to know the input is too large.
        read.bytes = readStandardInput(firmware_image::maxBytes + 1);
    } else {
        // Checked by path first, so that a file that is refused is never read into memory.
        // Standard input has no such early check, which is why its read is capped instead.
        const QString refused = firmware_image::refusal(path);
        if (!refused.isEmpty())
            throw BadInput(refused);
        QCoro::Task<FileRead> reading = readWholeFile(path);
        read = co_await std::move(reading);
    }
    // Comes before the size check, since a failed read may leave no bytes and would then be
    // reported as an empty file. Both texts go into one arg call, so a path that itself contains
    // "%2" is not taken for a placeholder.
    if (!read.error.isEmpty())
        throw BadInput(u"cannot read '%1': %2"_s.arg(path, read.error));
    // The only size check for standard input; for a file it repeats the check on the bytes really
    // read, in case the file changed after the first one.
    const QString refusedBytes = firmware_image::refusalForSize(
        path == standardStream ? shownName(path) : QFileInfo(path).fileName(), read.bytes.size());
    if (!refusedBytes.isEmpty())
        throw BadInput(refusedBytes);
    // Goes to standard error, so that standard output carries only the final result.
    Console::err(tr("Updating firmware..."));
    const bool accepted = co_await runner.http().otaUpdate(read.bytes);
    if (!accepted)
        co_return failed(u"Device returned failure"_s);
    Console::out(tr("Firmware update successful"));
    co_return ExitSuccess;
}

QList<QCommandLineOption> silenceOptions()
{
    return {
        QCommandLineOption(u"from"_s,
                           u"Start of the quiet hours, local time as HH:MM (24-hour clock)."_s,
                           u"HH:MM"_s),
        QCommandLineOption(
            u"to"_s, u"End of the quiet hours, local time as HH:MM (24-hour clock)."_s, u"HH:MM"_s),
        QCommandLineOption(u"off"_s, u"Switch quiet hours off; the frame keeps their times."_s),
    };
}

std::optional<QString> readSilence(const OptionReading &reading)
{
    const QCommandLineParser &parser = reading.parser;
    const bool from = parser.isSet(u"from"_s);
    const bool to = parser.isSet(u"to"_s);
    const bool times = from || to;
    // Accepts exactly two forms. With nothing given, or with --off beside a time, both sides of
    // the == agree and the complaint is returned; with --from alone they differ, but the second
    // half catches the missing --to.
    if (parser.isSet(u"off"_s) == times || (times && !(from && to)))
        return u"give --from HH:MM and --to HH:MM, or --off"_s;
    // At this point times is true only when both were given, and false only for --off, so it
    // doubles as the on/off switch.
    reading.run.silenceOn = times;
    if (times) {
        const std::optional<QTime> begin = timeOfDay(parser.value(u"from"_s));
        const std::optional<QTime> end = timeOfDay(parser.value(u"to"_s));
        // Only the form is checked: a start later than the end, such as 22:30 to 07:00, passes, as
        // quiet hours may run over midnight.
        if (!begin || !end)
            return u"--from and --to take a time of day as HH:MM, e.g. 22:30"_s;
        reading.run.silenceFrom = *begin;
        reading.run.silenceTo = *end;
    }
    return std::nullopt;
}

QCoro::Task<int> silence(CommandRunner &runner)
{
    const Invocation &run = runner.invocation();
    HttpService &client = runner.http();
    // As the quiet-hours dialog saves them: in UTC, the times sent also when switched off (then
    // the ones the frame has).
    QString begin;
    QString end;
    if (run.silenceOn) {
        begin = quiet_hours::localToUtcTimeString(run.silenceFrom);
        end = quiet_hours::localToUtcTimeString(run.silenceTo);
    } else {
        // As the window sends times nobody changed: the stored texts themselves.
        const DeviceModel device = co_await client.getDeviceInfo();
        // Taken once and used for both ends, so that the start and the end are converted for the
        // same day even if midnight passes in between.
        const quiet_hours::LocalDay day = quiet_hours::today();
        begin = quiet_hours::utcTextToSend(
            quiet_hours::parseUtcToLocal(device.silenceBegin(), quiet_hours::defaultBeginHour, day),
            device.silenceBegin(), day);
        end = quiet_hours::utcTextToSend(
            quiet_hours::parseUtcToLocal(device.silenceEnd(), quiet_hours::defaultEndHour, day),
            device.silenceEnd(), day);
    }
    // Both branches have filled begin and end by now, so the times and the switch go to the frame
    // together in one write.
    json::OrderedObject settings = quiet_hours::settingsRecord(begin, end, run.silenceOn);
    co_await client.writeSettings(std::move(settings));
    Console::out(run.silenceOn ? tr("Silence mode enabled") : tr("Silence mode disabled"));
    co_return ExitSuccess;
}

} // namespace quillora::cli::frame_commands
