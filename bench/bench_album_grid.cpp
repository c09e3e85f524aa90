// The album grid of the device screen on an album of 100 pictures that are already in the
// picture loader's cache: how long after its tab is chosen every visible thumbnail is drawn, and
// the longest time the window's thread is kept busy while the grid is scrolled from top to
// bottom and back (goal: under 50 ms; the thumbnails are read and decoded on workers).
//
// Usage: bench_album_grid [rounds]   (offscreen by default)

#include "imaging/serial_image_loader.h"
#include "pictures/picture_grid.h"
#include "pictures/thumbnail_service.h"
#include "screens/albums/gallery_section.h"
#include "session/albums_session.h"
#include "utils/async.h"

#include "device_screen.h"
#include "task_helpers.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTimer>

#include <cstdio>

using namespace Qt::StringLiterals;
using namespace quillora;

namespace {

constexpr int albumSize = 100;

/// Every cell on show has its thumbnail (or is not a picture).
bool visibleThumbnailsReady(GallerySection *section)
{
    PictureGrid *grid = section->grid();
    if (!grid || grid->gridModel()->pictures().isEmpty())
        return false;
    const QRect shown = grid->viewport()->rect();
    const qreal dpr = grid->devicePixelRatioF();
    const QSize pixels = (QSizeF(grid->tileSize(), grid->tileSize()) * dpr).toSize();
    const auto &pictures = grid->gridModel()->pictures();
    for (int i = 0; i < pictures.size(); ++i) {
        const QRect cell = grid->cellRect(grid->gridModel()->rowOfPicture(i));
        if (!cell.intersects(shown))
            continue;
        if (section->thumbnails().status(pictures.at(i).url, pixels) !=
            ThumbnailService::Status::Ready)
            return false;
    }
    return true;
}

/// Runs the event loop for `ms` while a 1 ms heartbeat notes the longest gap between its beats:
/// the longest time the window's thread was busy with something else.
qint64 longestGapWhile(int ms, const std::function<void()> &step, int stepEveryMs)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0, longest = 0;
    QTimer heartbeat;
    heartbeat.setInterval(1);
    QObject::connect(&heartbeat, &QTimer::timeout, &heartbeat, [&] {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    QTimer stepper;
    stepper.setInterval(stepEveryMs);
    QObject::connect(&stepper, &QTimer::timeout, &stepper, step);
    heartbeat.start();
    stepper.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return longest;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 5;
    test::initDeviceScreenTests(u"bench_album_grid"_s);
    test::resetSettings();

    test::AppRig rig(QSize(1400, 900));
    sim::FrameIdentity id;
    id.name = u"Bench"_s;
    sim::SimulatedFrame *frame = rig.addWholeFrame(0xA4C1385E2F01, id);
    frame->joinWifi(u"Home"_s);
    frame->rest().addSamplePictures(u"bench"_s, albumSize);
    DevicePage *page = test::openConnectedDevice(rig);
    if (!page)
        qFatal("the device screen did not come up");
    GallerySection *section = page->albumsSlot();
    AlbumsSession &albums = page->albumsSession();
    if (!QTest::qWaitFor([&] { return section->tabs().size() == 2; }, 10000))
        qFatal("the albums did not load");

    // Every picture into the loader's cache first (what an earlier visit leaves behind).
    {
        QList<QJsonObject> all =
            test::await(rig.devices().listGalleryImages(u"bench"_s, albumSize, 0));
        int left = int(all.size());
        for (const AlbumPicture &image : AlbumPicture::listFromJson(all)) {
            const QString url = albums.pictureUrl(u"bench"_s, image.name());
            startDetached(
                [](QString address, int *count) -> QCoro::Task<> {
                    co_await SerialImageLoader::instance().loadImage(address);
                    --*count;
                }(url, &left),
                u"warm cache"_s);
        }
        if (!QTest::qWaitFor([&] { return left == 0; }, 60000))
            qFatal("the cache did not fill");
    }

    std::printf("album of %d cached pictures, window 1400x900, %d rounds\n", albumSize, rounds);
    qint64 worstShow = 0, worstGap = 0;
    for (int round = 0; round < rounds; ++round) {
        // Back to "default", then the album's tab, as a user would choose it.
        startDetached(albums.loadAlbumImages(u"default"_s), u"default"_s);
        (void)QTest::qWaitFor([&] { return !albums.isLoadingImages(); }, 5000);
        // A fresh section cache: the thumbnails are decoded again from the loader's cache.
        section->thumbnails().forgetFailures();
        QLabel *tab = nullptr;
        for (QLabel *candidate : section->tabs())
            if (candidate->text() == u"bench"_s)
                tab = candidate;
        QElapsedTimer shown;
        shown.start();
        QTest::mouseClick(tab, Qt::LeftButton);
        if (!QTest::qWaitFor([&] { return visibleThumbnailsReady(section); }, 5000))
            qFatal("the thumbnails did not show");
        const qint64 showMs = shown.elapsed();
        // Every page, then scrolled to the end and back in 40 px steps every 16 ms.
        (void)QTest::qWaitFor(
            [&] {
                if (!albums.hasMoreImages() && !albums.isLoadingMore())
                    return true;
                startDetached(albums.loadMoreAlbumImages(), u"more"_s);
                return false;
            },
            10000);
        QScrollBar *bar = section->grid()->verticalScrollBar();
        bool down = true;
        const qint64 gap = longestGapWhile(
            3000,
            [&] {
                bar->setValue(bar->value() + (down ? 40 : -40));
                if (bar->value() >= bar->maximum())
                    down = false;
                else if (bar->value() <= 0)
                    down = true;
            },
            16);
        std::printf("round %d: visible thumbnails in %lld ms; longest blocked while scrolling "
                    "%lld ms (rows %d)\n",
                    round + 1, showMs, gap, section->grid()->gridModel()->rowCount());
        worstShow = std::max(worstShow, showMs);
        worstGap = std::max(worstGap, gap);
    }
    std::printf("worst: visible thumbnails %lld ms (goal < 500), blocked %lld ms (goal < 50)\n",
                worstShow, worstGap);
    return 0;
}
