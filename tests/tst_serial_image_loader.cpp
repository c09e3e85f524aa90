/*
 * Drives the process-wide serial picture loader against a simulated frame and checks three things:
 * what the callers were answered, which requests reached the server, and what was left in the disk
 * cache. A test sets pictures and faults on the shared server, starts loads as coroutines, then
 * spins the event loop until they finish. The loader, its cache folder and the server outlive a
 * single test, so cleanup() drains the loader before it clears faults, hits and files. It does not
 * reset the served pictures, so a test that replaces one puts the original back itself.
 */
#include "imaging/picture_cache.h"
#include "imaging/serial_image_loader.h"
#include "utils/time_scale.h"

#include "sim/frame_simulator.h"

#include "task_helpers.h"
#include "test_pictures.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace quillora;
using test::await;

namespace {

/// What a test asks of the frame's picture server, in the simulated frame's fault knobs.
struct Fault
{
    int status = 0;               ///< answer this status instead of the picture
    int delayMs = 0;              ///< wait this long before the head
    bool drop = false;            ///< close the connection instead of answering
    bool dropMidBody = false;     ///< send the head and half the body, then close
    bool noContentLength = false; ///< with chunkMs: a chunked body
    int chunkMs = 0;              ///< > 0: the body in parts, one every chunkMs
    int count = -1;               ///< requests it applies to; -1: until cleared
};

/// The simulated frame, seen as the picture server the loader talks to.
class Frame
{
public:
    // The outcome of start() is kept instead of reported here; initTestCase() reads it through
    // started(), and a failure there keeps the tests from running against a dead server.
    Frame() { m_ok = m_sim.start(); }
    bool started() const { return m_ok; }
    quint16 port() const { return m_sim.port(); }
    QString url(const QString &path) const { return m_sim.baseUrl() + path; }
    /// `path` is "/gallerys/{album}/{file}".
    void setFile(const QString &path, const QByteArray &bytes)
    {
        // The leading slash makes the first part empty: "/gallerys/a/red.jpg" splits into "",
        // "gallerys", "a" and "red.jpg", so index 2 is the album and 3 the file. value() gives an
        // empty string for a missing part instead of reading out of range.
        const QStringList parts = path.split(u'/');
        m_sim.addPicture(parts.value(2), parts.value(3), bytes);
    }
    void setFault(const QString &path, const Fault &f)
    {
        sim::Fault fault;
        // A zero status leaves the simulator's own default in place, so a fault can merely delay
        // or chunk an answer that still carries the picture.
        if (f.status)
            fault.status = f.status;
        fault.body = "error";
        fault.delay = std::chrono::milliseconds(f.delayMs);
        // Two flags become one value. drop wins when both are set, since a connection closed
        // before the answer has no body to cut.
        fault.drop = f.drop          ? sim::Fault::Drop::BeforeAnswer
                     : f.dropMidBody ? sim::Fault::Drop::MidBody
                                     : sim::Fault::Drop::None;
        fault.chunkInterval = std::chrono::milliseconds(f.chunkMs);
        // The part size is fixed, so chunkMs alone sets the pace: a body of 10 parts at 20 ms
        // takes about 200 ms.
        fault.chunkSize = 4096;
        fault.count = f.count;
        m_sim.setFault(path, fault);
    }
    void clearFaults() { m_sim.clearFaults(); }
    // Repeated requests stay in the list, so a test can check the order between pictures and the
    // number of attempts in one comparison.
    QList<QString> order() const
    {
        QList<QString> paths;
        for (const sim::ReceivedRequest &r : m_sim.requests())
            paths.append(r.path);
        return paths;
    }
    // Counts exact matches of the path since the last clearHits(); a retry by the loader adds one.
    int hits(const QString &path) const { return int(order().count(path)); }
    int totalHits() const { return int(m_sim.requests().size()); }
    void clearHits() { m_sim.clearRequests(); }

private:
    sim::FrameSimulator m_sim;
    bool m_ok = false;
};

} // namespace

// Lets Fault be a QTest column and be read back with QFETCH. The macro has to stand at global
// scope, which is why the anonymous namespace is closed before it and opened again after.
Q_DECLARE_METATYPE(Fault)

