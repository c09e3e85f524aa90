// The discovery screen while it scans: how much of one processor core the window's thread spends
// on the ripple backdrop and the turning icon (goal: at most a tenth of a core). The share is the
// process's processor time over the wall time of a stretch of the scan, with the same stretch of
// the idle screen (no scan, the still disc) beside it for comparison.
//
// Usage: bench_discovery_ripple [seconds] [WIDTHxHEIGHT]   (offscreen by default; run it under
// xvfb-run with QT_QPA_PLATFORM=xcb to count the X server's share of the copying too)

#include "providers/bluetooth_provider.h"
#include "screens/discovery/eink_discovery_page.h"
#include "utils/async.h"

#include "app_rig.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <cstdio>
#include <ctime>

using namespace Qt::StringLiterals;
using namespace quillora;

namespace {

double processorSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

/// The share of one core the process used while the event loop ran for `seconds`.
double coreShareOver(double seconds)
{
    const double before = processorSeconds();
    QElapsedTimer wall;
    wall.start();
    QTest::qWait(int(seconds * 1000));
    return (processorSeconds() - before) / (double(wall.nsecsElapsed()) / 1e9);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QCoreApplication::setOrganizationName(u"QuilloraBench"_s);
    const QStringList arguments = QCoreApplication::arguments();
    const double seconds = arguments.size() > 1 ? arguments.at(1).toDouble() : 6.0;
    QSize window(1100, 780);
    if (arguments.size() > 2) {
        const QStringList parts = arguments.at(2).split(u'x');
        if (parts.size() == 2)
            window = QSize(parts.at(0).toInt(), parts.at(1).toInt());
    }

    test::AppRig rig(window);
    rig.addFrame(0x0A1B2C3D4E5Full, u"Panora Bench"_s);
    rig.start();
    auto *page = rig.page<EinkDiscoveryPage>();
    if (!page || !QTest::qWaitFor([&] { return rig.bluetooth().isScanning(); }, 5000)) {
        std::fprintf(stderr, "the scan did not start\n");
        return 1;
    }
    QTest::qWait(300); // the first rows and the opening layout are drawn
    const double scanning = coreShareOver(seconds);
    const bool stillScanning = rig.bluetooth().isScanning();
    startDetached(rig.bluetooth().stopScan(), u"stop"_s);
    (void)QTest::qWaitFor([&] { return !rig.bluetooth().isScanning(); }, 5000);
    QTest::qWait(300);
    const double idle = coreShareOver(seconds);
    std::printf("discovery screen %dx%d, %.1f s each (%s)\n", window.width(), window.height(),
                seconds, qPrintable(QGuiApplication::platformName()));
    std::printf("  scanning (rings and turning icon): %5.1f %% of a core%s\n", scanning * 100,
                stillScanning ? "" : "  (the scan ended early: take a shorter stretch)");
    std::printf("  idle (still disc):                 %5.1f %% of a core\n", idle * 100);
    std::printf("  goal: the scan at most 10 %% of a core: %s\n",
                scanning <= 0.10 ? "met" : "NOT met");
    return 0;
}
