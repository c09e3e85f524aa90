/*
 * Checks how the application log and the Bluetooth log word, keep, mirror and announce their
 * entries, and how the report made for copying hides passwords. Logger and BleLogService are
 * shared by all the tests and nothing here empties them, so entries made by one test are still
 * there in the next. The tests therefore read the newest entry, compare a size before and after,
 * or first push a log past its limit. Each function ending in _data supplies the rows for the test
 * of the same name.
 */
#include "services/ble_log_service.h"
#include "utils/diagnostic_report.h"
#include "utils/logger.h"

#include <QSignalSpy>
#include <QTest>

#include <utility>

using namespace Qt::StringLiterals;
using namespace quillora;

// Qt Test runs these slots in the order they are declared, so a new test that logs a lot changes
// what the later ones start with.
class TestLogs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void enumTextForms();
    void entryTextForm_data();
    void entryTextForm();
    void formattedTimePadsEveryField();
    void applicationLogKeepsTheLastThousand();
    void bleLogKeepsTheLastFiveHundredAndMirrors();
    void bleMirroring_data();
    void bleMirroring();
    void announcementsArriveAfterTheCall();
    void reportMasksPasswords_data();
    void reportMasksPasswords();
    void reportHoldsHeaderAndLog();
};

// The long form carries the type's name, while code() gives the short form that stands in brackets
// in an entry's text, as in "[E]".
void TestLogs::enumTextForms()
{
    QCOMPARE(toText(LogLevel::Warning), u"LogLevel.warning"_s);
    QCOMPARE(toText(LogType::Image), u"LogType.image"_s);
    QCOMPARE(code(LogType::Image), u"IMG"_s);
    QCOMPARE(code(LogLevel::Error), u"E"_s);
    QCOMPARE(toText(BleLogType::Discovery), u"BleLogType.discovery"_s);
    QCOMPARE(toText(BleLogType::Connection), u"BleLogType.connection"_s);
}

// Each row makes one entry through the public operation and checks the last entry's text
// without its time prefix ("[hh:mm:ss.zzz]" is 14 characters).
void TestLogs::entryTextForm_data()
{
    // The column holds the call itself, not its result: nothing is logged while the rows are
    // built, and entryTextForm can take the log's size just before making the call.
    QTest::addColumn<std::function<void()>>("call");
    QTest::addColumn<QString>("expected");

    QTest::newRow("request") << std::function<void()>([] {
        Logger::httpRequest(u"GET"_s, u"http://10.0.0.2/whistle"_s);
    }) << u"[I][HTTP][REQ] GET http://10.0.0.2/whistle"_s;
    QTest::newRow("request with details") << std::function<void()>([] {
        Logger::httpRequest(u"POST"_s, u"http://h/upload"_s, u"Data: x"_s);
    }) << u"[I][HTTP][REQ] POST http://h/upload | Data: x"_s;
    QTest::newRow("response 399 is info")
        << std::function<void()>([] { Logger::httpResponse(u"GET"_s, u"http://h/a"_s, 399); })
        << u"[I][HTTP][RES] 399 GET http://h/a"_s;
    QTest::newRow("response 400 is error")
        << std::function<void()>([] { Logger::httpResponse(u"GET"_s, u"http://h/a"_s, 400); })
        << u"[E][HTTP][RES] 400 GET http://h/a"_s;
    QTest::newRow("response with elapsed time") << std::function<void()>([] {
        // The empty optional stands for the details, so the time follows the address directly,
        // with no " | " between.
        Logger::httpResponse(u"GET"_s, u"http://h/a"_s, 200, std::nullopt, 35);
    }) << u"[I][HTTP][RES] 200 GET http://h/a (35ms)"_s;
    QTest::newRow("error without status") << std::function<void()>([] {
        Logger::httpError(u"GET"_s, u"http://h/a"_s, u"Connection refused"_s);
    }) << u"[E][HTTP][ERR] GET http://h/a | Connection refused"_s;
    QTest::newRow("error with status") << std::function<void()>([] {
        // Without a message there is no " | " part, and the status goes in brackets of its own
        // before the method.
        Logger::httpError(u"GET"_s, u"http://h/a"_s, std::nullopt, 404);
    }) << u"[E][HTTP][ERR] [404] GET http://h/a"_s;
    QTest::newRow("ble sent") << std::function<void()>([] {
        Logger::bleSent(u"CMD: getInfo"_s, u"data"_s);
    }) << u"[I][BLE][TX] CMD: getInfo | data"_s;
    QTest::newRow("ble received") << std::function<void()>([] {
        Logger::bleReceived(u"Parsed JSON"_s, std::nullopt);
    }) << u"[I][BLE][RX] Parsed JSON"_s;
    QTest::newRow("ble error") << std::function<void()>([] {
        Logger::bleError(u"Write failed"_s, u"gone"_s);
    }) << u"[E][BLE][ERR] Write failed | gone"_s;
    QTest::newRow("ble connection")
        << std::function<void()>([] { Logger::bleConnection(u"Connected"_s, std::nullopt); })
        << u"[I][BLE][CONN] Connected"_s;
    QTest::newRow("app info") << std::function<void()>([] {
        Logger::i(u"BLE"_s, u"Scan started"_s);
    }) << u"[I][APP][BLE] Scan started"_s;
}