namespace {

// The loader tests compare encoded bytes, not pixels, so the pictures only need to differ from one
// another.
QByteArray picture(QRgb colour, int size = 64)
{
    return test::solidJpeg(colour, size, 90);
}

/// Starts loadImage() without waiting and records its answer.
struct Request
{
    bool done = false;
    // Empty before the answer and also after a failed load; read done first to tell the two apart.
    std::optional<QByteArray> result{};
};

// The coroutine runs until it first has to wait before start() returns, so a test can read the
// loader's status and queue right after the call. The record is shared with the coroutine, so it
// stays valid if a failed check ends the test while the load still runs.
std::shared_ptr<Request> start(const QString &url)
{
    auto request = std::make_shared<Request>();
    // The lambda captures nothing and takes its data by value: parameters are copied into the
    // coroutine's frame, while captures would live in the lambda object, which is gone once
    // start() returns.
    auto run = [](QString u, std::shared_ptr<Request> r) -> QCoro::Task<> {
        auto task = SerialImageLoader::instance().loadImage(u);
        // The result is stored before done is set, so whoever waits for done finds the answer in
        // place.
        r->result = co_await std::move(task);
        r->done = true;
    };
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle.
    run(url, request);
    return request;
}

// Keeps the event loop turning, which the loads need to make progress. Returns true as soon as the
// condition holds and false when the time runs out.
bool waitFor(const std::function<bool()> &condition, int timeoutMs = 10000)
{
    return QTest::qWaitFor(condition, timeoutMs);
}

} // namespace

// Qt Test runs the private slots in declaration order, takes the rows of a test from the slot with
// the same name plus _data, and calls cleanup() after each row. The members are built once for the
// whole run.
class TestSerialImageLoader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void ratio_data();
    void ratio();
    void statusOfUnknownUrlIsCompleted();
    void queuedRequestsShareOneTask();
    void urlAskedWhileDownloadingIsAnsweredFromCache();
    void statusFollowsTheQueue();
    void failuresAndRetries_data();
    void failuresAndRetries();
    void retriesGoBehindRequestsQueuedMeanwhile();
    void progressEvents_data();
    void progressEvents();
    void cancelAllWhileDownloading();
    void cacheHitNeedsNoNetwork();
    void failedCacheStoreIsAFailedAttempt();
    void poisonedAndForeignEntriesAreFetchedAgain();
    void onlyWholePicturesAreStored();

private:
    Frame m_server;
    QByteArray m_red = picture(qRgb(255, 0, 0));
    QByteArray m_green = picture(qRgb(0, 255, 0));
    QByteArray m_blue = picture(qRgb(0, 0, 255));
    // 600 pixels a side against 64 for the others, which gives the progress and cache size tests a
    // longer body.
    QByteArray m_big = picture(qRgb(10, 20, 30), 600);
};

void TestSerialImageLoader::initTestCase()
{
    QVERIFY(m_server.started());
    // The loader's console lines are debug output, off by default in a release build.
    QLoggingCategory::setFilterRules(u"quillora.images.debug=true"_s);
    // The loader's times shrink to a hundredth, so 30 s becomes 300 ms. The delays in the faults
    // are real milliseconds: 50 to 150 ms stays within the head limit, 1500 ms goes past it.
    TimeScale::setForTesting(0.01); // head limit 300 ms, pause 1 ms
    m_server.setFile(u"/gallerys/a/red.jpg"_s, m_red);
    m_server.setFile(u"/gallerys/a/green.jpg"_s, m_green);
    m_server.setFile(u"/gallerys/a/blue_L.jpg"_s, m_blue);
    m_server.setFile(u"/gallerys/a/big.jpg"_s, m_big);
    // cleanup() removes this folder with its content after each test, so its place is checked
    // before the first load.
    QVERIFY(SerialImageLoader::cacheDirectory().startsWith(
        QString::fromLocal8Bit(qgetenv("XDG_CACHE_HOME"))));
}

void TestSerialImageLoader::cleanup()
{
    SerialImageLoader &loader = SerialImageLoader::instance();
    // cancelAll() answers the waiting requests but lets a running download go on. Without the wait
    // below, that download could still add a hit or a cache file after the clearing and disturb
    // the next test.
    loader.cancelAll();
    QVERIFY(waitFor([&] { return !loader.isProcessing(); }));
    m_server.clearFaults();
    m_server.clearHits();
    // remove() deals with a plain file at the folder's path, which removeRecursively() is not
    // meant for; when the path is a folder, it fails without harm and the next line does the work.
    QFile::remove(SerialImageLoader::cacheDirectory()); // a file planted by a test
    QDir(SerialImageLoader::cacheDirectory()).removeRecursively();
}

