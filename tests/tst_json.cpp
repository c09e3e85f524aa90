/*
 * Checks the JSON helpers from both ends: strict and optional readers over parsed documents, and a
 * writer that must keep insertion order while escaping text as Qt does. The table-driven tests
 * turn each result into text or bytes, so one comparison serves all their rows. The tests share no
 * state, so they can run alone or in any order. The last one covers the text and fields of the
 * error types.
 */
#include "utils/errors.h"
#include "utils/json.h"

#include <QJsonDocument>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace quillora;

class TestJson : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs slots by name: the _data slot fills the table, then the slot without the
    // suffix runs once per row.
    void strictReaders_data();
    void strictReaders();
    void optionalReadersTreatNullAsAbsent();
    void orderedWriterKeepsOrderAndEscapesLikeQt_data();
    void orderedWriterKeepsOrderAndEscapesLikeQt();
    void orderedWriterNests();
    void errorTextForms();
};

// Each row reads key "k" of the given document with the named reader; an empty `expected`
// means the read must throw.
void TestJson::strictReaders_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QString>("expected");

    QTest::newRow("string") << QByteArray(R"({"k":"v"})") << u"string"_s << u"v"_s;
    QTest::newRow("string missing") << QByteArray(R"({})") << u"string"_s << QString();
    QTest::newRow("string null") << QByteArray(R"({"k":null})") << u"string"_s << QString();
    QTest::newRow("string from number") << QByteArray(R"({"k":1})") << u"string"_s << QString();
    QTest::newRow("int") << QByteArray(R"({"k":42})") << u"int"_s << u"42"_s;
    QTest::newRow("int negative") << QByteArray(R"({"k":-90})") << u"int"_s << u"-90"_s;
    // 2^53 + 1 has no exact double: a read through double would give 9007199254740992, so this row
    // fails unless the integer stays 64-bit all the way.
    QTest::newRow("int beyond 2^53")
        << QByteArray(R"({"k":9007199254740993})") << u"int"_s << u"9007199254740993"_s;
    QTest::newRow("int written as 3.0") << QByteArray(R"({"k":3.0})") << u"int"_s << u"3"_s;
    QTest::newRow("int fraction") << QByteArray(R"({"k":3.5})") << u"int"_s << QString();
    QTest::newRow("int from string") << QByteArray(R"({"k":"3"})") << u"int"_s << QString();
    QTest::newRow("int from bool") << QByteArray(R"({"k":true})") << u"int"_s << QString();
    QTest::newRow("bool") << QByteArray(R"({"k":false})") << u"bool"_s << u"false"_s;
    QTest::newRow("bool from int") << QByteArray(R"({"k":0})") << u"bool"_s << QString();
}

void TestJson::strictReaders()
{
    QFETCH(QByteArray, document);
    QFETCH(QString, reader);
    QFETCH(QString, expected);
    // Parsed outside the try block, so a document that fails to parse can't pass for the expected
    // read failure.
    const QJsonObject object = json::parseObject(document);
    // Any reader name other than "string" or "int" falls through to the bool read, so a misspelt
    // name in a row would test the wrong function.
    const auto read = [&]() -> QString {
        if (reader == u"string")
            return json::requireString(object, u"k");
        if (reader == u"int")
            return QString::number(json::requireInt(object, u"k"));
        return json::requireBool(object, u"k") ? u"true"_s : u"false"_s;
    };
    // Because empty stands for failure, a successful read of an empty string can't be expressed as
    // a row.
    if (expected.isEmpty()) {
        try {
            read();
            QFAIL("the read should have failed");
        } catch (const JsonError &error) {
            // The message has to name the key in double quotes, so the user of a bad document can
            // find the field.
            QVERIFY2(error.message().contains(u"\"k\""_s), qPrintable(error.message()));
        }
    } else {
        QCOMPARE(read(), expected);
    }
}

