/*
 * Reads the frame's playlists into typed records, builds new ones, writes them in the frame's
 * member order, and parses and formats durations. Playlist::fromJson sorts the list into items and
 * other entries with their places, and listOf joins the two again. toWire comes last on the way
 * out, since a QJsonObject cannot hold a member order. Unknown members and entries are carried
 * through, so a playlist that is read and saved does not lose them.
 */
#include "playlist.h"

#include <QJsonArray>
#include <QVariant>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace quillora::playlist {

namespace {

// Known members first, in the frame's order; the rest after them, as read.
json::OrderedObject ordered(const QJsonObject &object, const QStringList &order,
                            const auto &writeValue)
{
    // QJsonObject iterates its keys sorted, so the wanted order has to be built in an
    // OrderedObject. A known key that is absent is skipped, not written as null.
    json::OrderedObject out;
    for (const QString &key : order) {
        if (object.contains(key))
            writeValue(out, key, object.value(key));
    }
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!order.contains(it.key()))
            out.insert(it.key(), it.value());
    }
    return out;
}

json::OrderedObject itemToWire(const QJsonObject &item)
{
    return ordered(item, {u"name"_s, u"duration"_s},
                   [](json::OrderedObject &out, const QString &key, const QJsonValue &value) {
                       out.insert(key, value);
                   });
}

} // namespace

QJsonArray listOf(const QList<PlaylistItem> &items, const QList<Playlist::OtherEntry> &others)
{
    // Read from [A, 7, B], the items are A and B and the other entry is 7 at index 1; inserting at
    // 1 gives the old list back. This needs the others in ascending order of index. If items were
    // removed since, the index is held to the list's length and the entry goes to the end.
    QJsonArray list;
    for (const PlaylistItem &item : items)
        list.append(item.json());
    // In the order of their places, each goes back where it stood.
    for (const Playlist::OtherEntry &other : others)
        list.insert(std::min<qsizetype>(other.index, list.size()), other.value);
    return list;
}

QJsonObject create(const QString &name)
{
    return QJsonObject{{u"name"_s, name},
                       {u"type"_s, u"duration"_s},
                       {u"time_offset"_s, 0},
                       {u"list"_s, QJsonArray()}};
}

QJsonObject item(const QString &path, qint64 duration)
{
    return QJsonObject{{u"name"_s, path}, {u"duration"_s, duration}};
}

json::OrderedObject toWire(const QJsonObject &playlist)
{
    return ordered(playlist, {u"name"_s, u"type"_s, u"time_offset"_s, u"list"_s},
                   [](json::OrderedObject &out, const QString &key, const QJsonValue &value) {
                       // A "list" that is no array is written as it was read. In a real list only
                       // objects are reordered; other entries keep their value and place.
                       if (key != u"list" || !value.isArray()) {
                           out.insert(key, value);
                           return;
                       }
                       json::OrderedArray list;
                       for (const QJsonValue &entry : value.toArray()) {
                           if (entry.isObject())
                               list.append(itemToWire(entry.toObject()));
                           else
                               list.append(entry);
                       }
                       out.insert(key, list);
                   });
}

QString picturePath(const QString &album, const QString &file)
{
    // The names are joined unencoded, as the frame writes paths; picture_address::ofPath does the
    // encoding when an address is needed.
    return u"/gallerys/"_s + album + u'/' + file;
}

QJsonObject saved(const QString &name, const QJsonArray &items)
{
    return QJsonObject{
        {u"name"_s, name}, {u"type"_s, u"duration"_s}, {u"time_offset"_s, 0}, {u"list"_s, items}};
}

QList<QJsonObject> items(const QJsonObject &playlist)
{
    QList<QJsonObject> out;
    // A missing or wrongly typed "list" reads as an empty array. Since entries that are no objects
    // are left out, an index in the result may differ from the one in the JSON.
    for (const QJsonValue &entry : playlist.value(u"list").toArray()) {
        if (entry.isObject())
            out.append(entry.toObject());
    }
    return out;
}

