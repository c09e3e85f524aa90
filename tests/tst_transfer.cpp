// Transfers over a slow, stalling link: the simulated frame behind its link profile, over real
// loopback sockets. Uploads at frame-like rates succeed and report what the frame has taken;
// silence in either direction ends a request; cancelling ends it; listings and picture sizes
// are bounded; panel sizes from the frame are checked before anything is sent.

#include "http_test_helpers.h"

#include "imaging/serial_image_loader.h"
#include "services/http_service.h"
#include "services/picture_sender.h"
#include "services/transfer.h"
#include "sim/frame_simulator.h"
#include "sim/sim_http_server.h"
#include "utils/time_scale.h"

#include <QDir>
#include <QRandomGenerator>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using quillora::sim::Fault;
using quillora::sim::FrameSimulator;
using quillora::sim::LinkProfile;
using quillora::test::await;
using quillora::test::awaitError;

namespace quillora {

namespace {

/// Bytes that do not compress, as a JPEG's are.
QByteArray noise(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(size);
    for (char &c : bytes)
        c = char(generator.bounded(256));
    return bytes;
}

int arrivals(const FrameSimulator &frame, const QString &path)
{
    int count = 0;
    for (const sim::ReceivedRequest &request : frame.requests())
        count += request.path == path ? 1 : 0;
    return count;
}

/// What the progress of one upload looked like.
struct Watch
{
    qint64 last = -1;
    qint64 total = 0;
    int reports = 0;
    int lastFile = -1;
    bool monotonic = true;
    qint64 worstLead = 0; ///< how far the reported share ran ahead of what the frame took
};

void watch(Transfer &transfer, const FrameSimulator &frame, Watch &w)
{
    const qint64 before = frame.linkBytesTaken();
    QObject::connect(&transfer, &Transfer::progressed, &transfer, [&transfer, &frame, &w, before] {
        const Transfer::Progress &p = transfer.progress();
        w.monotonic = w.monotonic && p.sent >= w.last && p.file >= w.lastFile;
        w.last = p.sent;
        w.total = p.total;
        w.lastFile = p.file;
        ++w.reports;
        // The body counts as taken when the frame has read it, not when the system buffered it.
        w.worstLead = std::max(w.worstLead, p.sent - (frame.linkBytesTaken() - before));
    });
}

} // namespace

class TestTransfer : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<FrameSimulator> m_frame;
    std::unique_ptr<HttpService> m_http;
    std::unique_ptr<QTemporaryDir> m_dir;

    QString file(const QString &name, qsizetype size)
    {
        return test::writeFile(*m_dir, name, noise(size));
    }

    void slow(qint64 upRate, LinkProfile profile = {})
    {
        profile.upRate = upRate;
        profile.downRate = upRate;
        profile.latency = 20ms;
        QVERIFY(m_frame->setLinkProfile(profile));
        m_http->updateBaseUrl(m_frame->baseUrl());
    }

private Q_SLOTS:
    void init()
    {
        TimeScale::setForTesting(1.0);
        m_dir = std::make_unique<QTemporaryDir>();
        m_frame = std::make_unique<FrameSimulator>();
        QVERIFY(m_frame->start());
        m_http = std::make_unique<HttpService>(m_frame->baseUrl());
    }

    void cleanup()
    {
        m_http.reset();
        m_frame.reset();
        m_dir.reset();
        TimeScale::setForTesting(1.0);
    }

