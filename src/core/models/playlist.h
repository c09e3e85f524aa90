#pragma once

#include "utils/json.h"

#include <QJsonObject>
#include <QString>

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

} // namespace playlist

} // namespace quillora