void TestSerialImageLoader::ratio_data()
{
    QTest::addColumn<qint64>("loaded");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<double>("ratio");
    QTest::newRow("half") << qint64(50) << qint64(100) << 0.5;
    // 150 / 100 would be 1.5; the ratio is capped at 1.0.
    QTest::newRow("more than the total") << qint64(150) << qint64(100) << 1.0;
    // A total of 0 means that the length is unknown. It gives 0.0 rather than a division by zero.
    QTest::newRow("no total") << qint64(150) << qint64(0) << 0.0;
    QTest::newRow("nothing yet") << qint64(0) << qint64(100) << 0.0;
}

void TestSerialImageLoader::ratio()
{
    QFETCH(qint64, loaded);
    QFETCH(qint64, total);
    QFETCH(double, ratio);
    const ImageLoadProgress event{loaded, total};
    QCOMPARE(event.ratio(), ratio);
}

// A URL without a task reads as Completed even if it was never asked for, so that status alone
// does not prove that a picture exists. Its progress stream is null.
void TestSerialImageLoader::statusOfUnknownUrlIsCompleted()
{
    QCOMPARE(SerialImageLoader::instance().getLoadStatus(m_server.url(u"/never/asked.jpg"_s)),
             ImageLoadStatus::Completed);
    QCOMPARE(SerialImageLoader::instance().getProgressStream(m_server.url(u"/never.jpg"_s)),
             nullptr);
}

void TestSerialImageLoader::queuedRequestsShareOneTask()
{
    // red is slow, so green waits in the queue while two callers ask for it.
    m_server.setFault(u"/gallerys/a/red.jpg"_s, {.delayMs = 150});
    const QString red = m_server.url(u"/gallerys/a/red.jpg"_s);
    const QString green = m_server.url(u"/gallerys/a/green.jpg"_s);
    // red occupies the loader, which runs one download at a time, so what follows has to queue.
    auto first = start(red);
    auto a = start(green);
    auto b = start(green);
    // red has already left the queue and the second call for green joined the waiting task, so the
    // length is 1 and not 2 or 3.
    QCOMPARE(SerialImageLoader::instance().queueLength(), 1);
    QVERIFY(waitFor([&] { return first->done && a->done && b->done; }));
    QCOMPARE(a->result.value_or("none"), m_green);
    QCOMPARE(b->result.value_or("none"), m_green);
    QCOMPARE(first->result, std::optional<QByteArray>(m_red));
    QCOMPARE(m_server.hits(u"/gallerys/a/green.jpg"_s), 1);
    QCOMPARE(m_server.order(),
             (QList<QString>{u"/gallerys/a/red.jpg"_s, u"/gallerys/a/green.jpg"_s}));
}

void TestSerialImageLoader::urlAskedWhileDownloadingIsAnsweredFromCache()
{
    m_server.setFault(u"/gallerys/a/red.jpg"_s, {.delayMs = 100});
    const QString red = m_server.url(u"/gallerys/a/red.jpg"_s);
    auto first = start(red);
    QCOMPARE(SerialImageLoader::instance().getLoadStatus(red), ImageLoadStatus::Loading);
    auto second = start(red); // the running download is not joined: a second task
    // The running task is no longer in the queue, so this 1 is the second task for the same URL.
    // By its turn the first has stored the picture, which is why the server sees a single hit.
    QCOMPARE(SerialImageLoader::instance().queueLength(), 1);
    // Also a check: the test fails if the second task does not report a cache hit.
    QTest::ignoreMessage(QtDebugMsg, "📷 [Cache] red.jpg");
    QVERIFY(waitFor([&] { return first->done && second->done; }));
    QCOMPARE(first->result, std::optional<QByteArray>(m_red));
    QCOMPARE(second->result, std::optional<QByteArray>(m_red));
    QCOMPARE(m_server.hits(u"/gallerys/a/red.jpg"_s), 1);
}

