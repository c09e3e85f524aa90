/*
 * Reads JSON strictly and writes it with members in a chosen order. The require functions look a
 * key up and throw JsonError when the value is missing or of the wrong type; the optional ones
 * first turn a missing or null value into nullopt and then hand over to them. For writing,
 * OrderedObject and OrderedArray keep their contents as encoded text, which encode() produces for
 * plain values and toJson() for nested ones, and join that text at the end.
 */
#include "json.h"

#include "errors.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>

using namespace Qt::StringLiterals;

namespace quillora::json {

namespace {

[[noreturn]] void throwType(QStringView key, const QJsonValue &value, QStringView expected)
{
    // Undefined is what a lookup gives for an absent key. A null that is present goes on to the
    // second message, as "holds null".
    if (value.isUndefined())
        throw JsonError(u"Missing key \"%1\" (expected %2)"_s.arg(key, expected));
    throw JsonError(
        u"Key \"%1\" holds %2 where %3 was expected"_s.arg(key, typeName(value), expected));
}

} // namespace

bool isIntegral(const QJsonValue &value)
{
    if (!value.isDouble())
        return false;
    // The value counts, not its spelling: 3.0 is integral, 3.5 is not. The range is that of
    // qint64, with -2^63 allowed and 2^63 refused, since the largest qint64 is 2^63 - 1.
    const double d = value.toDouble();
    // toInteger() keeps the exact value of integers beyond 2^53 that were written as integers.
    return std::isfinite(d) && std::trunc(d) == d && d >= -9223372036854775808.0 &&
           d < 9223372036854775808.0;
}

QString typeName(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
        return u"null"_s;
    case QJsonValue::Bool:
        return u"a boolean"_s;
    case QJsonValue::Double:
        // The distinction matters in messages: 3.5 in place of an integer reads "holds a number
        // where an integer was expected".
        return isIntegral(value) ? u"an integer"_s : u"a number"_s;
    case QJsonValue::String:
        return u"a string"_s;
    case QJsonValue::Array:
        return u"an array"_s;
    case QJsonValue::Object:
        return u"an object"_s;
    case QJsonValue::Undefined:
        break;
    }
    return u"nothing"_s;
}

// `what` only names the value in the error message, so elements without a key can be checked as
// well.
qint64 toInt(const QJsonValue &value, QStringView what)
{
    if (!isIntegral(value))
        throwType(what, value, u"an integer");
    return value.toInteger();
}

QString toString(const QJsonValue &value, QStringView what)
{
    if (!value.isString())
        throwType(what, value, u"a string");
    return value.toString();
}

QString requireString(const QJsonObject &object, QStringView key)
{
    // value() returns Undefined for an absent key, which fails the type test and is reported as
    // missing.
    return toString(object.value(key), key);
}

qint64 requireInt(const QJsonObject &object, QStringView key)
{
    return toInt(object.value(key), key);
}

bool requireBool(const QJsonObject &object, QStringView key)
{
    const QJsonValue value = object.value(key);
    if (!value.isBool())
        throwType(key, value, u"a boolean");
    return value.toBool();
}

QJsonObject requireObject(const QJsonObject &object, QStringView key)
{
    const QJsonValue value = object.value(key);
    if (!value.isObject())
        throwType(key, value, u"an object");
    return value.toObject();
}

QJsonArray requireArray(const QJsonObject &object, QStringView key)
{
    const QJsonValue value = object.value(key);
    if (!value.isArray())
        throwType(key, value, u"an array");
    return value.toArray();
}

namespace {
// Shared by the optional readers, so that a null member and an absent one mean the same to them.
bool absent(const QJsonValue &value)
{
    return value.isUndefined() || value.isNull();
}
} // namespace

// Only absence is forgiven: {"name": null} gives nullopt, while {"name": 5} still throws from
// requireString().
std::optional<QString> optionalString(const QJsonObject &object, QStringView key)
{
    if (absent(object.value(key)))
        return std::nullopt;
    return requireString(object, key);
}

std::optional<qint64> optionalInt(const QJsonObject &object, QStringView key)
{
    if (absent(object.value(key)))
        return std::nullopt;
    return requireInt(object, key);
}

std::optional<bool> optionalBool(const QJsonObject &object, QStringView key)
{
    if (absent(object.value(key)))
        return std::nullopt;
    return requireBool(object, key);
}

std::optional<QJsonObject> optionalObject(const QJsonObject &object, QStringView key)
{
    if (absent(object.value(key)))
        return std::nullopt;
    return requireObject(object, key);
}

std::optional<QJsonArray> optionalArray(const QJsonObject &object, QStringView key)
{
    if (absent(object.value(key)))
        return std::nullopt;
    return requireArray(object, key);
}

namespace {
QJsonDocument parseDocument(const QByteArray &bytes)
{
    QJsonParseError error;
    // fromJson() reports failure only through `error`; the document it returns would just look
    // empty.
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        throw JsonError(u"Malformed JSON at offset %1: %2"_s.arg(QString::number(error.offset),
                                                                 error.errorString()));
    return document;
}
} // namespace

