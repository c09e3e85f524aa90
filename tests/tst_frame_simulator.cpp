// The simulated frame itself, spoken to with a plain client: it must refuse wrong bytes (so that
// the client's tests mean something), serve pictures, and misbehave exactly as asked.

#include "http_test_helpers.h"

#include "sim/frame_simulator.h"
#include "sim/multipart_parser.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>

#include <qcoro/qcoronetworkreply.h>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using quillora::sim::Fault;
using quillora::sim::FrameSimulator;
using quillora::sim::MultipartError;
using quillora::test::await;

namespace quillora {

namespace {

// What is kept of an answer once its QNetworkReply is gone. A connection closed before any status
// line leaves status at 0, so the tests for dropped requests look at error instead.
struct Reply
{
    int status = 0;
    QByteArray body{};
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray contentLength{};
    QByteArray transferEncoding{};
};

// The strings are taken by value because they must live in the coroutine across its suspension,
// when a caller's temporaries may be gone. The manager is only referenced, so it has to outlive
// the task.
QCoro::Task<Reply> send(QNetworkAccessManager &network, QByteArray method, QString url,
                        QByteArray contentType, QByteArray body)
{
    // Targets are written already percent-encoded. Parsing them as encoded keeps an escape such as
    // %2B apart from a bare +, a difference the tests depend on.
    QNetworkRequest request(QUrl::fromEncoded(url.toUtf8()));
    if (!contentType.isEmpty())
        request.setRawHeader("Content-Type", contentType);
    // Sending through the custom-verb call gives GET, PUT, POST and DELETE one path and lets a GET
    // carry a body if a test wants it. The reply is owned here, so everything needed from it is
    // copied into Reply before the coroutine ends.
    std::unique_ptr<QNetworkReply> reply(network.sendCustomRequest(request, method, body));
    co_await reply.get();
    Reply result;
    // The attribute is an invalid QVariant when no status came, and toInt() turns that into 0.
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.body = reply->readAll();
    result.error = reply->error();
    result.contentLength = reply->rawHeader("Content-Length");
    result.transferEncoding = reply->rawHeader("Transfer-Encoding");
    co_return result;
}

// Builds a body of one part, delimited by the fixed boundary XyZ, so the Content-Type sent with it
// must name XyZ too. Field, file name and type are inserted unescaped, which lets a test put
// exactly the bytes it wants on the wire.
QByteArray multipartBody(const QByteArray &field, const QByteArray &fileName,
                         const QByteArray &type, const QByteArray &content)
{
    return "--XyZ\r\nContent-Disposition: form-data; name=\"" + field + "\"; filename=\"" +
           fileName + "\"\r\nContent-Type: " + type + "\r\n\r\n" + content + "\r\n--XyZ--\r\n";
}

} // namespace

// init() and cleanup() run around every test function and every data row, so each one meets a new
// frame with no recorded errors, faults or uploads left from another.
class TestFrameSimulator : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<FrameSimulator> m_frame;
    std::unique_ptr<QNetworkAccessManager> m_network;

    // Sends to the frame of the current test and blocks until the answer or failure is in. The
    // JSON content type is sent even with GET unless another is given; a test that wants no such
    // header calls send() itself.
    Reply request(const QByteArray &method, const QString &target,
                  const QByteArray &contentType = "application/json", const QByteArray &body = {})
    {
        return await(send(*m_network, method, m_frame->baseUrl() + target, contentType, body));
    }

private Q_SLOTS:
    void init()
    {
        m_frame = std::make_unique<FrameSimulator>();
        QVERIFY(m_frame->start());
        // Other tests count on exactly three pictures: index 2 must exist, and a refused upload
        // must leave the album's size at 3.
        m_frame->addSamplePictures(u"default"_s, 3);
        m_network = std::make_unique<QNetworkAccessManager>();
    }

    void cleanup()
    {
        // The client goes before the frame it talks to, the reverse of init().
        m_network.reset();
        m_frame.reset();
    }