void TestLogs::entryTextForm()
{
    QFETCH(std::function<void()>, call);
    QFETCH(QString, expected);
    const qsizetype before = Logger::entries().size();
    call();
    // One call must add exactly one entry. A log already at its limit of 1000 drops its oldest
    // entry for the new one and keeps its size, hence the second condition.
    QVERIFY(qsizetype(Logger::entries().size()) == before + 1 || Logger::entries().size() == 1000);
    const QString text = Logger::entries().back().toString();
    QCOMPARE(text.mid(14), expected);
    // The bracket at index 13 proves that the time prefix really has 14 characters, so that
    // mid(14) above cut at the right place.
    QVERIFY(text.startsWith(u'[') && text.at(13) == u']');
}

void TestLogs::formattedTimePadsEveryField()
{
    // The entry is built directly and never enters the log, so its time can be fixed. Each field
    // is too short for its width: 9, 5, 3 and 7 must become 09, 05, 03 and 007.
    const QDateTime at(QDate(2026, 3, 1), QTime(9, 5, 3, 7));
    const LogEntry entry(at, LogLevel::Info, LogType::App, u"T"_s, u"m"_s, std::nullopt);
    QCOMPARE(entry.formattedTime(), u"09:05:03.007"_s);
    QCOMPARE(entry.toString(), u"[09:05:03.007][I][APP][T] m"_s);
    QVERIFY(!entry.toString().contains(u" | "_s));
}

void TestLogs::applicationLogKeepsTheLastThousand()
{
    // Equal sizes prove that the line was dropped only while the log is below its limit, since a
    // full log keeps its size anyway. This check must therefore come before anything that fills
    // the log.
    const qsizetype debugBefore = Logger::entries().size();
    Logger::d(u"T"_s, u"debug lines are dropped"_s);
    QCOMPARE(Logger::entries().size(), debugBefore);

    // Numbers 0 to 1000 make 1001 entries, one too many: number 0 is pushed out along with all
    // that was logged earlier, and number 1 becomes the oldest.
    for (int n = 0; n < 1001; ++n)
        Logger::httpRequest(u"GET"_s, u"http://h/"_s + QString::number(n));
    QCOMPARE(Logger::entries().size(), 1000);
    QCOMPARE(Logger::entries().front().message(), u"GET http://h/1"_s);
    QCOMPARE(Logger::entries().back().message(), u"GET http://h/1000"_s);
}

