/*
 * Lists, shows, creates, deletes, extends and plays the frame's playlists through HttpService. The
 * readers put the playlist's name, and for add also the pictures and their duration, into the
 * Invocation, from which the coroutines take them. Records stay QJsonObjects as the frame sent
 * them, printed either as JSON or as tab-separated lines. Adding is a read, change and write back
 * of the whole list, so its steps must keep their order.
 */
#include "playlist_commands.h"

#include "album_commands.h"
#include "command_runner.h"
#include "command_support.h"
#include "console.h"
#include "models/playlist.h"
#include "services/http_service.h"
#include "services/playlist_play.h"

#include <QCommandLineParser>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace quillora::cli::playlist_commands {

namespace {

/// One line of a listing: fields separated by tabs. Names come from the frame: a tab inside a
/// field would break the columns, so it is shown as a space, and every other control character
/// is shown escaped, so that a record stays one line.
QString tabLine(QStringList fields)
{
    // The tab must go first: once Console::safe had escaped it, there would be no tab left to turn
    // into a space. The list was passed by value, so the caller's fields stay as they are.
    for (QString &field : fields) {
        field.replace(u'\t', u' ');
        field = Console::safe(field);
    }
    return fields.join(u'\t');
}

// Indented JSON ends in a newline; trimming it lets callers print the text like their other lines,
// which carry none.
QString jsonText(const QJsonDocument &document)
{
    return QString::fromUtf8(document.toJson(QJsonDocument::Indented)).trimmed();
}

} // namespace

std::optional<QString> readName(const OptionReading &reading)
{
    // An empty argument ("") still counts as one positional, so the name is tested for emptiness
    // as well.
    if (reading.positional.size() != 1 || reading.positional.constFirst().isEmpty())
        return u"give one playlist NAME"_s;
    reading.run.playlist = reading.positional.constFirst();
    return std::nullopt;
}

QCoro::Task<int> list(CommandRunner &runner)
{
    const QList<QJsonObject> playlists = co_await runner.http().listPlaylists();
    // The records are printed with all their fields, not just the three columns of the text form.
    // With no playlists this prints an empty array, whereas the text form prints nothing.
    if (runner.invocation().json) {
        QJsonArray records;
        for (const QJsonObject &record : playlists)
            records.append(record);
        Console::out(jsonText(QJsonDocument(records)));
        co_return ExitSuccess;
    }
    for (const QJsonObject &record : playlists) {
        const QJsonValue items = record.value(u"list");
        // A missing or non-text name or type becomes an empty field, so the columns keep their
        // places; a list that is not an array counts as 0.
        Console::out(tabLine({record.value(u"name").toString(), record.value(u"type").toString(),
                              QString::number(items.isArray() ? items.toArray().size() : 0)}));
    }
    co_return ExitSuccess;
}

QCoro::Task<int> show(CommandRunner &runner)
{
    const QJsonObject record = co_await runner.http().getPlaylist(runner.invocation().playlist);
    if (runner.invocation().json) {
        Console::out(jsonText(QJsonDocument(record)));
        co_return ExitSuccess;
    }
    for (const QJsonObject &item : playlist::items(record)) {
        const QJsonValue stored = item.value(u"duration");
        // The second column is the duration as stored, or "-" when the record holds no number; the
        // third is the one playlist::shownDuration settles on, formatted for reading.
        Console::out(tabLine({item.value(u"name").toString(),
                              stored.isDouble() ? QString::number(stored.toInteger()) : u"-"_s,
                              playlist::formatDuration(playlist::shownDuration(item))}));
    }
    co_return ExitSuccess;
}

QCoro::Task<int> create(CommandRunner &runner)
{
    const QString name = runner.invocation().playlist;
    QJsonObject record = playlist::create(name);
    co_await runner.http().createPlaylist(std::move(record));
    Console::out(tr("\"%1\" created").arg(name));
    co_return ExitSuccess;
}

