#pragma once

#include "utils/json.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace quillora {

/// One picture of a playlist as the frame lists it: the picture's path ("/gallerys/{album}/
/// {file}") and the seconds it stays on show. The entry's JSON is kept whole, so that members
/// the application does not know go back to the frame unchanged when the playlist is saved.
class PlaylistItem
{
public:
    /// An item added by the application: exactly "name" and "duration".
    PlaylistItem(const QString &path, qint64 duration);
    /// An item as the frame sent it. Read leniently, as the lists show it: a "name" that is no
    /// text is an empty path, a "duration" that is no number is none.
    static PlaylistItem fromJson(QJsonObject entry);

    /// The picture's path ("" when the entry has none).
    const QString &path() const { return m_path; }
    /// The file name of the path: the text after its last "/".
    QString fileName() const;
    /// The entry's own display time, when it has one (a fraction cut off).
    std::optional<qint64> duration() const { return m_duration; }
    /// The seconds it stays on show: its duration, or 40 (the frame's own default).
    qint64 shownDuration() const;
    /// The entry as it is saved: as read, with every member it had.
    const QJsonObject &json() const { return m_json; }

    friend bool operator==(const PlaylistItem &, const PlaylistItem &) = default;

private:
    explicit PlaylistItem(QJsonObject entry);

    QString m_path;
    std::optional<qint64> m_duration;
    QJsonObject m_json;
};

/// A playlist as the frame sent it in its list or on its own: its name, its timing mode, its
/// pictures in playing order. The record's JSON is kept whole: the command-line tool prints it
/// as it came, and entries of its list that are no picture (not an object) are kept for a save.
class Playlist
{
public:
    /// An entry of the list that is not a picture, and where it stood.
    struct OtherEntry
    {
        qsizetype index = 0;
        QJsonValue value{};
        friend bool operator==(const OtherEntry &, const OtherEntry &) = default;
    };

    Playlist() = default;
    /// A record as the frame sent it. Read leniently, as the screens show it: a member of
    /// another type than expected reads as missing.
    static Playlist fromJson(QJsonObject record);
    /// Records as the frame listed them, in its order.
    static QList<Playlist> listFromJson(const QList<QJsonObject> &records);

    /// Its "name" ("" when it has none).
    const QString &name() const { return m_name; }
    /// Its timing mode as the frame wrote it ("duration"), none when it has no "type".
    const std::optional<QString> &type() const { return m_type; }
    /// The number of entries of its "list", none when it has no list.
    std::optional<qsizetype> entryCount() const { return m_entryCount; }
    /// Its pictures (the object entries of "list"), in playing order.
    const QList<PlaylistItem> &items() const { return m_items; }
    /// The entries of "list" that are no picture, with their places in it.
    const QList<OtherEntry> &otherEntries() const { return m_otherEntries; }
    /// The path of the picture playing starts from: the first entry's, none when the list is
    /// empty or its first entry has no path.
    const std::optional<QString> &firstPicture() const { return m_firstPicture; }
    /// The record exactly as the frame sent it.
    const QJsonObject &json() const { return m_json; }

    friend bool operator==(const Playlist &, const Playlist &) = default;

private:
    QString m_name;
    std::optional<QString> m_type;
    std::optional<qsizetype> m_entryCount;
    QList<PlaylistItem> m_items;
    QList<OtherEntry> m_otherEntries;
    std::optional<QString> m_firstPicture;
    QJsonObject m_json;
};

/// A playlist as the frame stores it: a text-keyed map with "name", "type" ("duration"),
/// "time_offset" (0) and "list", the items in playing order. An item is a map with "name" (the
/// picture's path "/gallerys/{album}/{file}") and "duration" in seconds. Members read from the
/// frame that the application does not know travel back unchanged.
namespace playlist {

/// A new, empty playlist as the application creates it.
QJsonObject create(const QString &name);

/// An item added by the application: exactly "name" and "duration".
QJsonObject item(const QString &path, qint64 duration);

/// The playlist's wire form: "name", "type", "time_offset", "list" first and in that order
/// (those present), then every other member; each object item likewise "name", "duration" first.
json::OrderedObject toWire(const QJsonObject &playlist);

/// The picture path of an album's file: "/gallerys/" + album + "/" + file.
QString picturePath(const QString &album, const QString &file);

/// The playlist as it is saved: "name", "type" "duration", "time_offset" 0 and `items` as they
/// are (items read from the frame keep every member they had).
QJsonObject saved(const QString &name, const QJsonArray &items);

/// The list of a playlist as it is saved: `items` in their order, and the entries that are no
/// picture back at their places (or at the end, when the list has become shorter).
QJsonArray listOf(const QList<PlaylistItem> &items, const QList<Playlist::OtherEntry> &others);

/// The playlist's items ("list"; none when it has no list), object items only.
QList<QJsonObject> items(const QJsonObject &playlist);

/// The path of the playlist's first picture, the one playing starts from; none when the list is
/// empty or its first item has no path.
std::optional<QString> firstPicture(const QJsonObject &playlist);

/// The file name of an item's path: the text after its last "/".
QString fileName(const QString &path);

/// The seconds an item stays on show as the lists tell them: its "duration", or 40 when it has
/// none (the frame's own default).
qint64 shownDuration(const QJsonObject &item);
inline constexpr qint64 defaultItemDuration = 40;

/// A display time in its largest whole unit, the remainder dropped: "40s", "10 min", "1h", "2d".
QString formatDuration(qint64 seconds);

/// A display time the application offers.
struct DurationPreset
{
    const char *label;
    qint64 seconds;
};
/// The display times offered as chips, in order.
const QList<DurationPreset> &durationPresets();

/// The units of a custom display time.
struct DurationUnit
{
    const char *label;
    qint64 seconds;
};
const QList<DurationUnit> &durationUnits();
/// A custom display time lies within 5 minutes and 7 days, both ends included.
inline constexpr qint64 minCustomDuration = 300;
inline constexpr qint64 maxCustomDuration = 604800;
/// The seconds a custom entry stands for (`text` a count of `unitSeconds`), or none when it is
/// not a count of at least 1 or lies outside the custom range.
std::optional<qint64> customDuration(const QString &text, qint64 unitSeconds);
/// Where the custom entry starts from the custom time held (0: none): the count and the unit.
struct CustomEntry
{
    qint64 count;
    qint64 unitSeconds;
};
CustomEntry customEntryFor(qint64 customSeconds);

} // namespace playlist

} // namespace quillora