void TestLogs::bleLogKeepsTheLastFiveHundredAndMirrors()
{
    BleLogService &ble = BleLogService::instance();
    // Fill the application log with known lines first, so the count of mirrored lines is exact.
    for (int n = 0; n < 1000; ++n)
        Logger::httpRequest(u"GET"_s, u"http://h/fill"_s);

    // Steps 0 to 500 are 501 entries for a log of 500, so only step 0 goes. Every fifth step, 0, 5
    // and so on to 500, is a discovery: 101 in all.
    for (int n = 0; n < 501; ++n) {
        const QString message = u"step "_s + QString::number(n);
        if (n % 5 == 0)
            ble.discovery(message, u"-60 dBm"_s);
        else
            ble.sent(message);
    }
    QCOMPARE(ble.entries().size(), 500);
    QCOMPARE(ble.entries().front().message(), u"step 1"_s);
    QCOMPARE(ble.entries().back().message(), u"step 500"_s);

    // The 400 mirrored lines fit into the application log's 1000, so none of them has been pushed
    // out before the count.
    int mirrored = 0;
    for (const LogEntry &entry : Logger::entries()) {
        if (entry.message().startsWith(u"step "_s)) {
            ++mirrored;
            QCOMPARE(entry.tag(), u"TX"_s);
        }
    }
    QCOMPARE(mirrored, 501 - 101); // every call but the 101 discovery lines
}

void TestLogs::bleMirroring_data()
{
    // The number both picks the call and is cast to BleLogType in the test, so the rows must
    // follow the order of that enum's values. Discovery has no row, because its mirrored line is
    // not kept and the newest application entry would be some other one.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("expected");
    QTest::newRow("info") << 0 << u"[I][APP][BLE] msg"_s;
    QTest::newRow("sent") << 1 << u"[I][BLE][TX] msg | det"_s;
    QTest::newRow("received") << 2 << u"[I][BLE][RX] msg | det"_s;
    QTest::newRow("error") << 3 << u"[E][BLE][ERR] msg | det"_s;
    QTest::newRow("connection") << 4 << u"[I][BLE][CONN] msg | det"_s;
}

void TestLogs::bleMirroring()
{
    QFETCH(int, kind);
    QFETCH(QString, expected);
    BleLogService &ble = BleLogService::instance();
    const QString msg = u"msg"_s;
    const QString det = u"det"_s;
    switch (kind) {
    case 0:
        ble.info(msg);
        break;
    case 1:
        ble.sent(msg, det);
        break;
    case 2:
        ble.received(msg, det);
        break;
    case 3:
        ble.error(msg, det);
        break;
    case 4:
        ble.connection(msg, det);
        break;
    }
    QVERIFY(ble.entries().back().type() == static_cast<BleLogType>(kind));
    QCOMPARE(Logger::entries().back().toString().mid(14), expected);
}

void TestLogs::announcementsArriveAfterTheCall()
{
    QCoreApplication::sendPostedEvents(); // announcements of the entries made by earlier tests
    QSignalSpy appSpy(&Logger::instance(), &Logger::entryAdded);
    QSignalSpy bleSpy(&BleLogService::instance(), &BleLogService::entryAdded);

    BleLogService::instance().discovery(u"found"_s, u"details"_s);
    Logger::i(u"T"_s, u"hello"_s);
    // Both entries are already stored, yet no signal may have been sent: listeners hear of them
    // only once the event loop runs, which QTRY_COMPARE lets happen.
    QCOMPARE(appSpy.count(), 0);
    QCOMPARE(bleSpy.count(), 0);

    QTRY_COMPARE(appSpy.count(), 1); // the discovery mirror is a dropped debug line
    QTRY_COMPARE(bleSpy.count(), 1);
    QCOMPARE(appSpy.at(0).at(0).value<LogEntry>().message(), u"hello"_s);
    QVERIFY(bleSpy.at(0).at(0).value<BleLogEntry>().type() == BleLogType::Discovery);

    // A burst is announced whole and in order, and what a listener logs meanwhile comes after.
    appSpy.clear();
    // Limits the listener to one echo, because std::exchange returns false only the first time. It
    // is declared before the listener, so it outlives the connection that refers to it.
    bool echoed = false;
    QObject listener;
    connect(&Logger::instance(), &Logger::entryAdded, &listener, [&](const LogEntry &entry) {
        if (entry.message() == u"one" && !std::exchange(echoed, true))
            Logger::i(u"T"_s, u"echo"_s);
    });
    for (const QString &message : {u"one"_s, u"two"_s, u"three"_s})
        Logger::i(u"T"_s, message);
    QCOMPARE(appSpy.count(), 0);
    // Three messages and the echo. The echo is logged while "one" is being announced, but "two"
    // and "three" were waiting already and must be heard first.
    QTRY_COMPARE(appSpy.count(), 4);
    QStringList heard;
    for (const QList<QVariant> &call : std::as_const(appSpy))
        heard.append(call.at(0).value<LogEntry>().message());
    QCOMPARE(heard, (QStringList{u"one"_s, u"two"_s, u"three"_s, u"echo"_s}));
}