QCoro::Task<int> remove(CommandRunner &runner)
{
    const QString name = runner.invocation().playlist;
    co_await runner.http().deletePlaylist(name);
    Console::out(tr("\"%1\" deleted").arg(name));
    co_return ExitSuccess;
}

QList<QCommandLineOption> addOptions()
{
    // The limits come from the same constants readAdd checks against, so help and check agree; the
    // default of 600 is plain text here and must be kept in step by hand.
    return {QCommandLineOption(
        u"duration"_s,
        u"Seconds each added picture is shown, %1 to %2 (default 600, ten minutes)."_s.arg(
            QString::number(playlist::minCustomDuration),
            QString::number(playlist::maxCustomDuration)),
        u"S"_s)};
}

std::optional<QString> readAdd(const OptionReading &reading)
{
    if (reading.parser.isSet(u"duration"_s)) {
        // The casts suit boundedInt, which works in int; the upper limit of 7 days is 604800
        // seconds, which fits easily.
        const std::optional<int> value =
            reading::boundedInt(reading.parser.value(u"duration"_s),
                                int(playlist::minCustomDuration), int(playlist::maxCustomDuration));
        if (!value)
            return u"--duration takes seconds from %1 to %2 (5 minutes to 7 days)"_s.arg(
                QString::number(playlist::minCustomDuration),
                QString::number(playlist::maxCustomDuration));
        reading.run.itemDuration = *value;
    }
    if (reading.positional.size() < 2 || reading.positional.constFirst().isEmpty())
        return u"give the playlist NAME and at least one PICTURE of the album"_s;
    reading.run.playlist = reading.positional.constFirst();
    // Drops the playlist's name from the files: "Holiday a.jpg b.jpg" gives the playlist Holiday
    // and the files a.jpg and b.jpg. Otherwise add would look for the name among the album's
    // pictures.
    reading.run.files = reading.positional.mid(1);
    return std::nullopt;
}

QCoro::Task<int> add(CommandRunner &runner)
{
    const Invocation &run = runner.invocation();
    HttpService &client = runner.http();
    // As the playlist editor saves: the playlist as read, with the pictures appended. Only
    // pictures that are in the album are offered there, and only those are added here.
    const QJsonObject record = co_await client.getPlaylist(run.playlist);
    QCoro::Task<QStringList> listing = album_commands::pictureNames(runner);
    const QStringList inAlbum = co_await std::move(listing);
    // Every name is checked before anything is appended or sent, so one wrong name leaves the
    // playlist on the frame unchanged. The comparison is exact, including upper and lower case.
    for (const QString &file : std::as_const(run.files)) {
        if (!inAlbum.contains(file))
            co_return failed(tr("No picture \"%1\" in album \"%2\"").arg(file, run.album));
    }
    QJsonArray items = record.value(u"list").toArray(); // every entry kept as it was
    // Appended in the order given and without looking for duplicates: 3 entries and 2 files make
    // 5, even if a picture was already there. All of them get the same duration.
    for (const QString &file : std::as_const(run.files))
        items.append(playlist::item(playlist::picturePath(run.album, file), run.itemDuration));
    // Built from the name and the full list, old entries included, because the update sends the
    // playlist as a whole and not just the additions.
    QJsonObject saved = playlist::saved(run.playlist, items);
    co_await client.updatePlaylist(run.playlist, std::move(saved));
    Console::out(tr("Saved"));
    co_return ExitSuccess;
}

// Only an empty playlist is turned into a result here; other errors pass on to the caller.
QCoro::Task<int> play(CommandRunner &runner)
{
    HttpService &client = runner.http();
    try {
        co_await playPlaylist(client, runner.invocation().playlist);
    } catch (const PlaylistEmpty &) {
        co_return failed(tr("Playlist is empty"));
    }
    Console::out(tr("Playlist started"));
    co_return ExitSuccess;
}

} // namespace quillora::cli::playlist_commands
