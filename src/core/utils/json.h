#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace quillora::json {

// Strict readers. A key that is missing, null or of another JSON type throws JsonError naming
// the key and what was found; nothing is read half-way. An integer must be a JSON number with an
// integral value.

QString requireString(const QJsonObject &object, QStringView key);
qint64 requireInt(const QJsonObject &object, QStringView key);
bool requireBool(const QJsonObject &object, QStringView key);
QJsonObject requireObject(const QJsonObject &object, QStringView key);
QJsonArray requireArray(const QJsonObject &object, QStringView key);

// Optional readers: missing or null gives no value; any other type than the one asked for throws.

std::optional<QString> optionalString(const QJsonObject &object, QStringView key);
std::optional<qint64> optionalInt(const QJsonObject &object, QStringView key);
std::optional<bool> optionalBool(const QJsonObject &object, QStringView key);
std::optional<QJsonObject> optionalObject(const QJsonObject &object, QStringView key);
std::optional<QJsonArray> optionalArray(const QJsonObject &object, QStringView key);

/// Whether the value is a number with a whole value that fits a qint64 (toInteger() then gives
/// it exactly).
bool isIntegral(const QJsonValue &value);
/// The value as an integer, or throws JsonError (with `what` naming it) when it is not one.
qint64 toInt(const QJsonValue &value, QStringView what);
/// The value as a string, or throws JsonError (with `what` naming it) when it is not one.
QString toString(const QJsonValue &value, QStringView what);

/// The name of a value's JSON type as error messages show it ("null", "string", "number" …).
QString typeName(const QJsonValue &value);

/// Parses a whole document that must be an object; throws JsonError on anything else.
QJsonObject parseObject(const QByteArray &bytes);
/// Parses a whole document that must be an array; throws JsonError on anything else.
QJsonArray parseArray(const QByteArray &bytes);

class OrderedArray;

/// A JSON object written with its members in insertion order. QJsonObject sorts its keys, so
/// every body and command whose member order is fixed on the wire is written through this.
/// Output is compact and escaped exactly as QJsonDocument escapes (non-ASCII stays UTF-8).
class OrderedObject
{
public:
    OrderedObject &insert(QStringView key, const QJsonValue &value);
    OrderedObject &insert(QStringView key, const QString &value);
    OrderedObject &insert(QStringView key, const char16_t *value);
    OrderedObject &insert(QStringView key, qint64 value);
    OrderedObject &insert(QStringView key, int value);
    OrderedObject &insert(QStringView key, double value);
    OrderedObject &insert(QStringView key, bool value);
    OrderedObject &insert(QStringView key, const OrderedObject &value);
    OrderedObject &insert(QStringView key, const OrderedArray &value);

    bool isEmpty() const { return m_members.isEmpty(); }
    qsizetype size() const { return m_members.size(); }
    QStringList keys() const;

    /// The compact UTF-8 text of the object.
    QByteArray toJson() const;
    /// The same members as a QJsonObject (order lost), for code that reads rather than writes.
    QJsonObject toJsonObject() const;

private:
    OrderedObject &insertRaw(QStringView key, QByteArray encoded);

    QList<std::pair<QString, QByteArray>> m_members; // key, encoded value
};

/// A JSON array whose elements may be ordered objects.
class OrderedArray
{
public:
    OrderedArray &append(const QJsonValue &value);
    OrderedArray &append(const OrderedObject &value);
    OrderedArray &append(const OrderedArray &value);

    bool isEmpty() const { return m_elements.isEmpty(); }
    qsizetype size() const { return m_elements.size(); }

    QByteArray toJson() const;

private:
    QList<QByteArray> m_elements; // encoded values
};

/// The compact text of one value, escaped as QJsonDocument escapes it.
QByteArray encode(const QJsonValue &value);

} // namespace quillora::json