void TestSerialImageLoader::statusFollowsTheQueue()
{
    SerialImageLoader &loader = SerialImageLoader::instance();
    m_server.setFault(u"/gallerys/a/red.jpg"_s, {.delayMs = 100});
    const QString red = m_server.url(u"/gallerys/a/red.jpg"_s);
    const QString green = m_server.url(u"/gallerys/a/green.jpg"_s);
    // Set before start(), because the line may be written before that call returns. The queue
    // counts 0, as red is already out of it and green is not yet asked for.
    QTest::ignoreMessage(QtDebugMsg, "📷 [Load] red.jpg (queue: 0, retry: 0)");
    auto a = start(red);
    auto b = start(green);
    QCOMPARE(loader.getLoadStatus(red), ImageLoadStatus::Loading);
    QCOMPARE(loader.getLoadStatus(green), ImageLoadStatus::Pending);
    // Only the running download has a progress channel; a queued one has none yet.
    QVERIFY(loader.getProgressStream(red) != nullptr);
    QCOMPARE(loader.getProgressStream(green), nullptr);
    QVERIFY(waitFor([&] { return loader.getLoadStatus(green) == ImageLoadStatus::Loading; }));
    // Tasks run one after another, so once green is Loading, red's task must have ended.
    QCOMPARE(loader.getLoadStatus(red), ImageLoadStatus::Completed);
    QVERIFY(waitFor([&] { return a->done && b->done; }));
    QCOMPARE(loader.getLoadStatus(green), ImageLoadStatus::Completed);
    QVERIFY(QFile::exists(SerialImageLoader::cacheFilePath(red)));
}

void TestSerialImageLoader::failuresAndRetries_data()
{
    QTest::addColumn<Fault>("fault");
    // Requests the server should see, the first one included.
    QTest::addColumn<int>("attempts");
    QTest::addColumn<bool>("succeeds");
    QTest::newRow("404 fails at once") << Fault{.status = 404} << 1 << false;
    QTest::newRow("500 fails at once") << Fault{.status = 500} << 1 << false;
    // 502, 503 and 504 are tried again, up to three attempts in all, while 404 and 500 end at the
    // first.
    QTest::newRow("502 three times") << Fault{.status = 502} << 3 << false;
    QTest::newRow("503 three times") << Fault{.status = 503} << 3 << false;
    QTest::newRow("504 three times") << Fault{.status = 504} << 3 << false;
    // The count of 1 is used up by the first request, so the second attempt gets the picture.
    QTest::newRow("503 once, then the picture") << Fault{.status = 503, .count = 1} << 2 << true;
    // 1500 ms exceeds the scaled head limit of 300 ms, so attempt 1 times out; attempt 2 meets no
    // delay.
    QTest::newRow("head later than the limit, once")
        << Fault{.delayMs = 1500, .count = 1} << 2 << true;
    // Two dropped connections plus one good answer make 3, the last attempt allowed.
    QTest::newRow("dropped twice") << Fault{.drop = true, .count = 2} << 3 << true;
    // Half a body has to count as a failure: nothing is handed out and nothing stored.
    QTest::newRow("dropped mid-body always") << Fault{.dropMidBody = true} << 3 << false;
}

void TestSerialImageLoader::failuresAndRetries()
{
    QFETCH(Fault, fault);
    QFETCH(int, attempts);
    QFETCH(bool, succeeds);
    m_server.setFault(u"/gallerys/a/red.jpg"_s, fault);
    const QString url = m_server.url(u"/gallerys/a/red.jpg"_s);
    if (fault.status == 404)
        QTest::ignoreMessage(QtDebugMsg, "📷 [Error] red.jpg - Exception: HTTP 404");
    const std::optional<QByteArray> result =
        await(SerialImageLoader::instance().loadImage(url), 20000);
    QCOMPARE(result.has_value(), succeeds);
    if (succeeds)
        QCOMPARE(*result, m_red);
    // An exact count catches a missing retry as well as one too many.
    QCOMPARE(m_server.hits(u"/gallerys/a/red.jpg"_s), attempts);
    QCOMPARE(QFile::exists(SerialImageLoader::cacheFilePath(url)), succeeds);
}

