// The frame's REST client against a misbehaving frame, or something answering in its place,
// over real loopback sockets: for each fault, what the caller is told, what the log shows and
// how many requests reached the frame.

#include "http_test_helpers.h"

#include "models/device_model.h"
#include "services/http_service.h"
#include "sim/frame_simulator.h"
#include "utils/time_scale.h"

#include <QDir>
#include <QTest>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using quillora::sim::Fault;
using quillora::sim::FrameSimulator;
using quillora::test::await;

namespace quillora {

namespace {

using Operation = std::function<QCoro::Task<>(HttpService &)>;
using Arm = std::function<void(FrameSimulator &)>;

/// The text a caller shows for a failure ("Exception: " + message), or "(no error)".
QString failureOf(QCoro::Task<> task)
{
    try {
        await(std::move(task), 20000);
    } catch (const Error &error) {
        return error.toString();
    }
    return u"(no error)"_s;
}

int arrivals(const FrameSimulator &frame, const QString &path)
{
    int count = 0;
    for (const sim::ReceivedRequest &request : frame.requests())
        count += request.path == path ? 1 : 0;
    return count;
}

Fault dropBeforeAnswer()
{
    Fault fault;
    fault.drop = Fault::Drop::BeforeAnswer;
    fault.count = 1;
    return fault;
}

Fault answer(int status, QByteArray body, QList<std::pair<QByteArray, QByteArray>> headers = {})
{
    Fault fault;
    fault.status = status;
    fault.body = std::move(body);
    fault.headers = std::move(headers);
    return fault;
}

QByteArray firmware()
{
    return QByteArray(200 * 1024, '\x5a');
}

} // namespace

class TestHttpFaults : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<FrameSimulator> m_frame;
    std::unique_ptr<HttpService> m_http;
    std::unique_ptr<QTemporaryDir> m_dir;

private Q_SLOTS:
    void init()
    {
        // 120 s deadlines become 6 s (long enough for a 16 MiB answer to be refused under a
        // sanitizer on a busy machine); texts keep the real limits.
        TimeScale::setForTesting(0.05);
        m_dir = std::make_unique<QTemporaryDir>();
        QDir::setCurrent(m_dir->path());
        test::writeFile(*m_dir, u"photo.jpg"_s, "jpeg bytes");
        m_frame = std::make_unique<FrameSimulator>();
        QVERIFY(m_frame->start());
        m_frame->addSamplePictures(u"default"_s, 1);
        m_http = std::make_unique<HttpService>(m_frame->baseUrl());
    }

    void cleanup()
    {
        m_http.reset();
        m_frame.reset();
        QDir::setCurrent(QDir::tempPath());
        m_dir.reset();
        TimeScale::setForTesting(1.0);
    }

    void faults_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<Arm>("arm");
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<QString>("shown");      // what the caller is told
        QTest::addColumn<QString>("logged");     // the start of the failure's log line
        QTest::addColumn<int>("loggedStatus");   // -1: none (only a refusing status is logged)
        QTest::addColumn<int>("arrived");        // requests that reached `path`
        QTest::addColumn<int>("arrivedInTotal"); // requests that reached the frame at all

        const QString firmwareFailed =
            u"Exception: Unable to update firmware. Please try again later."_s;
        const Operation update = [](HttpService &s) -> QCoro::Task<> {
            co_await s.otaUpdate(firmware());
        };
        const Operation upload = [](HttpService &s) -> QCoro::Task<> {
            co_await s.uploadImageFile(QDir::current().filePath(u"photo.jpg"_s), u"default"_s);
        };

        // A redirect is a failure, never followed: the upload and the firmware would arrive
        // nowhere (or as a GET elsewhere) and be reported as done.
        QTest::newRow("302 from /upload") << u"/upload"_s << Arm([](FrameSimulator &f) {
            f.setFault(u"/upload"_s, answer(302, {}, {{"Location", "/gallery/list"}}));
        }) << upload << u"Exception: Bad response: "_s
                                          << u"Bad response: "_s << 302 << 1 << 1;
        QTest::newRow("302 from /update") << u"/update"_s << Arm([](FrameSimulator &f) {
            f.setFault(u"/update"_s, answer(302, "moved", {{"Location", "/whistle"}}));
        }) << update << firmwareFailed << u"Bad response: moved"_s
                                          << 302 << 1 << 1;
        QTest::newRow("307 from /clearScreen")
            << u"/clearScreen"_s << Arm([](FrameSimulator &f) {
                   f.setFault(u"/clearScreen"_s, answer(307, {}, {{"Location", "/sleep"}}));
               })
            << Operation([](HttpService &s) { return s.clearScreen(); })
            << u"Exception: Unable to clear screen. Please try again later."_s
            << u"Bad response: "_s << 307 << 1 << 1;

