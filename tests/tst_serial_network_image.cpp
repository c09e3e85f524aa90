/*
 * Puts the network picture widget in front of a local picture server and checks its load status,
 * the placeholder and error views it builds, and the pixels it paints. A test creates a view, sets
 * its size and builders before the event loop turns, shows it and waits for a picture or a status.
 * The views load through the process-wide loader, so cleanup() waits for that to go idle before it
 * clears the server's faults and hits and the disk cache.
 */
#include "imaging/serial_image_loader.h"
#include "pictures/serial_network_image.h"
#include "utils/time_scale.h"

#include "picture_server.h"
#include "test_pictures.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace quillora;

namespace {

QByteArray solid(QRgb colour, int size = 64)
{
    return test::solidJpeg(colour, size, 95);
}

// JPEG is lossy, so colours are compared channel by channel with some slack: a red of 231 still
// passes for 255, while 230 does not.
bool near(QRgb a, QRgb b, int tolerance = 24)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance &&
           std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

/// One call of a placeholder builder.
struct Built
{
    ImageLoadStatus status = ImageLoadStatus::Pending;
    // Empty when the builder was given no ratio, which is not the same as a ratio of 0.0.
    std::optional<double> progress{};
};

} // namespace

class TestSerialNetworkImage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void showsThePictureDecodedAtItsShownSize();
    void placeholderFollowsTheLoad_data();
    void placeholderFollowsTheLoad();
    void failedLoadShowsTheErrorLook();
    void cachedPictureNeedsNoNetwork();
    void sameUrlDoesNotReloadOtherUrlDoes();
    void turnAngleTurnsThePicture();
    void closingTheViewLeavesTheLoadRunning();

private:
    test::PictureServer m_server;
    // Handed to the views in the tests; as a member it outlives them.
    ThumbnailService m_thumbnails;
    QByteArray m_red = solid(qRgb(255, 0, 0));
    QByteArray m_green = solid(qRgb(0, 255, 0));
    // 800 pixels a side, far above the size shown, so a decode at full size would be noticed.
    QByteArray m_big = solid(qRgb(0, 0, 255), 800);
};

void TestSerialNetworkImage::initTestCase()
{
    QVERIFY(m_server.port() != 0);
    TimeScale::setForTesting(0.01);
    m_server.setFile(u"/gallerys/a/red.jpg"_s, m_red);
    m_server.setFile(u"/gallerys/a/green.jpg"_s, m_green);
    m_server.setFile(u"/gallerys/a/big.jpg"_s, m_big);
    // Served like any picture, so the load succeeds and only the decoding can fail.
    m_server.setFile(u"/gallerys/a/junk.jpg"_s, QByteArray("not a picture"));
    // Left half red, right half blue: shows which way a turn went.
    const QImage halves = test::halvesPicture(QSize(200, 200), Qt::red, Qt::blue);
    m_server.setFile(u"/gallerys/a/halves_L.jpg"_s, test::encode(halves, "JPEG", 95));
    const QImage wide = test::halvesPicture(QSize(200, 100), Qt::red, Qt::blue);
    m_server.setFile(u"/gallerys/a/wide_L.jpg"_s, test::encode(wide, "JPEG", 95));
}

void TestSerialNetworkImage::cleanup()
{
    SerialImageLoader &loader = SerialImageLoader::instance();
    loader.cancelAll();
    // A download already running goes on after cancelAll(); its file would otherwise land in a
    // cache that has just been cleared.
    QVERIFY(QTest::qWaitFor([&] { return !loader.isProcessing(); }));
    m_server.clearFaults();
    m_server.clearHits();
    QDir(SerialImageLoader::cacheDirectory()).removeRecursively();
}

void TestSerialNetworkImage::showsThePictureDecodedAtItsShownSize()
{
    SerialNetworkImage view(m_thumbnails, m_server.url(u"/gallerys/a/big.jpg"_s));
    // Sized before it is shown, because the decode size follows from the widget's size.
    view.resize(100, 80);
    view.show();
    QVERIFY(QTest::qWaitFor([&] { return !view.shownImage().isNull(); }, 10000));
    QCOMPARE(view.status(), ImageLoadStatus::Completed);
    // 800 × 800 covering 100 × 80 is decoded at 100 × 100, not at full size.
    QCOMPARE(view.shownImage().size() / view.shownImage().devicePixelRatio(), QSize(100, 100));
    QVERIFY(near(view.grab().toImage().pixel(50, 40), qRgb(0, 0, 255)));
}

void TestSerialNetworkImage::placeholderFollowsTheLoad_data()
{
    QTest::addColumn<bool>("contentLength");
    QTest::newRow("with Content-Length") << true;
    QTest::newRow("without Content-Length") << false;
}

