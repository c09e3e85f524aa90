/*
 * Builds album and picture values from the frame's JSON records; both list readers share one
 * template that converts record by record, so order and count stay as given.
 */
#include "album.h"

#include <QJsonValue>

namespace quillora {

namespace {

template <typename Record> QList<Record> listOf(const QList<QJsonObject> &records)
{
    QList<Record> out;
    out.reserve(records.size());
    for (const QJsonObject &record : records)
        out.append(Record::fromJson(record));
    return out;
}

} // namespace

Album Album::fromJson(QJsonObject record)
{
    Album out;
    const QJsonValue name = record.value(u"name");
    // Name and flag are read before the move below empties `record`; a numeric "name" gives ""
    // with the flag false.
    out.m_hasName = name.isString();
    out.m_name = name.toString();
    out.m_json = std::move(record);
    return out;
}

QList<Album> Album::listFromJson(const QList<QJsonObject> &records)
{
    return listOf<Album>(records);
}

AlbumPicture AlbumPicture::fromJson(QJsonObject record)
{
    AlbumPicture out;
    out.m_name = record.value(u"name").toString();
    out.m_json = std::move(record);
    return out;
}

QList<AlbumPicture> AlbumPicture::listFromJson(const QList<QJsonObject> &records)
{
    return listOf<AlbumPicture>(records);
}

} // namespace quillora