        // A connection that drops before the answer: the request is not sent again.
        QTest::newRow("dropped /clearScreen")
            << u"/clearScreen"_s
            << Arm([](FrameSimulator &f) { f.setFault(u"/clearScreen"_s, dropBeforeAnswer()); })
            << Operation([](HttpService &s) { return s.clearScreen(); })
            << u"Exception: Unable to clear screen. Please try again later."_s
            << u"Connection error: "_s << -1 << 1 << 1;
        QTest::newRow("dropped firmware upload")
            << u"/update"_s
            << Arm([](FrameSimulator &f) { f.setFault(u"/update"_s, dropBeforeAnswer()); })
            << update << firmwareFailed << u"Connection error: "_s << -1 << 1 << 1;
        QTest::newRow("dropped /deviceInfo")
            << u"/deviceInfo"_s
            << Arm([](FrameSimulator &f) { f.setFault(u"/deviceInfo"_s, dropBeforeAnswer()); })
            << Operation([](HttpService &s) -> QCoro::Task<> { co_await s.getDeviceInfo(); })
            << u"Exception: Connection error: Connection closed before the answer arrived"_s
            << u"Connection error: "_s << -1 << 1 << 1;
        QTest::newRow("dropped picture upload")
            << u"/upload"_s
            << Arm([](FrameSimulator &f) { f.setFault(u"/upload"_s, dropBeforeAnswer()); })
            << upload
            << u"Exception: Connection error: Connection closed before the answer arrived"_s
            << u"Connection error: "_s << -1 << 1 << 1;

        // An answer dripping one byte at a time ends at the request's deadline.
        QTest::newRow("dripping /deviceInfo") << u"/deviceInfo"_s << Arm([](FrameSimulator &f) {
            Fault drip;
            drip.chunkInterval = 20ms;
            drip.chunkSize = 1;
            f.setFault(u"/deviceInfo"_s, drip);
        }) << Operation([](HttpService &s) -> QCoro::Task<> { co_await s.getDeviceInfo(); })
                                              << u"Exception: Deadline exceeded (120s)"_s
                                              << u"Deadline exceeded (120s)"_s << -1 << 1 << 1;
        QTest::newRow("dripping log file") << u"/log/slow.log"_s << Arm([](FrameSimulator &f) {
            f.addLogFile(u"slow.log"_s, QByteArray(400, 'l'));
            Fault drip;
            drip.chunkInterval = 50ms;
            drip.chunkSize = 1;
            f.setFault(u"/log/slow.log"_s, drip);
        }) << Operation([](HttpService &s) -> QCoro::Task<> {
            co_await s.getLogContent(u"slow.log"_s);
        }) << u"Exception: Deadline exceeded (300s)"_s
                                           << u"Deadline exceeded (300s)"_s << -1 << 1 << 1;

        // Answers larger than they can be fail instead of filling the memory.
        QTest::newRow("oversized album list")
            << u"/gallery/list"_s << Arm([](FrameSimulator &f) {
                   f.setFault(u"/gallery/list"_s,
                              answer(200, QByteArray(HttpService::jsonAnswerLimit + 1, ' ')));
               })
            << Operation([](HttpService &s) -> QCoro::Task<> { co_await s.listGalleries(); })
            << u"Exception: Unable to get album list. Please try again later."_s
            << u"Answer larger than 4194304 bytes"_s << -1 << 1 << 1;
        QTest::newRow("oversized log file") << u"/log/big.log"_s << Arm([](FrameSimulator &f) {
            f.addLogFile(u"big.log"_s, QByteArray(HttpService::logContentLimit + 1, 'l'));
        }) << Operation([](HttpService &s) -> QCoro::Task<> {
            co_await s.getLogContent(u"big.log"_s);
        }) << u"Exception: Answer larger than 16777216 bytes"_s
                                            << u"Answer larger than 16777216 bytes"_s << -1 << 1
                                            << 1;