void TestSerialImageLoader::retriesGoBehindRequestsQueuedMeanwhile()
{
    // Without a count the fault stays, so all three attempts at red get the 503.
    m_server.setFault(u"/gallerys/a/red.jpg"_s, {.status = 503, .delayMs = 50});
    const QString red = m_server.url(u"/gallerys/a/red.jpg"_s);
    auto a = start(red);
    auto b = start(m_server.url(u"/gallerys/a/green.jpg"_s));
    auto c = start(m_server.url(u"/gallerys/a/blue_L.jpg"_s));
    QTest::ignoreMessage(QtDebugMsg, "📷 [Retry] red.jpg");
    // retry: 2 marks the third attempt. green and blue are done by then, so the queue is empty.
    QTest::ignoreMessage(QtDebugMsg, "📷 [Load] red.jpg (queue: 0, retry: 2)");
    QVERIFY(waitFor([&] { return a->done && b->done && c->done; }));
    QCOMPARE(a->result, std::nullopt);
    QCOMPARE(b->result, std::optional<QByteArray>(m_green));
    QCOMPARE(c->result, std::optional<QByteArray>(m_blue));
    // red fails with green and blue waiting, so the queue becomes green, blue, red. After those
    // two, red fails again with nothing else waiting and runs its last attempt directly.
    QCOMPARE(m_server.order(),
             (QList<QString>{u"/gallerys/a/red.jpg"_s, u"/gallerys/a/green.jpg"_s,
                             u"/gallerys/a/blue_L.jpg"_s, u"/gallerys/a/red.jpg"_s,
                             u"/gallerys/a/red.jpg"_s}));
}

void TestSerialImageLoader::progressEvents_data()
{
    QTest::addColumn<bool>("contentLength");
    QTest::newRow("with Content-Length") << true;
    QTest::newRow("without Content-Length") << false;
}

void TestSerialImageLoader::progressEvents()
{
    QFETCH(bool, contentLength);
    SerialImageLoader &loader = SerialImageLoader::instance();
    // Late enough to subscribe first; without a Content-Length the body comes chunked.
    m_server.setFault(
        u"/gallerys/a/big.jpg"_s,
        {.delayMs = 50, .noContentLength = !contentLength, .chunkMs = contentLength ? 0 : 20});
    const QString url = m_server.url(u"/gallerys/a/big.jpg"_s);
    auto request = start(url);
    // A QPointer, because the channel is deleted after it closes while this function still runs; a
    // plain pointer would dangle at the last check.
    QPointer<ImageLoadProgressChannel> channel = loader.getProgressStream(url);
    QVERIFY(channel);
    QList<ImageLoadProgress> events;
    connect(channel, &ImageLoadProgressChannel::progress, this,
            [&](ImageLoadProgress e) { events.append(e); });
    // Attached before the event loop turns, so no closing can be missed; exactly one is expected.
    QSignalSpy closed(channel.data(), &ImageLoadProgressChannel::closed);
    QVERIFY(waitFor([&] { return request->done; }));
    QCOMPARE(request->result, std::optional<QByteArray>(m_big));
    QCOMPARE(closed.size(), 1);
    QVERIFY(!events.isEmpty()); // one event per chunk read
    for (qsizetype i = 0; i < events.size(); ++i) {
        QCOMPARE(events[i].total, contentLength ? m_big.size() : 0);
        // loaded is a running sum of bytes, so it has to grow strictly; two equal events in a row
        // would fail.
        if (i > 0)
            QVERIFY(events[i].loaded > events[i - 1].loaded);
    }
    QCOMPARE(events.last().loaded, m_big.size());
    // Without a total the ratio stays 0.0 even when the last byte has come.
    QCOMPARE(events.last().ratio(), contentLength ? 1.0 : 0.0);
    QVERIFY(waitFor([&] { return channel.isNull(); })); // it goes once closed
}