    // A batch of ten pictures at 100 KB/s: it ends, every picture arrives, and the progress
    // rises to the whole body, picture by picture, never far ahead of what the frame has read.
    void batchAtOneHundredKilobytesPerSecond()
    {
        QStringList files;
        for (int i = 0; i < 10; ++i)
            files.append(file(u"p%1.jpg"_s.arg(i), 48 * 1024));
        slow(100 * 1000);
        Transfer transfer;
        Watch w;
        watch(transfer, *m_frame, w);
        const QJsonObject answer =
            await(m_http->uploadMultipleImages(files, u"default"_s, &transfer), 90000);
        QCOMPARE(answer.value(u"count").toInt(), 10);
        QCOMPARE(m_frame->pictures(u"default"_s).size(), 10);
        QCOMPARE(m_frame->protocolErrors(), QStringList());
        QVERIFY(w.monotonic);
        QCOMPARE(w.last, w.total);
        QVERIFY(w.total > 10 * 48 * 1024);
        QCOMPARE(w.lastFile, 9);
        QCOMPARE(transfer.progress().files, 10);
        QVERIFY2(w.reports >= 10, qPrintable(QString::number(w.reports)));
        // The link's own buffers (a small send buffer, the frame's window) are all it may lead.
        QVERIFY2(w.worstLead < 256 * 1024, qPrintable(QString::number(w.worstLead)));
    }

    // One picture at 20 KB/s: slower than the frame's silence allows for the system's buffers,
    // if they were counted as taken.
    void onePictureAtTwentyKilobytesPerSecond()
    {
        const QString path = file(u"slow.jpg"_s, 120 * 1024);
        slow(20 * 1000);
        Transfer transfer;
        Watch w;
        watch(transfer, *m_frame, w);
        await(m_http->uploadImageFile(path, u"default"_s, &transfer), 90000);
        QVERIFY(m_frame->hasPicture(u"default"_s, u"slow.jpg"_s));
        QCOMPARE(w.last, w.total);
        QVERIFY(w.monotonic);
        QVERIFY2(w.worstLead < 256 * 1024, qPrintable(QString::number(w.worstLead)));
    }

    // The frame stops reading: the upload ends at the silence limit, and says so.
    void stalledUploadEndsAtTheSilenceLimit()
    {
        TimeScale::setForTesting(0.1); // 30 s of silence become 3 s; texts keep the real limit
        const QString path = file(u"stall.jpg"_s, 400 * 1024);
        slow(200 * 1000, LinkProfile{.stallUpAfter = 100 * 1024});
        const auto error =
            awaitError<RequestError>(m_http->uploadImageFile(path, u"default"_s), 60000);
        QCOMPARE(error.kind(), RequestError::Kind::Timeout);
        QCOMPARE(error.message(), u"Send timeout (30s)"_s);
        QVERIFY(!m_frame->hasPicture(u"default"_s, u"stall.jpg"_s));
    }

    // An answer whose body stops after its head ends at the silence limit too.
    void stalledAnswerEndsAtTheSilenceLimit()
    {
        TimeScale::setForTesting(0.1);
        m_frame->addLogFile(u"stall.log"_s, QByteArray(4000, 'l'));
        m_frame->setFault(u"/log/stall.log"_s, {.stallAfter = 10});
        const auto error = awaitError<RequestError>(m_http->getLogContent(u"stall.log"_s), 60000);
        QCOMPARE(error.message(), u"Receive timeout (30s)"_s);
    }

    // Cancel ends the request at once, before or while the frame takes the body.
    void cancelEndsTheUpload()
    {
        const QString path = file(u"cancel.jpg"_s, 300 * 1024);
        slow(20 * 1000);
        Transfer transfer;
        QCoro::Task<QJsonObject> upload = m_http->uploadImageFile(path, u"default"_s, &transfer);
        QTRY_VERIFY_WITH_TIMEOUT(transfer.progress().sent > 0, 20000);
        transfer.cancel();
        const auto error = awaitError<RequestError>(std::move(upload), 10000);
        QCOMPARE(error.kind(), RequestError::Kind::Cancelled);
        QVERIFY(!m_frame->hasPicture(u"default"_s, u"cancel.jpg"_s));

        Transfer early;
        early.cancel();
        QCOMPARE(
            awaitError<RequestError>(m_http->uploadImageFile(path, u"default"_s, &early)).kind(),
            RequestError::Kind::Cancelled);
    }