QJsonObject parseObject(const QByteArray &bytes)
{
    const QJsonDocument document = parseDocument(bytes);
    // Well-formed JSON of the other kind, such as [1], parses without error and is refused here.
    if (!document.isObject())
        throw JsonError(u"Expected a JSON object"_s);
    return document.object();
}

QJsonArray parseArray(const QByteArray &bytes)
{
    const QJsonDocument document = parseDocument(bytes);
    if (!document.isArray())
        throw JsonError(u"Expected a JSON array"_s);
    return document.array();
}

QByteArray encode(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Object:
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    case QJsonValue::Array:
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    // JSON has no undefined, so it is written as null.
    case QJsonValue::Undefined:
        return QByteArrayLiteral("null");
    default:
        break;
    }
    // Scalars go through the same writer as documents so the escaping and number forms match.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // Cuts off the brackets of the wrapping array: the 5 bytes ["a"] leave the 3 bytes "a" with
    // its quotes. Compact output has no spaces or line end that would shift them.
    return wrapped.mid(1, wrapped.size() - 2);
}

// `encoded` must already be valid JSON, because toJson() copies it unchecked. A repeated key
// replaces the value but keeps its first position: inserting a, b and a again gives a with the new
// value, then b.
OrderedObject &OrderedObject::insertRaw(QStringView key, QByteArray encoded)
{
    for (auto &member : m_members) {
        if (member.first == key) {
            member.second = std::move(encoded);
            return *this;
        }
    }
    m_members.emplace_back(key.toString(), std::move(encoded));
    return *this;
}

OrderedObject &OrderedObject::insert(QStringView key, const QJsonValue &value)
{
    return insertRaw(key, encode(value));
}

OrderedObject &OrderedObject::insert(QStringView key, const QString &value)
{
    return insertRaw(key, encode(QJsonValue(value)));
}

// Without this overload a u"..." literal would pick the bool one, since pointer to bool is a
// built-in conversion and beats the one to QString. `value` must end with a zero.
OrderedObject &OrderedObject::insert(QStringView key, const char16_t *value)
{
    return insertRaw(key, encode(QJsonValue(QString::fromUtf16(value))));
}

OrderedObject &OrderedObject::insert(QStringView key, qint64 value)
{
    // QJsonValue keeps a qint64 as an integer, so values beyond 2^53 are not rounded.
    return insertRaw(key, encode(QJsonValue(value)));
}

// A plain int converts equally well to qint64, double and bool, so a call without this overload
// would be ambiguous.
OrderedObject &OrderedObject::insert(QStringView key, int value)
{
    return insertRaw(key, encode(QJsonValue(value)));
}

OrderedObject &OrderedObject::insert(QStringView key, double value)
{
    // Infinity and NaN have no JSON form; Qt writes them as null.
    return insertRaw(key, encode(QJsonValue(value)));
}

OrderedObject &OrderedObject::insert(QStringView key, bool value)
{
    return insertRaw(key, encode(QJsonValue(value)));
}

OrderedObject &OrderedObject::insert(QStringView key, const OrderedObject &value)
{
    // Encoded now, so later changes to `value` do not show in this object.
    return insertRaw(key, value.toJson());
}

OrderedObject &OrderedObject::insert(QStringView key, const OrderedArray &value)
{
    return insertRaw(key, value.toJson());
}

QStringList OrderedObject::keys() const
{
    QStringList result;
    result.reserve(m_members.size());
    for (const auto &member : m_members)
        result.append(member.first);
    return result;
}

QByteArray OrderedObject::toJson() const
{
    QByteArray out;
    // Only a size guess of 24 bytes a member, 122 bytes for five; longer text makes the array
    // grow.
    out.reserve(2 + m_members.size() * 24);
    out.append('{');
    bool first = true;
    for (const auto &[key, encoded] : m_members) {
        if (!first)
            out.append(',');
        first = false;
        // Keys are encoded like string values, so a quote or backslash in one is escaped.
        out.append(encode(QJsonValue(key)));
        out.append(':');
        out.append(encoded);
    }
    out.append('}');
    return out;
}

// QJsonObject sorts its keys, so the insertion order is lost in the result.
QJsonObject OrderedObject::toJsonObject() const
{
    return QJsonDocument::fromJson(toJson()).object();
}

OrderedArray &OrderedArray::append(const QJsonValue &value)
{
    // Stored as finished text, like the object's members; toJson() only has to add commas.
    m_elements.append(encode(value));
    return *this;
}

OrderedArray &OrderedArray::append(const OrderedObject &value)
{
    m_elements.append(value.toJson());
    return *this;
}

OrderedArray &OrderedArray::append(const OrderedArray &value)
{
    m_elements.append(value.toJson());
    return *this;
}

QByteArray OrderedArray::toJson() const
{
    QByteArray out;
    out.append('[');
    // With no elements the loop is skipped and the result is [].
    for (qsizetype i = 0; i < m_elements.size(); ++i) {
        if (i)
            out.append(',');
        out.append(m_elements.at(i));
    }
    out.append(']');
    return out;
}

} // namespace quillora::json