void TestSerialImageLoader::cancelAllWhileDownloading()
{
    SerialImageLoader &loader = SerialImageLoader::instance();
    m_server.setFault(u"/gallerys/a/red.jpg"_s, {.delayMs = 150});
    const QString red = m_server.url(u"/gallerys/a/red.jpg"_s);
    auto a = start(red);
    auto b = start(m_server.url(u"/gallerys/a/green.jpg"_s));
    auto c = start(m_server.url(u"/gallerys/a/blue_L.jpg"_s));
    QPointer<ImageLoadProgressChannel> channel = loader.getProgressStream(red);
    QVERIFY(channel);
    QSignalSpy closed(channel.data(), &ImageLoadProgressChannel::closed);

    // Answers the two queued requests with nullopt and closes red's channel, but does not abort
    // red's download.
    loader.cancelAll();
    QVERIFY(waitFor([&] { return b->done && c->done; })); // answered before the download ends
    QVERIFY(!a->done);
    QCOMPARE(b->result, std::nullopt);
    QCOMPARE(c->result, std::nullopt);
    QCOMPARE(closed.size(), 1);
    // The loader forgets the current URL and its channel at once, while isProcessing() stays true
    // until the download ends. The two must not be taken for the same state.
    QCOMPARE(loader.getProgressStream(red), nullptr);
    QCOMPARE(loader.currentUrl(), std::nullopt);
    QVERIFY(loader.isProcessing()); // the running download goes on

    QVERIFY(waitFor([&] { return a->done; }));
    // The caller of the running download still gets its bytes, and they are cached as usual.
    QCOMPARE(a->result, std::optional<QByteArray>(m_red));
    QVERIFY(QFile::exists(SerialImageLoader::cacheFilePath(red)));
    QVERIFY(waitFor([&] { return !loader.isProcessing(); }));
    // The one hit is red's; green and blue never reached the server.
    QCOMPARE(m_server.totalHits(), 1);
}

void TestSerialImageLoader::cacheHitNeedsNoNetwork()
{
    SerialImageLoader &loader = SerialImageLoader::instance();
    const QString url = m_server.url(u"/gallerys/a/red.jpg"_s);
    QCOMPARE(await(loader.loadImage(url)), std::optional<QByteArray>(m_red));
    QCOMPARE(await(loader.getCachedImage(url)), std::optional<QByteArray>(m_red));
    // The picture on the frame changes, and then the frame goes away: the cache still answers.
    m_server.setFile(u"/gallerys/a/red.jpg"_s, m_green);
    // A trip to the network would now fail, and without the fault it would bring green's bytes, so
    // red's bytes can only come from the cache.
    m_server.setFault(u"/gallerys/a/red.jpg"_s, {.drop = true});
    m_server.clearHits();
    QTest::ignoreMessage(QtDebugMsg, "📷 [Cache] red.jpg");
    QCOMPARE(await(loader.loadImage(url)), std::optional<QByteArray>(m_red));
    QCOMPARE(m_server.totalHits(), 0);
    // cleanup() leaves the served pictures alone, so red.jpg gets its own bytes back for later
    // tests.
    m_server.setFile(u"/gallerys/a/red.jpg"_s, m_red);

    // A URL with another address is another entry; getCachedImage never queues.
    const QString other = u"http://127.0.0.2:%1/gallerys/a/red.jpg"_s.arg(m_server.port());
    QCOMPARE(await(loader.getCachedImage(other)), std::nullopt);
    QCOMPARE(loader.queueLength(), 0);
    QVERIFY(!loader.isProcessing());
}

void TestSerialImageLoader::failedCacheStoreIsAFailedAttempt()
{
    // A file where the cache folder should be: every store fails, so every download is a
    // failed attempt and the bytes are not handed out.
    const QString dir = SerialImageLoader::cacheDirectory();
    // Only the parent is created; the folder's own path must stay free for the file.
    QVERIFY(QDir().mkpath(QFileInfo(dir).absolutePath()));
    QFile blocker(dir);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString url = m_server.url(u"/gallerys/a/green.jpg"_s);
    QCOMPARE(await(SerialImageLoader::instance().loadImage(url)), std::nullopt);
    // The server delivers the picture three times; it is the failed store that uses up the
    // attempts.
    QCOMPARE(m_server.hits(u"/gallerys/a/green.jpg"_s), 3);
}