void TestSerialNetworkImage::placeholderFollowsTheLoad()
{
    QFETCH(bool, contentLength);
    // big waits behind a slow red, then trickles in.
    m_server.setFault(u"/gallerys/a/red.jpg"_s, {.delayMs = 250});
    m_server.setFault(u"/gallerys/a/big.jpg"_s,
                      {.noContentLength = !contentLength, .chunkMs = 150});
    // Created first, so red takes the loader and big has to queue behind it.
    SerialNetworkImage first(m_thumbnails, m_server.url(u"/gallerys/a/red.jpg"_s));
    SerialNetworkImage view(m_thumbnails, m_server.url(u"/gallerys/a/big.jpg"_s));
    QList<Built> calls;
    // Set before the event loop turns, so that the first call, still with Pending, is recorded.
    view.setPlaceholderBuilder(
        [&](QWidget *parent, ImageLoadStatus status, std::optional<double> progress) {
            calls.append({status, progress});
            return new QLabel(u"waiting"_s, parent);
        });
    view.resize(100, 100);
    view.show();
    QVERIFY(QTest::qWaitFor([&] { return !view.shownImage().isNull(); }, 10000));
    // The placeholder is gone once the picture is shown.
    QCOMPARE(view.builtView(), nullptr);

    QVERIFY(!calls.isEmpty());
    QCOMPARE(calls.first().status, ImageLoadStatus::Pending);
    const auto loading = std::count_if(calls.cbegin(), calls.cend(), [](const Built &b) {
        return b.status == ImageLoadStatus::Loading;
    });
    QVERIFY(loading >= 1);
    QList<double> ratios;
    for (const Built &b : calls) {
        if (b.progress)
            ratios.append(*b.progress);
    }
    if (contentLength) {
        // The parts come 150 ms apart, so several ratios are seen. They may repeat but must not
        // fall, and they stay at or below 1.0.
        QVERIFY2(ratios.size() >= 2, "a ratio per chunk");
        QVERIFY(std::is_sorted(ratios.cbegin(), ratios.cend()));
        QVERIFY(ratios.last() <= 1.0);
    } else {
        QVERIFY(ratios.isEmpty()); // no total: the ring spins without a value
    }
}

void TestSerialNetworkImage::failedLoadShowsTheErrorLook()
{
    m_server.setFault(u"/gallerys/a/red.jpg"_s, {.status = 404});
    SerialNetworkImage plain(m_thumbnails, m_server.url(u"/gallerys/a/red.jpg"_s));
    plain.resize(60, 60);
    plain.show();
    QVERIFY(QTest::qWaitFor([&] { return plain.status() == ImageLoadStatus::Error; }, 10000));
    QVERIFY(plain.shownImage().isNull());
    QCOMPARE(plain.builtView(), nullptr); // the broken-image icon is painted
    // A 404 is not tried again, so one view makes one request.
    QCOMPARE(m_server.hits(u"/gallerys/a/red.jpg"_s), 1);

    QString message;
    // A failure leaves nothing in the cache, so a second view of the same URL loads and fails
    // anew.
    SerialNetworkImage built(m_thumbnails, m_server.url(u"/gallerys/a/red.jpg"_s));
    built.setErrorBuilder([&](QWidget *parent, const Error &error) {
        message = error.message();
        return new QLabel(u"broken"_s, parent);
    });
    built.show();
    QVERIFY(QTest::qWaitFor([&] { return built.status() == ImageLoadStatus::Error; }, 10000));
    QCOMPARE(message, u"Failed"_s);
    QVERIFY(qobject_cast<QLabel *>(built.builtView()));

    // Bytes that are not a picture: the error look too.
    SerialNetworkImage junk(m_thumbnails, m_server.url(u"/gallerys/a/junk.jpg"_s));
    junk.setErrorBuilder([&](QWidget *parent, const Error &) { return new QLabel(parent); });
    junk.resize(60, 60);
    junk.show();
    // Waits for the error view, not the status: the status follows the load, which ends as
    // Completed although the bytes cannot be decoded.
    QVERIFY(QTest::qWaitFor([&] { return junk.builtView() != nullptr; }, 10000));
    QCOMPARE(junk.status(), ImageLoadStatus::Completed);
}

void TestSerialNetworkImage::cachedPictureNeedsNoNetwork()
{
    const QString url = m_server.url(u"/gallerys/a/green.jpg"_s);
    {
        // Never shown: creating the view is enough to start the load that fills the cache. The
        // block ends its life before the hits are cleared.
        SerialNetworkImage warm(m_thumbnails, url);
        QVERIFY(QTest::qWaitFor([&] { return warm.status() == ImageLoadStatus::Completed; }));
    }
    m_server.clearHits();
    int placeholders = 0;
    SerialNetworkImage view(m_thumbnails, url);
    view.setPlaceholderBuilder([&](QWidget *, ImageLoadStatus, std::optional<double>) {
        ++placeholders;
        return nullptr;
    });
    view.resize(40, 40);
    view.show();
    QVERIFY(QTest::qWaitFor([&] { return !view.shownImage().isNull(); }));
    QCOMPARE(m_server.totalHits(), 0);
    QCOMPARE(placeholders, 0); // the cache answers before anything is shown
    QVERIFY(near(view.grab().toImage().pixel(20, 20), qRgb(0, 255, 0)));
}

