#include "playlist.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace quillora::playlist {

namespace {

// Known members first, in the frame's order; the rest after them, as read.
json::OrderedObject ordered(const QJsonObject &object, const QStringList &order,
                            const auto &writeValue)
{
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
    return u"/gallerys/"_s + album + u'/' + file;
}

} // namespace quillora::playlist