void TestJson::optionalReadersTreatNullAsAbsent()
{
    const QJsonObject object = json::parseObject(R"({"a":null,"b":"x","c":7})");
    QCOMPARE(json::optionalString(object, u"a"), std::nullopt);
    QCOMPARE(json::optionalString(object, u"missing"), std::nullopt);
    QCOMPARE(json::optionalString(object, u"b"), std::optional<QString>(u"x"_s));
    // Only null and absence count as no value; a present value of the wrong type still throws.
    QVERIFY_THROWS_EXCEPTION(JsonError, json::optionalString(object, u"c"));
    QVERIFY_THROWS_EXCEPTION(JsonError, json::optionalBool(object, u"b"));
    QVERIFY_THROWS_EXCEPTION(JsonError, json::parseObject("[1]"));
    QVERIFY_THROWS_EXCEPTION(JsonError, json::parseObject("{\"a\":"));
    QVERIFY_THROWS_EXCEPTION(JsonError, json::parseArray("{}"));
}

void TestJson::orderedWriterKeepsOrderAndEscapesLikeQt_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("plain") << u"Home"_s;
    QTest::newRow("quotes and backslash") << u"a\"b\\c"_s;
    QTest::newRow("control characters") << u"line\nnext\ttab\u0001"_s;
    QTest::newRow("non-ASCII") << u"Café ☕ 家"_s;
    QTest::newRow("slash") << u"a/b"_s;
}

void TestJson::orderedWriterKeepsOrderAndEscapesLikeQt()
{
    QFETCH(QString, value);
    json::OrderedObject command;
    command.insert(u"cmd", u"connWiFi").insert(u"ssid", value).insert(u"pwd", u"secret");

    // Compact output for Home is {"v":"Home"}: mid(5) drops the five characters up to the colon,
    // and chopped(1) below drops the closing brace, leaving the quoted value.
    const QByteArray expectedValue =
        QJsonDocument(QJsonObject{{u"v"_s, value}}).toJson(QJsonDocument::Compact).mid(5);
    // QJsonObject sorts its keys and would put pwd before ssid, so this order shows that insertion
    // order is kept.
    QCOMPARE(command.toJson(),
             "{\"cmd\":\"connWiFi\",\"ssid\":" + expectedValue.chopped(1) + ",\"pwd\":\"secret\"}");
    QCOMPARE(command.toJsonObject().value(u"ssid").toString(), value);
}

void TestJson::orderedWriterNests()
{
    json::OrderedArray items;
    items.append(json::OrderedObject().insert(u"z", 1).insert(u"a", 2.5));
    items.append(QJsonValue(true));
    json::OrderedObject body;
    // The cast comes before the shift because 1 << 40 overflows a 32-bit int; the result must be
    // written as plain digits, without an exponent.
    body.insert(u"name", u"P").insert(u"items", items).insert(u"n", qint64(1) << 40);
    body.insert(u"name", u"Q"); // replacing keeps the position
    QCOMPARE(body.toJson(),
             QByteArray(R"({"name":"Q","items":[{"z":1,"a":2.5},true],"n":1099511627776})"));
    // The second insert of "name" must not add a second key.
    QCOMPARE(body.keys(), (QStringList{u"name"_s, u"items"_s, u"n"_s}));
}

void TestJson::errorTextForms()
{
    const UserError user(u"Unable to load albums. Please try again later."_s);
    QCOMPARE(user.toString(), u"Exception: Unable to load albums. Please try again later."_s);
    QCOMPARE(QByteArray(user.what()), user.toString().toUtf8());

    const RequestError request(RequestError::Kind::BadStatus, u"Bad status"_s, 500, "playing");
    QCOMPARE(request.kind(), RequestError::Kind::BadStatus);
    QCOMPARE(request.status(), 500);
    QCOMPARE(request.body(), QByteArray("playing"));
}

// The guiless main creates a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestJson)
#include "tst_json.moc"