void TestSerialNetworkImage::sameUrlDoesNotReloadOtherUrlDoes()
{
    SerialNetworkImage view(m_thumbnails, m_server.url(u"/gallerys/a/red.jpg"_s));
    view.resize(40, 40);
    view.show();
    QVERIFY(QTest::qWaitFor([&] { return !view.shownImage().isNull(); }));
    const QImage red = view.shownImage();

    view.setUrl(m_server.url(u"/gallerys/a/red.jpg"_s));
    // Gives an unwanted reload time to reach the server before the hits are counted.
    QTest::qWait(50);
    QCOMPARE(view.status(), ImageLoadStatus::Completed);
    QCOMPARE(m_server.totalHits(), 1);

    // The delay keeps green away long enough to see the state between the two pictures.
    m_server.setFault(u"/gallerys/a/green.jpg"_s, {.delayMs = 200});
    view.setUrl(m_server.url(u"/gallerys/a/green.jpg"_s));
    // Not in the cache: the placeholder, while the old picture is kept for the swap.
    QCOMPARE(view.status(), ImageLoadStatus::Pending);
    QCOMPARE(view.shownImage(), red);
    // Both conditions are needed, since the status can be Completed while the old picture still
    // stands in until the new one is decoded.
    QVERIFY(QTest::qWaitFor(
        [&] { return view.status() == ImageLoadStatus::Completed && view.shownImage() != red; }));
    QCOMPARE(m_server.hits(u"/gallerys/a/green.jpg"_s), 1);
    QVERIFY(near(view.grab().toImage().pixel(20, 20), qRgb(0, 255, 0)));
}

void TestSerialNetworkImage::turnAngleTurnsThePicture()
{
    SerialNetworkImage view(m_thumbnails, m_server.url(u"/gallerys/a/halves_L.jpg"_s));
    // The angle is in radians, about -π/2. The right half ends up on top, so y = 20 is blue and y
    // = 80 red.
    view.setTurnAngle(-1.5708); // a quarter turn anticlockwise: the left half goes down
    view.resize(100, 100);
    view.show();
    QVERIFY(QTest::qWaitFor([&] { return !view.shownImage().isNull(); }));
    const QImage shot = view.grab().toImage();
    QVERIFY(near(shot.pixel(50, 20), qRgb(0, 0, 255)));
    QVERIFY(near(shot.pixel(50, 80), qRgb(255, 0, 0)));
    // Turning the picture must not change the size of the widget.
    QCOMPARE(view.size(), QSize(100, 100));

    // Fitted whole as it appears: a wide picture turned fills a tall box from top to bottom.
    SerialNetworkImage tall(m_thumbnails, m_server.url(u"/gallerys/a/wide_L.jpg"_s),
                            SerialNetworkImage::Fit::Contain);
    tall.setTurnAngle(-1.5708);
    tall.resize(50, 100);
    tall.show();
    QVERIFY(QTest::qWaitFor([&] { return !tall.shownImage().isNull(); }));
    const QImage whole = tall.grab().toImage();
    QVERIFY(near(whole.pixel(25, 4), qRgb(0, 0, 255)));
    QVERIFY(near(whole.pixel(25, 95), qRgb(255, 0, 0)));
}

void TestSerialNetworkImage::closingTheViewLeavesTheLoadRunning()
{
    m_server.setFault(u"/gallerys/a/red.jpg"_s, {.delayMs = 150});
    const QString url = m_server.url(u"/gallerys/a/red.jpg"_s);
    // On the heap, so the test can destroy it in the middle of the load.
    auto *view = new SerialNetworkImage(m_thumbnails, url);
    view->show();
    // Waits until the download really runs; the 150 ms delay leaves room to delete the view before
    // it ends.
    QVERIFY(QTest::qWaitFor([&] {
        return SerialImageLoader::instance().getLoadStatus(url) == ImageLoadStatus::Loading;
    }));
    delete view;
    QVERIFY(QTest::qWaitFor([&] { return !SerialImageLoader::instance().isProcessing(); }));
    // The file in the cache shows that the load ran to its end without the view.
    QVERIFY(QFile::exists(SerialImageLoader::cacheFilePath(url)));
}

// Widgets need a full QApplication, which this macro creates.
QTEST_MAIN(TestSerialNetworkImage)
#include "tst_serial_network_image.moc"