std::optional<QString> firstPicture(const QJsonObject &playlist)
{
    const QJsonArray list = playlist.value(u"list").toArray();
    if (list.isEmpty())
        return std::nullopt;
    // Only the first entry is looked at: if it is no object or has no name, the answer is none,
    // even when a later entry names a picture.
    const QString path = list.first().toObject().value(u"name").toString();
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

QString fileName(const QString &path)
{
    // Without a "/" lastIndexOf gives -1, so mid(0) returns the whole text; a path ending in "/"
    // gives an empty name.
    return path.mid(path.lastIndexOf(u'/') + 1);
}

namespace {

std::optional<qint64> durationOf(const QJsonObject &item)
{
    const QJsonValue duration = item.value(u"duration");
    // Text such as "300" is not taken as a number; it gives none, and the callers that show a
    // duration use the default.
    if (!duration.isDouble())
        return std::nullopt;
    // A fraction is cut off. The frame's number may be beyond any count of seconds (1e300):
    // converting that is undefined, so it is held to the largest one instead.
    constexpr double largest = 9.2e18; // just under 2^63
    return qint64(std::clamp(duration.toDouble(), -largest, largest));
}

} // namespace

qint64 shownDuration(const QJsonObject &item)
{
    return durationOf(item).value_or(defaultItemDuration);
}

// Division rounds down to the largest unit reached: 90 gives "1 min", 5400 "1 hour" and 172799 "1
// day".
QString formatDuration(qint64 seconds)
{
    // Written as the chips and the settings write durations ("10 sec", "1 min", "1 hour",
    // "2 days"), so that a row and the chip it was chosen with read alike.
    if (seconds < 60)
        return QString::number(seconds) + u" sec"_s;
    if (seconds < 3600)
        return QString::number(seconds / 60) + u" min"_s;
    if (seconds < 86400) {
        const qint64 hours = seconds / 3600;
        return QString::number(hours) + (hours == 1 ? u" hour"_s : u" hours"_s);
    }
    const qint64 days = seconds / 86400;
    return QString::number(days) + (days == 1 ? u" day"_s : u" days"_s);
}

const QList<DurationPreset> &durationPresets()
{
    // Each label equals what formatDuration returns for its seconds (7200 gives "2 hours"); keep
    // the two in step when adding a preset.
    static const QList<DurationPreset> presets{
        {"5 min", 300},    {"10 min", 600},    {"30 min", 1800}, {"1 hour", 3600},
        {"2 hours", 7200}, {"6 hours", 21600}, {"1 day", 86400}, {"2 days", 172800}};
    return presets;
}

const QList<DurationUnit> &durationUnits()
{
    static const QList<DurationUnit> units{{"min", 60}, {"hour", 3600}, {"day", 86400}};
    return units;
}

std::optional<qint64> customDuration(const QString &text, qint64 unitSeconds)
{
    bool ok = false;
    // Empty text, letters or a fraction such as "1.5" leave ok false and give none.
    const qint64 count = text.toLongLong(&ok);
    // A count too large to multiply is out of range as well.
    if (!ok || count < 1 || count > maxCustomDuration)
        return std::nullopt;
    // The limits apply to seconds, so they are tested again after multiplying: a count within
    // range may leave it once it is in days.
    const qint64 seconds = count * unitSeconds;
    if (seconds < minCustomDuration || seconds > maxCustomDuration)
        return std::nullopt;
    return seconds;
}

CustomEntry customEntryFor(qint64 customSeconds)
{
    // Anything below 1 stands for no custom duration yet and starts the entry at 900 seconds,
    // shown as 15 minutes.
    const qint64 start = customSeconds < 1 ? 900 : customSeconds;
    // Picks the largest unit that fits at least once: 7200 gives {2, 3600} and 172800 gives {2,
    // 86400}.
    const qint64 unit = start < 3600 ? 60 : start < 86400 ? 3600 : 86400;
    return {start / unit, unit};
}

} // namespace quillora::playlist

namespace quillora {

PlaylistItem::PlaylistItem(const QString &path, qint64 duration)
    : PlaylistItem(playlist::item(path, duration))
{}

// Path and duration are read from the entry before it is moved into m_json. Members are
// initialised in declaration order, so m_json has to stay declared after the other two.
PlaylistItem::PlaylistItem(QJsonObject entry)
    : m_path(entry.value(u"name").toString())
    , m_duration(playlist::durationOf(entry))
    , m_json(std::move(entry))
{}

PlaylistItem PlaylistItem::fromJson(QJsonObject entry)
{
    return PlaylistItem(std::move(entry));
}

QString PlaylistItem::fileName() const
{
    return playlist::fileName(m_path);
}

qint64 PlaylistItem::shownDuration() const
{
    // The default is for display only: m_duration stays empty and the JSON is not given a duration
    // the frame never wrote.
    return m_duration.value_or(playlist::defaultItemDuration);
}

Playlist Playlist::fromJson(QJsonObject record)
{
    Playlist out;
    out.m_name = record.value(u"name").toString();
    const QJsonValue type = record.value(u"type");
    // An absent or null type leaves m_type at its initial value.
    if (!type.isUndefined() && !type.isNull()) {
        // A type that is not text is taken as the frame wrote it.
        out.m_type = type.isString() ? type.toString() : type.toVariant().toString();
    }
    const QJsonValue list = record.value(u"list");
    if (list.isArray()) {
        const QJsonArray entries = list.toArray();
        // Counts all entries, so it can exceed the number of items.
        out.m_entryCount = entries.size();
        // The index stored with an other entry is its place in the whole list, not among the
        // others; listOf depends on that.
        for (qsizetype i = 0; i < entries.size(); ++i) {
            const QJsonValue entry = entries.at(i);
            if (entry.isObject())
                out.m_items.append(PlaylistItem::fromJson(entry.toObject()));
            else
                out.m_otherEntries.append({i, entry});
        }
    }
    // Has to run before the record is moved into m_json on the next line.
    out.m_firstPicture = playlist::firstPicture(record);
    out.m_json = std::move(record);
    return out;
}

QList<Playlist> Playlist::listFromJson(const QList<QJsonObject> &records)
{
    QList<Playlist> out;
    out.reserve(records.size());
    // One result for each record in the same order, even for a record with missing members, so
    // indexes match the input.
    for (const QJsonObject &record : records)
        out.append(fromJson(record));
    return out;
}

} // namespace quillora