        // An error body is cut, and its control characters are shown, not sent to a terminal.
        QTest::newRow("hostile error body")
            << u"/deviceInfo"_s << Arm([](FrameSimulator &f) {
                   f.setFault(u"/deviceInfo"_s,
                              answer(500, "\x1b[2J\x1b[31mgone\r\n\a" + QByteArray(5000, 'x')));
               })
            << Operation([](HttpService &s) -> QCoro::Task<> { co_await s.getDeviceInfo(); })
            << u"Exception: Bad response: \\x1b[2J\\x1b[31mgone\\x0d\\x0a\\x07"_s +
                   QString(184, u'x') + u"..."_s
            << u"Bad response: \\x1b[2J\\x1b[31mgone\\x0d\\x0a\\x07xxx"_s << 500 << 1 << 1;
    }

    void faults()
    {
        QFETCH(QString, path);
        QFETCH(Arm, arm);
        QFETCH(Operation, operation);
        QFETCH(QString, shown);
        QFETCH(QString, logged);
        QFETCH(int, loggedStatus);
        QFETCH(int, arrived);
        QFETCH(int, arrivedInTotal);

        arm(*m_frame);
        const auto mark = test::logMark();
        QCOMPARE(failureOf(operation(*m_http)), shown);

        // A retry, a redirect or a late chunk would show up here.
        QTest::qWait(300);
        QCOMPARE(arrivals(*m_frame, path), arrived);
        QCOMPARE(m_frame->requests().size(), arrivedInTotal);

        const std::vector<LogEntry> entries = test::logSince(mark);
        const auto failure = std::find_if(entries.cbegin(), entries.cend(),
                                          [](const LogEntry &e) { return e.tag() == u"ERR"; });
        QVERIFY(failure != entries.cend());
        const QString details = failure->details().value_or(QString());
        QVERIFY2(details.startsWith(logged), qPrintable(details));
        QVERIFY(details.size() <= 300);
        for (const QChar c : details)
            QVERIFY2(c.unicode() >= 0x20, qPrintable(details));
        // "[302] POST http://…" when an answer with a status arrived.
        const QString status = loggedStatus < 0 ? QString() : u"[%1] "_s.arg(loggedStatus);
        QVERIFY2(failure->message().startsWith(status + u"POST"_s) ||
                     failure->message().startsWith(status + u"GET"_s),
                 qPrintable(failure->message()));
        QCOMPARE(std::count_if(entries.cbegin(), entries.cend(),
                               [](const LogEntry &e) { return e.tag() == u"RES"; }),
                 0);
    }

    // A frame address with a port outside 1…65535 never becomes a request.
    void invalidAddressesNeverLeaveTheProcess_data()
    {
        QTest::addColumn<QString>("host");
        QTest::newRow("port above 65535") << u"127.0.0.1:70000"_s;
        QTest::newRow("port 0") << u"127.0.0.1:0"_s;
        QTest::newRow("five nines") << u"127.0.0.1:99999"_s;
    }

    void invalidAddressesNeverLeaveTheProcess()
    {
        QFETCH(QString, host);
        QVERIFY(!isNetworkAddress(host));
        HttpService client(u"http://"_s + host);
        const auto mark = test::logMark();
        QCOMPARE(failureOf(client.clearScreen()),
                 u"Exception: Unable to clear screen. Please try again later."_s);
        const std::vector<LogEntry> entries = test::logSince(mark);
        QCOMPARE(entries.size(), size_t(2));
        QCOMPARE(entries.at(1).details(), std::optional(u"Connection error: Invalid URL"_s));

        // Nor does a greeting carrying one: the record keeps having no address.
        QJsonObject greeting{{u"msg"_s, u"greet"_s}, {u"data"_s, QJsonObject{{u"sip"_s, host}}}};
        const DeviceModel record(u"Kitchen"_s, u"00000000-0000-0000-0000-a1b2c3d4e5f6"_s);
        const DeviceModel greeted = record.updateFromBluetoothResponse(greeting);
        QCOMPARE(greeted.wifiIP(), QString());
        QCOMPARE(greeted.unusableWifiIP(), host);
    }

    void validAddressesStillWork()
    {
        QVERIFY(isNetworkAddress(u"127.0.0.1:65535"_s));
        QVERIFY(isNetworkAddress(u"frame.local:1"_s));
        QVERIFY(isNetworkAddress(u"192.168.1.20"_s));
        QVERIFY(isNetworkAddress(m_frame->address()));
        HttpService client(u"http://"_s + m_frame->address());
        await(client.clearScreen());
        QCOMPARE(arrivals(*m_frame, u"/clearScreen"_s), 1);
    }

    // Answers that are only large, and bodies that stream from disk, still go through whole.
    void largeValidAnswersAndUploadsStillWork()
    {
        m_frame->addLogFile(u"long.log"_s, QByteArray(3 * 1024 * 1024, 'a'));
        QCOMPARE(await(m_http->getLogContent(u"long.log"_s), 20000).size(), 3 * 1024 * 1024);
        QVERIFY(await(m_http->otaUpdate(firmware()), 20000));
        QCOMPARE(m_frame->lastFirmware(), firmware());
        QCOMPARE(arrivals(*m_frame, u"/update"_s), 1);
    }
};

} // namespace quillora

QTEST_MAIN(quillora::TestHttpFaults)
#include "tst_http_faults.moc"
