/*
 * Data-driven checks of version comparison and of reading an update answer from JSON. Each _data()
 * function fills a table, and Qt Test calls the slot of the same name once for each row, which
 * fetches its columns by name. The reading tests first parse raw bytes into an object and then
 * hand it to the model together with a fallback link, so both steps are exercised without a
 * network.
 */
#include "models/update_info.h"
#include "utils/errors.h"
#include "utils/json.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace quillora;

class TestUpdateInfo : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void compare_data();
    void compare();
    void fromJson_data();
    void fromJson();
    void fromJsonRejectsWrongTypes_data();
    void fromJsonRejectsWrongTypes();
};

void TestUpdateInfo::compare_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("result");
    // As text "1.2.10" would sort before "1.2.9"; as numbers 10 is above 9, hence 1.
    QTest::newRow("patch is numeric") << u"1.2.10"_s << u"1.2.9"_s << 1;
    QTest::newRow("missing part is 0") << u"1.2"_s << u"1.2.0"_s << 0;
    QTest::newRow("fourth part ignored") << u"1.2.3.4"_s << u"1.2.3.5"_s << 0;
    QTest::newRow("major is numeric") << u"2.0"_s << u"10.0"_s << -1;
    // "v1" is not a number, so the left side reads as 0.2.3.
    QTest::newRow("leading letter counts as 0") << u"v1.2.3"_s << u"1.2.3"_s << -1;
    // "3-beta" counts as 0, which makes the left side 1.2.0 and so older than 1.2.1.
    QTest::newRow("suffix counts as 0") << u"1.2.3-beta"_s << u"1.2.1"_s << -1;
    QTest::newRow("empty is 0.0.0") << QString() << u"0.0.0"_s << 0;
    QTest::newRow("empty is older") << QString() << u"0.0.1"_s << -1;
    QTest::newRow("equal") << u"3.4.5"_s << u"3.4.5"_s << 0;
    QTest::newRow("minor decides") << u"1.3.0"_s << u"1.2.99"_s << 1;
}

void TestUpdateInfo::compare()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, result);
    QCOMPARE(compareVersions(a, b), result);
    // The swapped call must give the negated result, so each row also pins the other direction: a
    // row with 1 demands exactly -1 here.
    QCOMPARE(compareVersions(b, a), -result);
}

void TestUpdateInfo::fromJson_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("extraLogs");
    QTest::addColumn<QString>("jumpUrl");

    QTest::newRow("complete")
        << QByteArray(R"({"success":true,"latest":{"version":"1.2.10","update_info":"Fixes",)"
                      R"("extra_logs":"- one","jump_url":"https://example.org/fw"}})")
        << u"1.2.10"_s << u"- one"_s << u"https://example.org/fw"_s;
    // "DEFAULT" is the fallback link that fromJson() passes in; it shows up wherever the answer
    // has no usable one.
    QTest::newRow("no latest") << QByteArray(R"({"success":true})") << QString() << QString()
                               << u"DEFAULT"_s;
    QTest::newRow("latest null") << QByteArray(R"({"success":true,"latest":null})") << QString()
                                 << QString() << u"DEFAULT"_s;
    QTest::newRow("empty jump_url") << QByteArray(R"({"latest":{"version":"2.0.0","jump_url":""}})")
                                    << u"2.0.0"_s << QString() << u"DEFAULT"_s;
    // A JSON null counts as absent here, unlike a value of another type, which throws.
    QTest::newRow("null members")
        << QByteArray(R"({"latest":{"version":null,"extra_logs":null,"jump_url":null}})")
        << QString() << QString() << u"DEFAULT"_s;
}

void TestUpdateInfo::fromJson()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, version);
    QFETCH(QString, extraLogs);
    QFETCH(QString, jumpUrl);
    const UpdateInfo info = UpdateInfo::fromJson(json::parseObject(answer), u"DEFAULT"_s);
    QCOMPARE(info.version, version);
    QCOMPARE(info.extraLogs, extraLogs);
    QCOMPARE(info.jumpUrl, jumpUrl);
}

void TestUpdateInfo::fromJsonRejectsWrongTypes_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::newRow("latest is a string") << QByteArray(R"({"latest":"1.0"})");
    // An empty array is refused too: only a missing or null "latest" passes as no update.
    QTest::newRow("latest is an array") << QByteArray(R"({"latest":[]})");
    QTest::newRow("version is a number") << QByteArray(R"({"latest":{"version":1}})");
    QTest::newRow("jump_url is a bool") << QByteArray(R"({"latest":{"jump_url":true}})");
}

void TestUpdateInfo::fromJsonRejectsWrongTypes()
{
    QFETCH(QByteArray, answer);
    // The rows are well-formed JSON objects, so the exception comes from a member's type and not
    // from broken syntax.
    QVERIFY_THROWS_EXCEPTION(JsonError, UpdateInfo::fromJson(json::parseObject(answer), u"d"_s));
}

QTEST_GUILESS_MAIN(TestUpdateInfo)
#include "tst_update_info.moc"
