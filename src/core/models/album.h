#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

namespace quillora {

/// An album of the frame ("gallery" on the wire) as it lists them. The record's JSON is kept
/// whole, as the frame sent it.
class Album
{
public:
    Album() = default;
    /// A record of the frame's album list. Read leniently, as the screens show it: a "name" that
    /// is no text is no name.
    static Album fromJson(QJsonObject record);
    /// The frame's album list, in its order.
    static QList<Album> listFromJson(const QList<QJsonObject> &records);

    /// Its name, unique on the frame ("" when it has none).
    const QString &name() const { return m_name; }
    /// The record has a name as text (possibly an empty one).
    bool hasName() const { return m_hasName; }
    /// The record exactly as the frame sent it.
    const QJsonObject &json() const { return m_json; }

    friend bool operator==(const Album &, const Album &) = default;

private:
    QString m_name;
    bool m_hasName = false;
    QJsonObject m_json;
};

/// A picture of an album as the frame lists it (asked for with bare file names). The record's
/// JSON is kept whole, as the frame sent it.
class AlbumPicture
{
public:
    AlbumPicture() = default;
    /// A record of an album listing. Read leniently: a "name" that is no text is no name.
    static AlbumPicture fromJson(QJsonObject record);
    /// One page of an album listing, in the frame's order.
    static QList<AlbumPicture> listFromJson(const QList<QJsonObject> &records);

    /// The picture's file name inside its album, without a path ("" when it has none).
    const QString &name() const { return m_name; }
    /// The record exactly as the frame sent it.
    const QJsonObject &json() const { return m_json; }

    friend bool operator==(const AlbumPicture &, const AlbumPicture &) = default;

private:
    QString m_name;
    QJsonObject m_json;
};

} // namespace quillora