    // The deadline of an upload grows with its body: a floor plus its size at 20 KB/s.
    void uploadDeadlineGrowsWithTheBody()
    {
        QCOMPARE(HttpService::uploadDeadlineFor(0), std::chrono::milliseconds(120s));
        QCOMPARE(HttpService::uploadDeadlineFor(1'200'000), std::chrono::milliseconds(180s));
        // 99 pictures of 1.2 MB over a link at the minimum rate still end in time.
        QVERIFY(HttpService::uploadDeadlineFor(99 * 1'200'000) >
                std::chrono::milliseconds(99 * 1'200'000 / 20'000 * 1000));
    }

    // A listing whose pages never end stops with a clear message after a bounded number of
    // requests; one whose frame ignores the offset ends normally.
    void endlessListings_data()
    {
        QTest::addColumn<int>("namesPerPage");
        QTest::addColumn<bool>("newNames");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<int>("maxRequests");
        const QString tooMany = u"The album Endless lists more than 10000 pictures."_s;
        QTest::newRow("10 new names a page") << 10 << true << tooMany << 1002;
        QTest::newRow("100 000 names a page") << 100000 << true << tooMany << 1;
        QTest::newRow("the same page again") << 10 << false << QString() << 2;
    }

    void endlessListings()
    {
        QFETCH(int, namesPerPage);
        QFETCH(bool, newNames);
        QFETCH(QString, failure);
        QFETCH(int, maxRequests);
        int requests = 0;
        sim::SimHttpServer server([&](const sim::ReceivedRequest &request) {
            ++requests;
            qint64 offset = 0;
            for (const auto &[key, value] : request.query)
                if (key == u"offset")
                    offset = value.toLongLong();
            QByteArray page = "{\"data\":[";
            for (int i = 0; i < namesPerPage; ++i)
                page += QByteArray(i ? "," : "") + "{\"name\":\"p" +
                        QByteArray::number(newNames ? offset + i : i) + ".jpg\"}";
            return sim::HttpAnswer::json(page + "]}");
        });
        QVERIFY(server.start());
        HttpService http(u"http://127.0.0.1:"_s + QString::number(server.port()));
        try {
            const QList<QJsonObject> entries =
                await(http.listAllGalleryImages(u"Endless"_s, 10), 60000);
            QVERIFY2(failure.isEmpty(), "the listing ended");
            QCOMPARE(entries.size(), 10);
        } catch (const UserError &error) {
            QCOMPARE(error.message(), failure);
        }
        QVERIFY2(requests <= maxRequests, qPrintable(QString::number(requests)));
    }

    // Panel sizes outside 1…16384 are refused with the frame's numbers, before anything is
    // made or sent; 4294967297 does not wrap to 1.
    void panelSizesAreChecked_data()
    {
        QTest::addColumn<qint64>("width");
        QTest::addColumn<qint64>("height");
        QTest::addColumn<bool>("valid");
        QTest::newRow("800 x 480") << qint64(800) << qint64(480) << true;
        QTest::newRow("16384 x 1") << qint64(16384) << qint64(1) << true;
        QTest::newRow("wraps to 1 x 2") << qint64(4294967297) << qint64(4294967298) << false;
        QTest::newRow("20000 x 20000") << qint64(20000) << qint64(20000) << false;
        QTest::newRow("60000 x 60000") << qint64(60000) << qint64(60000) << false;
        QTest::newRow("negative") << qint64(-800) << qint64(480) << false;
        QTest::newRow("16385 x 480") << qint64(16385) << qint64(480) << false;
    }

    void panelSizesAreChecked()
    {
        QFETCH(qint64, width);
        QFETCH(qint64, height);
        QFETCH(bool, valid);
        m_frame->setReportedPanelSize(width, height);
        const DeviceModel device = await(m_http->getDeviceInfo());
        QCOMPARE(device.screenWidth(), width);
        const QString message = u"The frame reported an invalid screen size: %1 × %2"_s.arg(
            QString::number(width), QString::number(height));
        try {
            PictureSender::requireValidPanelSize(device.screenWidth(), device.screenHeight());
            QVERIFY(valid);
        } catch (const UserError &error) {
            QVERIFY(!valid);
            QCOMPARE(error.message(), message);
        }
        if (valid)
            return;
        // A batch for such a panel sends nothing.
        const QString error = [&] {
            try {
                await(PictureSender::sendBatch(PictureSender::batchThrough(*m_http),
                                               {QByteArray("x")}, width, height, {}, u"default"_s));
            } catch (const Error &e) {
                return e.message();
            }
            return QString();
        }();
        QVERIFY(error.startsWith(u"The frame reported an invalid screen size: "_s));
        QCOMPARE(arrivals(*m_frame, u"/image/uploadMulti"_s), 0);
    }
};

// The picture loader over the same kind of link.
class TestTransferPictures : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<FrameSimulator> m_frame;

private Q_SLOTS:
    void init()
    {
        TimeScale::setForTesting(0.01); // silence 300 ms, pause 0.5 ms
        QDir(SerialImageLoader::cacheDirectory()).removeRecursively();
        m_frame = std::make_unique<FrameSimulator>();
        QVERIFY(m_frame->start());
    }

    void cleanup()
    {
        SerialImageLoader::instance().cancelAll();
        m_frame.reset();
        TimeScale::setForTesting(1.0);
    }

    // A picture whose body stalls after its head fails at the silence limit and goes behind
    // the others; the next picture loads meanwhile.
    void stalledPictureLetsTheNextOneLoad()
    {
        m_frame->addPicture(u"a"_s, u"stalled.jpg"_s, noise(8000));
        m_frame->addPicture(u"a"_s, u"next.jpg"_s, noise(5000));
        m_frame->setFault(u"/gallerys/a/stalled.jpg"_s, {.stallAfter = 100});
        SerialImageLoader &loader = SerialImageLoader::instance();
        const QString stalled = m_frame->baseUrl() + u"/gallerys/a/stalled.jpg"_s;
        const QString next = m_frame->baseUrl() + u"/gallerys/a/next.jpg"_s;
        std::optional<std::optional<QByteArray>> first;
        std::optional<std::optional<QByteArray>> second;
        auto a = [&]() -> QCoro::Task<> { first = co_await loader.loadImage(stalled); };
        auto b = [&]() -> QCoro::Task<> { second = co_await loader.loadImage(next); };
        auto ta = a();
        auto tb = b();
        QTRY_VERIFY_WITH_TIMEOUT(second.has_value(), 30000);
        QCOMPARE(second->value_or(QByteArray()).size(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(first.has_value(), 30000);
        QVERIFY(!first->has_value());
        QCOMPARE(arrivals(*m_frame, u"/gallerys/a/stalled.jpg"_s),
                 1 + SerialImageLoader::maxRetries);
    }

    // An answer over the picture cap is fetched once: its size is no reason to ask again.
    void oversizedPictureIsFetchedOnce()
    {
        // Room for the frame to make a 32 MiB answer on a busy machine before the head limit.
        TimeScale::setForTesting(0.5);
        m_frame->addPicture(u"a"_s, u"huge.jpg"_s,
                            QByteArray(SerialImageLoader::maxPictureBytes + 1, 'x'));
        const QString url = m_frame->baseUrl() + u"/gallerys/a/huge.jpg"_s;
        const std::optional<QByteArray> bytes =
            await(SerialImageLoader::instance().loadImage(url), 30000);
        QVERIFY(!bytes.has_value());
        QTest::qWait(200); // a retry would be queued behind by now
        QCOMPARE(arrivals(*m_frame, u"/gallerys/a/huge.jpg"_s), 1);
    }
};

} // namespace quillora

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int status = 0;
    {
        quillora::TestTransfer transfer;
        status |= QTest::qExec(&transfer, argc, argv);
    }
    {
        quillora::TestTransferPictures pictures;
        status |= QTest::qExec(&pictures, argc, argv);
    }
    return status;
}

#include "tst_transfer.moc"