// Whatever way a WiFi password reached a log line, the copied report shows asterisks.
void TestLogs::reportMasksPasswords_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("copied");
    QTest::newRow("a WiFi command")
        << u"data: {\"cmd\":\"connWiFi\",\"ssid\":\"Home\",\"pwd\":\"hunter2\"}"_s
        << u"data: {\"cmd\":\"connWiFi\",\"ssid\":\"Home\",\"pwd\":\"******\"}"_s;
    // The quote inside the password is escaped, so a mask that stopped at the first quote would
    // leave "ss word" readable. The spaces around the colon stay as they were.
    QTest::newRow("spaces and an escaped quote")
        << u"{\"pwd\" : \"pa\\\"ss word\"}"_s << u"{\"pwd\" : \"******\"}"_s;
    // Here the quotes around key and value are themselves escaped, and they must remain so for the
    // outer string to stay intact.
    QTest::newRow("JSON inside a JSON string")
        << u"{\"body\":\"{\\\"password\\\":\\\"s3cret\\\"}\"}"_s
        << u"{\"body\":\"{\\\"password\\\":\\\"******\\\"}\"}"_s;
    QTest::newRow("other spellings") << u"{\"Passphrase\":\"a\",\"psk\":\"b\"}"_s
                                     << u"{\"Passphrase\":\"******\",\"psk\":\"******\"}"_s;
    QTest::newRow("already masked") << u"{\"pwd\":\"******\"}"_s << u"{\"pwd\":\"******\"}"_s;
    // The mask is six asterisks whatever the password's length, even for none at all.
    QTest::newRow("an empty password") << u"{\"pwd\":\"\"}"_s << u"{\"pwd\":\"******\"}"_s;
    // Only the value of a password key is masked; "pwd" as the value of another key is left alone.
    QTest::newRow("the SSID stays") << u"{\"ssid\":\"pwd\"}"_s << u"{\"ssid\":\"pwd\"}"_s;
    QTest::newRow("plain text stays")
        << u"password reset by the user"_s << u"password reset by the user"_s;
}

void TestLogs::reportMasksPasswords()
{
    QFETCH(QString, line);
    QFETCH(QString, copied);
    QCOMPARE(diagnostic_report::redactSecrets(line), copied);
}

void TestLogs::reportHoldsHeaderAndLog()
{
    // The password is handed to the logger in the clear, and this must stay the newest entry,
    // since the last check expects the report to end with it.
    Logger::bleSent(u"CMD: connWiFi"_s, u"data: {\"cmd\":\"connWiFi\",\"pwd\":\"hunter2\"}"_s);
    const QString report = diagnostic_report::text(u"Quillora"_s, u"1.2.9"_s, u"42"_s);
    QVERIFY(report.startsWith(u"Quillora 1.2.9 (build 42)\nQt "_s));
    QVERIFY(report.contains(u"CMD: connWiFi"_s));
    QVERIFY(!report.contains(u"hunter2"_s));
    QVERIFY(report.endsWith(u"\"pwd\":\"******\"}\n"_s));
}

// No widgets are needed, but the queued announcements need the event loop of a QCoreApplication,
// which this macro creates.
QTEST_GUILESS_MAIN(TestLogs)
#include "tst_logs.moc"
