// A long session on one window: the demo driven through the same cycle again and again, as a
// user who keeps the application open for days would drive it. Each cycle connects "Panora Living
// Room", visits its three albums, opens Settings, Logs and the "Evening" playlist editor, goes back
// from each, and unlinks. After every tenth cycle it prints the resident memory, the heap in use
// and the count of live QObjects; at the end, the classes whose live objects grew since cycle 10.
//
// Usage: bench_soak [CYCLES] [--accessibility] [--quick-exit]
//   offscreen by default. --accessibility turns the accessibility bridge on and reads the tree of
//   every screen as a screen reader does; run it with bench/soak_accessible.sh so that an AT-SPI
//   bus and a display are there for the bridge to talk to. --quick-exit ends the process right
//   after the last cycle without tearing the window down, so that a heap profiler reports what
//   is alive then as never freed (compare a run of 10 cycles with one of 40).

#include "app/app_environment.h"
#include "app/main_window.h"
#include "app/navigator.h"
#include "app/quillora_app.h"
#include "kit/common_app_bar.h"
#include "pictures/picture_grid.h"
#include "providers/bluetooth_provider.h"
#include "providers/provider_registry.h"
#include "screens/albums/gallery_section.h"
#include "screens/device/actions_panel.h"
#include "screens/device/device_page.h"
#include "screens/discovery/eink_discovery_page.h"
#include "screens/logs/device_logs_page.h"
#include "screens/playlists/playlist_edit_page.h"
#include "screens/playlists/playlist_section.h"
#include "screens/settings/settings_page.h"
#include "sim/demo_fleet.h"
#include "sim/update_info_server.h"
#include "utils/time_scale.h"

#include "live_objects.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QScrollArea>
#include <QSettings>
#include <QTest>
#include <QToolButton>

#include <malloc.h>

#include <cstdio>
#include <functional>

using namespace Qt::StringLiterals;
using namespace quillora;

namespace {

bool g_readTree = false;

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "bench_soak: %s\n", what);
    std::exit(1);
}

template <typename T> T *waitFor(const std::function<T *()> &find, const char *what)
{
    T *found = nullptr;
    if (!QTest::qWaitFor([&] { return (found = find()) != nullptr; }, 15000))
        fail(what);
    return found;
}

void click(QWidget *widget)
{
    for (QWidget *w = widget->parentWidget(); w; w = w->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(w))
            area->ensureWidgetVisible(widget);
    QTest::mouseClick(widget, Qt::LeftButton);
}

/// What a screen reader asks of every element of the window when a screen changes: name, role,
/// state, description and place.
int readTree(QAccessibleInterface *element, int depth = 0)
{
    if (!element || !element->isValid() || depth > 60)
        return 0;
    (void)element->text(QAccessible::Name);
    (void)element->text(QAccessible::Description);
    (void)element->role();
    (void)element->state();
    (void)element->rect();
    int read = 1;
    for (int i = 0; i < element->childCount(); ++i)
        read += readTree(element->child(i), depth + 1);
    return read;
}

/// Lets the screen settle for `ms`, reading its tree first when a screen reader is simulated.
void settle(QWidget &window, int ms)
{
    if (g_readTree)
        readTree(QAccessible::queryAccessibleInterface(&window));
    QTest::qWait(ms);
}

qint64 residentKiB()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

qint64 heapInUseKiB()
{
    return qint64(mallinfo2().uordblks / 1024);
}

class Cycle
{
public:
    Cycle(Navigator &navigator, MainWindow &window)
        : m_navigator(navigator)
        , m_window(window)
    {}

    void run()
    {
        DevicePage *device = connect(u"Panora Living Room"_s);
        visitAlbums(device);
        visit<SettingsPage>(device, ActionsPanel::Action::Settings, "the settings screen");
        visit<DeviceLogsPage>(device, ActionsPanel::Action::Logs, "the logs screen");
        editEvening(device);
        click(device->actionsPanel()->button(ActionsPanel::Action::Unlink));
        waitFor<EinkDiscoveryPage>(
            [&] { return qobject_cast<EinkDiscoveryPage *>(m_navigator.currentPage()); },
            "unlinking did not return to the discovery screen");
        settle(m_window, 300);
    }

private:
    DevicePage *connect(const QString &name)
    {
        auto *discovery = waitFor<EinkDiscoveryPage>(
            [&] { return qobject_cast<EinkDiscoveryPage *>(m_navigator.currentPage()); },
            "no discovery screen");
        QWidget *row = waitFor<QWidget>(
            [&]() -> QWidget * {
                for (QWidget *candidate : discovery->visibleRows())
                    if (auto *label = candidate->findChild<QLabel *>(u"deviceName"_s);
                        label && label->text() == name)
                        return candidate;
                return nullptr;
            },
            "the frame's row did not show");
        click(row);
        auto *device = waitFor<DevicePage>(
            [&]() -> DevicePage * {
                auto *page = qobject_cast<DevicePage *>(m_navigator.currentPage());
                return page && page->isKeepAliveRunning() ? page : nullptr;
            },
            "the device screen did not bring the frame up");
        settle(m_window, 300);
        return device;
    }

    void visitAlbums(DevicePage *device)
    {
        GallerySection *albums = device->albumsSlot();
        waitFor<QLabel>(
            [&]() -> QLabel * {
                return albums->tabs().size() >= 3 ? albums->tabs().at(2) : nullptr;
            },
            "the album tabs did not load");
        for (int i = 0; i < 3; ++i) {
            QLabel *tab = albums->tabs().value(i);
            if (!tab)
                fail("an album tab went away");
            click(tab);
            (void)QTest::qWaitFor([&] { return albums->grid() && albums->grid()->isVisible(); },
                                  5000);
            settle(m_window, 400);
        }
    }