    void identityAndAddress()
    {
        QCOMPARE(m_frame->address(), u"127.0.0.1:"_s + QString::number(m_frame->port()));
        QCOMPARE(m_frame->name(), u"Quillora Panora"_s);
        QVERIFY(m_frame->isWifiJoined());
        QCOMPARE(m_frame->pictures(u"default"_s).at(2).name, u"sample_03_L.jpg"_s);
        const Reply info = request("GET", u"/deviceInfo"_s);
        QCOMPARE(info.status, 200);
        // Comparing the raw start of the body, not parsed JSON, also pins the order of the members
        // and the absence of spaces.
        QVERIFY(info.body.startsWith("{\"name\":\"Quillora Panora\",\"bt_mac\":\""));
        QVERIFY(
            info.body.contains(QByteArray("\"sta_ip\":\"" + m_frame->address().toUtf8() + "\"")));
    }

    // Qt Test pairs this with wrongBytesAreRefused() by name and runs that once per row. A row
    // should be wrong in one respect only, otherwise a refusal does not show which rule caused it.
    void wrongBytesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");

        const QByteArray json = "application/json";
        QTest::newRow("members out of order")
            << QByteArray("POST") << u"/show"_s << json
            << QByteArray("{\"play_type\":0,\"image\":\"/gallerys/default/sample_01.jpg\"}");
        // Image comes before play_type here, so the spaces after the colons and the comma are what
        // is wrong.
        QTest::newRow("not compact")
            << QByteArray("POST") << u"/show"_s << json
            << QByteArray("{\"image\": \"/gallerys/default/sample_01.jpg\", \"play_type\": 0}");
        QTest::newRow("extra member")
            << QByteArray("POST") << u"/show"_s << json
            << QByteArray("{\"image\":\"/gallerys/default/"
                          "sample_01.jpg\",\"play_type\":0,\"gallery\":\"x\"}");
        QTest::newRow("integer as text")
            << QByteArray("POST") << u"/settings"_s << json << QByteArray("{\"max_idle\":\"30\"}");
        QTest::newRow("unknown setting")
            << QByteArray("POST") << u"/settings"_s << json << QByteArray("{\"volume\":3}");
        QTest::newRow("log config order") << QByteArray("PUT") << u"/log/config"_s << json
                                          << QByteArray("{\"log_keep_days\":3,\"log_on\":true}");
        QTest::newRow("no JSON content type")
            << QByteArray("POST") << u"/settings"_s << QByteArray("text/plain")
            << QByteArray("{\"beep_on\":true}");
        // The accepted spelling of a plus is %2B, as in wellFormedRequestsAreTakenAsSent().
        QTest::newRow("raw plus in query")
            << QByteArray("PUT") << u"/gallery?name=a+b"_s << json << QByteArray();
        QTest::newRow("query order")
            << QByteArray("GET")
            << u"/gallery?offset=0&gallery_name=default&limit=10&show_full_path=false&full=1"_s
            << json << QByteArray();
        // The order is gallery_name, offset, limit, show_full_path, full; only the 0 in place of
        // false is wrong. The number in full=1 is not the mistake, since the two flags are spelt
        // differently.
        QTest::newRow("boolean as number")
            << QByteArray("GET")
            << u"/gallery?gallery_name=default&offset=0&limit=10&show_full_path=0&full=1"_s << json
            << QByteArray();
        QTest::newRow("body on a bodiless request")
            << QByteArray("POST") << u"/sleep"_s << json << QByteArray("{}");
        QTest::newRow("wrong field name")
            << QByteArray("POST") << u"/upload?filename=a.jpg&show_now=1&gallery=default"_s
            << QByteArray("multipart/form-data; boundary=XyZ")
            << multipartBody("image", "a.jpg", "image/jpeg", "x");
        QTest::newRow("wrong content type")
            << QByteArray("POST") << u"/upload?filename=a.jpg&show_now=1&gallery=default"_s
            << QByteArray("multipart/form-data; boundary=XyZ")
            << multipartBody("file", "a.jpg", "image/png", "x");
        QTest::newRow("file name differs from query")
            << QByteArray("POST") << u"/upload?filename=a.jpg&show_now=1&gallery=default"_s
            << QByteArray("multipart/form-data; boundary=XyZ")
            << multipartBody("file", "b.jpg", "image/jpeg", "x");
        // The quoted boundary is acceptable, so the refusal comes from fw.bin; the upload that
        // succeeds further down is named firmware.bin.
        QTest::newRow("firmware file name")
            << QByteArray("POST") << u"/update"_s
            << QByteArray("multipart/form-data; boundary=\"XyZ\"")
            << multipartBody("update", "fw.bin", "application/octet-stream", "x");
        // The closing delimiter --XyZ-- and its line break are 9 bytes, so chopping 9 leaves the
        // content followed by a bare line break and no end mark.
        QTest::newRow("unterminated multipart")
            << QByteArray("POST") << u"/update"_s << QByteArray("multipart/form-data; boundary=XyZ")
            << multipartBody("update", "firmware.bin", "application/octet-stream", "x").chopped(9);
        QTest::newRow("playlist item duration as text")
            << QByteArray("PUT") << u"/playlist"_s << json
            << QByteArray("{\"name\":\"P\",\"type\":\"duration\",\"time_offset\":0,\"list\":["
                          "{\"name\":\"/gallerys/default/sample_01.jpg\",\"duration\":\"60\"}]}");
        QTest::newRow("wrong method") << QByteArray("DELETE") << u"/show"_s << json << QByteArray();
    }

    void wrongBytesAreRefused()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, target);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        const Reply reply = request(method, target, contentType, body);
        // 400 stands for a bad request and 405 for a method the path does not take; the body is
        // printed if neither came.
        QVERIFY2(reply.status == 400 || reply.status == 405, reply.body.constData());
        // Exactly one error means the request was noticed as malformed and not counted twice. The
        // checks after it make sure a refusal changes nothing: several rows upload with
        // show_now=1, which would otherwise add a fourth picture and set the current image.
        QCOMPARE(m_frame->protocolErrors().size(), 1);
        QCOMPARE(m_frame->currentImage(), QString());
        QCOMPARE(m_frame->pictures(u"default"_s).size(), 3);
        QVERIFY(m_frame->lastFirmware().isEmpty());
    }

    void wellFormedRequestsAreTakenAsSent()
    {
        // The escapes decode to a plus, a space, an ampersand and, from the two UTF-8 bytes C3 A9,
        // an é.
        QCOMPARE(request("PUT", u"/gallery?name=a%2Bb%20%26%20%C3%A9"_s).status, 200);
        QVERIFY(m_frame->albumNames().contains(u"a+b & é"_s));
        // Three liberties of multipart are accepted at once: a quoted boundary, text before the
        // first delimiter, and a file name with a literal space that equals the query's x%20y.jpg
        // only after decoding.
        const Reply upload =
            request("POST", u"/upload?filename=x%20y.jpg&show_now=1&gallery=default"_s,
                    "multipart/form-data; boundary=\"XyZ\"",
                    "preamble\r\n" + multipartBody("file", "x y.jpg", "image/jpeg", "JPEG"));
        QCOMPARE(upload.status, 200);
        QCOMPARE(m_frame->pictures(u"default"_s).last().bytes, "JPEG");
        QCOMPARE(m_frame->currentImage(), u"/gallerys/default/x y.jpg"_s);
        QVERIFY(m_frame->protocolErrors().isEmpty());
    }

    // These requests are refused for what they ask, not how they are written, so they must leave
    // protocolErrors() empty. The last gets 400 for a 34-character name, which shows that the
    // status alone does not tell the two kinds apart.
    void refusalsOfWellFormedRequests()
    {
        QCOMPARE(request("PUT", u"/gallery?name=default"_s).status, 409);
        QCOMPARE(request("DELETE", u"/gallery?name=none"_s).status, 404);
        QCOMPARE(request("GET", u"/nothing/here"_s).status, 404);
        QCOMPARE(request("POST", u"/settings"_s, "application/json",
                         "{\"name\":\"0123456789012345678901234567890123\"}")
                     .status,
                 400);
        QVERIFY(m_frame->protocolErrors().isEmpty());
    }

    void picturesAreServedWithTheirLength()
    {
        const QByteArray stored = m_frame->pictures(u"default"_s).first().bytes;
        // Goes past request() so that no content type is set on the picture request.
        const Reply reply = await(send(
            *m_network, "GET", m_frame->baseUrl() + u"/gallerys/default/sample_01.jpg"_s, {}, {}));
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.body, stored);
        QCOMPARE(reply.contentLength, QByteArray::number(stored.size()));
        QCOMPARE(request("GET", u"/gallerys/default/none.jpg"_s).status, 404);
    }

    void faultKnobs()
    {
        const QString picture = u"/gallerys/default/sample_01.jpg"_s;
        const QByteArray stored = m_frame->pictures(u"default"_s).first().bytes;

        m_frame->setFault(picture, {.drop = Fault::Drop::MidBody});
        QCOMPARE(request("GET", picture).error, QNetworkReply::RemoteHostClosedError);

        // The body must come back whole from pieces of 4096 bytes. A chunked answer announces no
        // length, hence the empty Content-Length below, unlike the plain answer in
        // picturesAreServedWithTheirLength().
        m_frame->setFault(picture, {.chunkInterval = 5ms, .chunkSize = 4096});
        const Reply chunked = request("GET", picture);
        QCOMPARE(chunked.body, stored);
        QCOMPARE(chunked.transferEncoding, "chunked");
        QVERIFY(chunked.contentLength.isEmpty());

        // With a count of 1 the first answer is cut short of its closing brace and the second is
        // whole again.
        m_frame->setFault(u"/deviceInfo"_s, {.malformedJson = true, .count = 1});
        QVERIFY(!request("GET", u"/deviceInfo"_s).body.endsWith('}'));
        QVERIFY(request("GET", u"/deviceInfo"_s).body.endsWith('}'));

        // A fault limited to POST must leave a GET of the same path alone.
        m_frame->setFault(u"/whistle"_s, {.method = "POST", .status = 500});
        QCOMPARE(request("GET", u"/whistle"_s).status, 200);
        // The count of 2 is used up by the next two requests, one checked by body and one by
        // status, so the third gets 200.
        m_frame->setFault(u"/whistle"_s, {.status = 503, .body = "later", .count = 2});
        QCOMPARE(request("GET", u"/whistle"_s).body, "later");
        QCOMPARE(request("GET", u"/whistle"_s).status, 503);
        QCOMPARE(request("GET", u"/whistle"_s).status, 200);

        // A request dropped before its answer is not acted on.
        m_frame->setFault(u"/clearScreen"_s, {.drop = Fault::Drop::BeforeAnswer});
        QCOMPARE(request("POST", u"/clearScreen"_s).error, QNetworkReply::RemoteHostClosedError);

        // A delayed answer whose client has gone is dropped quietly.
        m_frame->setFault(u"/deviceInfo"_s, {.delay = 200ms});
        {
            // The separate manager and its reply are destroyed at the end of this block, about 50
            // ms into the 200 ms delay, which closes the connection while the answer is still
            // pending.
            QNetworkAccessManager impatient;
            std::unique_ptr<QNetworkReply> reply(
                impatient.get(QNetworkRequest(QUrl(m_frame->baseUrl() + u"/deviceInfo"_s))));
            QTest::qWait(50);
        }
        // Waits beyond the 200 ms so the late answer falls due while the test is still running;
        // the final request then shows that the frame survived it.
        QTest::qWait(300);
        m_frame->clearFaults();
        QCOMPARE(request("GET", u"/deviceInfo"_s).status, 200);
    }

    void sleepWifiFirmwareAndRestore()
    {
        // A spy records only signals emitted after it is made, so it has to exist before the
        // request.
        QSignalSpy slept(m_frame.get(), &FrameSimulator::wentToSleep);
        QCOMPARE(request("POST", u"/sleep"_s).status, 200);
        QCOMPARE(slept.size(), 1);
        QVERIFY(m_frame->isAsleep());
        // The request for sleep was itself answered with 200; from then on connections are closed
        // without an answer until wake().
        QCOMPARE(request("GET", u"/whistle"_s).error, QNetworkReply::RemoteHostClosedError);
        m_frame->wake();
        QCOMPARE(request("GET", u"/whistle"_s).status, 200);

        m_frame->leaveWifi();
        QCOMPARE(request("GET", u"/whistle"_s).error, QNetworkReply::RemoteHostClosedError);
        m_frame->joinWifi(u"Cabin"_s);
        QCOMPARE(m_frame->wifiSsid(), u"Cabin"_s);

        QSignalSpy uploaded(m_frame.get(), &FrameSimulator::firmwareUploaded);
        // Set before the upload, because the upload is what makes the frame report the new
        // version.
        m_frame->setVersionAfterUpdate(u"1.3.0"_s);
        const Reply firmware =
            request("POST", u"/update"_s, "multipart/form-data; boundary=XyZ",
                    multipartBody("update", "firmware.bin", "application/octet-stream", "FW"));
        QCOMPARE(firmware.body, "{\"status\":\"ok\"}");
        QCOMPARE(uploaded.size(), 1);
        // The outer first() is the first emission, the inner one its first argument: the firmware
        // bytes without their multipart wrapping.
        QCOMPARE(uploaded.first().first().toByteArray(), "FW");
        QCOMPARE(m_frame->version(), u"1.3.0"_s);

        QSignalSpy restored(m_frame.get(), &FrameSimulator::restored);
        // Renames the frame first, so that finding the old name after /restore proves it was put
        // back.
        QCOMPARE(request("POST", u"/settings"_s, "application/json", "{\"name\":\"Den\"}").status,
                 200);
        QCOMPARE(request("POST", u"/restore"_s).status, 200);
        QCOMPARE(restored.size(), 1);
        QCOMPARE(m_frame->name(), u"Quillora Panora"_s);
        QVERIFY(m_frame->pictures(u"default"_s).isEmpty());
    }

    void multipartParser()
    {
        using sim::multipartBoundary;
        using sim::parseMultipart;
        // A semicolon inside quotes belongs to the boundary and does not end the parameter.
        QCOMPARE(multipartBoundary("multipart/form-data; boundary=\"a;b\""), QByteArray("a;b"));
        QCOMPARE(multipartBoundary("multipart/form-data; boundary=abc"), QByteArray("abc"));
        QVERIFY(!multipartBoundary("application/json"));
        QVERIFY(!multipartBoundary("multipart/form-data"));

        // The second part is made awkward on purpose: its file name holds a semicolon and escaped
        // quotes, and its content starts with a line break and then has -b, one dash short of a
        // delimiter. Only the line break directly before --b-- belongs to the delimiter, so the
        // body is the four bytes checked below.
        const auto parts = parseMultipart(
            "--b\r\nContent-Disposition: form-data; name=\"t\"\r\n\r\nv\r\n"
            "--b\r\nContent-Disposition: form-data; name=\"f\"; filename=\"a;%22b%22.jpg\"\r\n"
            "Content-Type: image/jpeg\r\n\r\n\r\n-b\r\n--b--\r\n",
            "b");
        QCOMPARE(parts.size(), 2);
        QCOMPARE(parts.at(0).body, "v");
        QVERIFY(!parts.at(0).fileName);
        QCOMPARE(parts.at(1).fileName, std::optional(u"a;\"b\".jpg"_s));
        QCOMPARE(parts.at(1).body, "\r\n-b");

        // The four failures are, in turn, a part with no headers, a missing closing delimiter, a
        // disposition that is not form-data and has no name, and input without any delimiter.
        QVERIFY_THROWS_EXCEPTION(MultipartError, parseMultipart("--b\r\n\r\nx\r\n--b--", "b"));
        QVERIFY_THROWS_EXCEPTION(
            MultipartError,
            parseMultipart("--b\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nx", "b"));
        QVERIFY_THROWS_EXCEPTION(
            MultipartError,
            parseMultipart("--b\r\nContent-Disposition: attachment\r\n\r\nx\r\n--b--", "b"));
        QVERIFY_THROWS_EXCEPTION(MultipartError, parseMultipart("no delimiter", "b"));
    }
};

} // namespace quillora

// Supplies main() with an application object, which the network classes need for their events. The
// .moc include must stay after the class because Q_OBJECT is used in a source file.
QTEST_MAIN(quillora::TestFrameSimulator)
#include "tst_frame_simulator.moc"