void TestSerialImageLoader::poisonedAndForeignEntriesAreFetchedAgain()
{
    SerialImageLoader &loader = SerialImageLoader::instance();
    // Runs on an early return from a failed check too, so the identity does not leak into later
    // tests.
    const auto restore = qScopeGuard([&loader] { loader.setFrameIdentity({}); });
    const QString url = m_server.url(u"/gallerys/a/red.jpg"_s);

    // An empty entry (a full disk once stored it) and one that is no picture are dropped and
    // the picture is asked for again.
    loader.setFrameIdentity(u"QP73-0001"_s);
    QVERIFY(QDir().mkpath(SerialImageLoader::cacheDirectory()));
    for (const QByteArray &poison : {QByteArray(), QByteArray("<html>busy</html>")}) {
        QFile entry(SerialImageLoader::cacheFilePath(url));
        QVERIFY(entry.open(QIODevice::WriteOnly | QIODevice::Truncate));
        entry.write(poison);
        // Closing flushes the bytes to disk, so the loader reads the planted content.
        entry.close();
        m_server.clearHits();
        QCOMPARE(await(loader.loadImage(url)), std::optional<QByteArray>(m_red));
        QCOMPARE(m_server.hits(u"/gallerys/a/red.jpg"_s), 1);
        // The bad entry must be replaced on disk as well, not just bypassed for this one answer.
        QFile stored(SerialImageLoader::cacheFilePath(url));
        QVERIFY(stored.open(QIODevice::ReadOnly));
        QCOMPARE(stored.readAll(), m_red);
    }

    // Another frame later answers at the same address: its own picture, not the first frame's.
    m_server.setFile(u"/gallerys/a/red.jpg"_s, m_green);
    loader.setFrameIdentity(u"QP73-0002"_s);
    m_server.clearHits();
    // Same URL, other identity: the entry stored for the first frame must not be found.
    QCOMPARE(await(loader.getCachedImage(url)), std::nullopt);
    QCOMPARE(await(loader.loadImage(url)), std::optional<QByteArray>(m_green));
    QCOMPARE(m_server.hits(u"/gallerys/a/red.jpg"_s), 1);
    // And the first frame still has its own.
    loader.setFrameIdentity(u"QP73-0001"_s);
    QCOMPARE(await(loader.getCachedImage(url)), std::optional<QByteArray>(m_red));
    m_server.setFile(u"/gallerys/a/red.jpg"_s, m_red);
}

void TestSerialImageLoader::onlyWholePicturesAreStored()
{
    SerialImageLoader &loader = SerialImageLoader::instance();
    // Bytes that are no picture are handed out but never kept; a picture loaded for a copy of
    // the caller's own (Keep::Nothing) is not kept either.
    m_server.setFile(u"/gallerys/a/notes.jpg"_s, "not a picture");
    const QString notes = m_server.url(u"/gallerys/a/notes.jpg"_s);
    // The load succeeds at the HTTP level, so the caller gets the bytes even though they are kept
    // out of the cache.
    QCOMPARE(await(loader.loadImage(notes)), std::optional<QByteArray>("not a picture"));
    QVERIFY(!QFile::exists(SerialImageLoader::cacheFilePath(notes)));
    const QString blue = m_server.url(u"/gallerys/a/blue_L.jpg"_s);
    QCOMPARE(await(loader.loadImage(blue, SerialImageLoader::Keep::Nothing)),
             std::optional<QByteArray>(m_blue));
    QVERIFY(!QFile::exists(SerialImageLoader::cacheFilePath(blue)));

    // The cache stays within its bound, the least recently used going first.
    QVERIFY(PictureCache::store(u"f"_s, u"old"_s, m_big));
    QVERIFY(PictureCache::store(u"f"_s, u"new"_s, m_big));
    // The two stores can fall within the same moment, so old's modification time is set back a day
    // to make the order certain. setFileTime() needs the file open.
    QFile old(PictureCache::filePath(u"f"_s, u"old"_s));
    QVERIFY(old.open(QIODevice::ReadWrite));
    QVERIFY(old.setFileTime(QDateTime::currentDateTimeUtc().addDays(-1),
                            QFileDevice::FileModificationTime));
    old.close();
    // Two entries of n bytes make 2n, above the bound of n + 1. Removing old leaves n, which fits,
    // so new has to stay.
    PictureCache::trim(m_big.size() + 1);
    QVERIFY(!QFile::exists(PictureCache::filePath(u"f"_s, u"old"_s)));
    QVERIFY(QFile::exists(PictureCache::filePath(u"f"_s, u"new"_s)));
}

// No widgets are used here, so a core application without a display is enough.
QTEST_GUILESS_MAIN(TestSerialImageLoader)
#include "tst_serial_image_loader.moc"