    template <typename Page>
    void visit(DevicePage *device, ActionsPanel::Action action, const char *what)
    {
        click(device->actionsPanel()->button(action));
        waitFor<Page>([&] { return qobject_cast<Page *>(m_navigator.currentPage()); }, what);
        settle(m_window, 500);
        back(device);
    }

    void editEvening(DevicePage *device)
    {
        PlaylistSection *playlists = device->playlistsSlot();
        QWidget *evening = waitFor<QWidget>(
            [&]() -> QWidget * {
                for (QWidget *row : playlists->rows())
                    if (static_cast<QAbstractButton *>(row)->text() == u"Evening"_s)
                        return row;
                return nullptr;
            },
            "the Evening playlist did not show");
        click(evening);
        auto *editor = waitFor<PlaylistEditPage>(
            [&] { return qobject_cast<PlaylistEditPage *>(m_navigator.currentPage()); },
            "the playlist editor did not open");
        waitFor<QWidget>(
            [&]() -> QWidget * { return editor->saveButton()->isEnabled() ? editor : nullptr; },
            "the playlist did not load");
        settle(m_window, 800);
        back(device);
    }

    void back(DevicePage *device)
    {
        m_navigator.maybePop();
        waitFor<DevicePage>(
            [&]() -> DevicePage * {
                return m_navigator.currentPage() == device ? device : nullptr;
            },
            "going back did not return to the device screen");
        settle(m_window, 200);
    }

    Navigator &m_navigator;
    MainWindow &m_window;
};

} // namespace

int main(int argc, char **argv)
{
    test::LiveObjects::install();
    const QStringList arguments = [&] {
        QStringList list;
        for (int i = 1; i < argc; ++i)
            list.append(QString::fromLocal8Bit(argv[i]));
        return list;
    }();
    g_readTree = arguments.contains(u"--accessibility"_s);
    if (g_readTree)
        qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    else if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int cycles = 110;
    for (const QString &argument : arguments)
        if (bool number = false; argument.toInt(&number) > 0 && number)
            cycles = argument.toInt();

    QApplication application(argc, argv);
    QApplication::setOrganizationName(u"QuilloraBench"_s);
    QApplication::setApplicationName(u"bench_soak"_s);
    QSettings().clear();
    QSettings().setValue(u"log_prompt_dismissed"_s, true);
    // The bring-up's waits (wake, settle, greetings) at a fifth, so a cycle takes seconds.
    TimeScale::setForTesting(0.2);

    ProviderRegistry registry;
    std::unique_ptr<sim::DemoFleet> fleet;
    sim::DemoFleet::provideBluetooth(registry, fleet);
    sim::UpdateInfoServer updates;
    if (!updates.start())
        fail("the update-information service cannot listen");
    AppEnvironment environment = AppEnvironment::fromPlatform();
    sim::DemoFleet::publishUpdates(updates, environment.version);
    environment.updateServiceHost = updates.baseUrl();
    environment.openUrl = [](const QUrl &) { return true; };
    {
        QuilloraApp root(registry, std::move(environment));
        root.window().resize(1100, 780);
        root.start();
        if (!QTest::qWaitForWindowExposed(&root.window()))
            fail("the window did not show");

        std::printf("soak: %d cycles, %s, accessibility %s\n", cycles,
                    qPrintable(QGuiApplication::platformName()),
                    g_readTree ? (QAccessible::isActive() ? "bridge on, tree read each screen"
                                                          : "tree read each screen (no bridge)")
                               : "off");
        std::printf("%6s %10s %10s %10s %8s\n", "cycle", "rss KiB", "heap KiB", "objects",
                    "s/cycle");
        std::printf("%6d %10lld %10lld %10lld %8s\n", 0, residentKiB(), heapInUseKiB(),
                    qlonglong(test::LiveObjects::count()), "-");
        std::fflush(stdout);

        Cycle cycle(root.navigator(), root.window());
        QMap<QByteArray, int> atTen;
        qint64 residentAtTen = 0;
        QElapsedTimer clock;
        clock.start();
        for (int i = 1; i <= cycles; ++i) {
            cycle.run();
            if (i % 10 == 0 || i == cycles) {
                const double perCycle =
                    double(clock.restart()) / 1000.0 / double(i % 10 == 0 ? 10 : i % 10);
                std::printf("%6d %10lld %10lld %10lld %8.1f\n", i, residentKiB(), heapInUseKiB(),
                            qlonglong(test::LiveObjects::count()), perCycle);
                std::fflush(stdout);
            }
            if (i == 10) {
                atTen = test::LiveObjects::byClass();
                residentAtTen = residentKiB();
            }
        }
        if (arguments.contains(u"--quick-exit"_s)) {
            std::fflush(stdout);
            std::_Exit(0);
        }
        if (cycles >= 20) {
            std::printf("after cycle 10: resident memory %+lld KiB; classes with more live "
                        "objects:\n",
                        residentKiB() - residentAtTen);
            const QMap<QByteArray, int> atEnd = test::LiveObjects::byClass();
            bool any = false;
            for (auto it = atEnd.cbegin(); it != atEnd.cend(); ++it)
                if (const int grown = it.value() - atTen.value(it.key()); grown > 0) {
                    std::printf("  %-48s %+d\n", it.key().constData(), grown);
                    any = true;
                }
            if (!any)
                std::printf("  none\n");
        }
    }
    QSettings().clear();
    return 0;
}
