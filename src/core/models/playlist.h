#pragma once

#include "utils/json.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace quillora {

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
