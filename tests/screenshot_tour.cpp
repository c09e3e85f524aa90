// Walks the demo through its screens and saves a picture of each, for the documentation.
// Usage: screenshot_tour OUTPUT_DIR   (run it under xvfb-run, or with QT_QPA_PLATFORM=offscreen)

#include "app/main_window.h"
#include "app/navigator.h"
#include "app/quillora_app.h"
#include "pages/device_page.h"
#include "pages/eink_discovery_page.h"
#include "providers/bluetooth_provider.h"
#include "providers/provider_registry.h"
#include "providers/theme_provider.h"
#include "sim/demo_fleet.h"
#include "sim/simulated_ble_central.h"
#include "utils/async.h"
#include "utils/time_scale.h"

#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace quillora;

namespace {

QString g_outputDir;

void save(QWidget &window, const QString &name)
{
    QTest::qWait(400); // animations and loads settle
    const QString path = QDir(g_outputDir).filePath(name + u".png"_s);
    if (!window.grab().save(path))
        qFatal("cannot write %s", qPrintable(path));
    qInfo("%s", qPrintable(path));
}

void setTheme(ProviderRegistry &registry, AppThemeMode mode)
{
    startDetached(registry.get<ThemeProvider>().setThemeMode(mode), u"theme"_s);
    QTest::qWait(100);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(u"QuilloraScreenshots"_s);
    QApplication::setApplicationName(u"screenshot_tour"_s);
    if (argc < 2)
        qFatal("usage: screenshot_tour OUTPUT_DIR");
    g_outputDir = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(g_outputDir);
    QSettings().clear();
    QSettings().setValue(u"log_prompt_dismissed"_s, true);
    TimeScale::setForTesting(0.3);

    ProviderRegistry registry;
    std::unique_ptr<sim::DemoFleet> fleet;
    registry.registerFactory<BluetoothProvider>([&fleet](ProviderRegistry &context) {
        auto air = std::make_unique<sim::SimulatedBleCentral>();
        fleet = std::make_unique<sim::DemoFleet>(*air);
        return std::make_unique<BluetoothProvider>(context, std::move(air));
    });
    QuilloraApp root(registry);
    root.window().resize(1200, 820);
    root.start();
    if (!QTest::qWaitForWindowExposed(&root.window()))
        qFatal("the window did not show");
    MainWindow &window = root.window();
    BluetoothProvider &bluetooth = registry.get<BluetoothProvider>();

    QTest::qWait(1500);
    setTheme(registry, AppThemeMode::Light);
    save(window, u"discovery-scanning-light"_s);
    setTheme(registry, AppThemeMode::Dark);
    save(window, u"discovery-scanning-dark"_s);
    while (bluetooth.isScanning())
        QTest::qWait(100);
    save(window, u"discovery-idle-dark"_s);
    setTheme(registry, AppThemeMode::Light);
    save(window, u"discovery-idle-light"_s);

    // Connect to the frame on WiFi.
    auto *discovery = qobject_cast<EinkDiscoveryPage *>(root.navigator().currentPage());
    QTest::mouseClick(discovery->visibleRows().at(0), Qt::LeftButton);
    for (int i = 0; i < 100 && !qobject_cast<DevicePage *>(root.navigator().currentPage()); ++i)
        QTest::qWait(100);
    QTest::qWait(2500);
    save(window, u"device-wide"_s);
    window.resize(720, 900);
    save(window, u"device-narrow"_s);
    setTheme(registry, AppThemeMode::Dark);
    save(window, u"device-narrow-dark"_s);
    window.resize(1200, 820);
    save(window, u"device-wide-dark"_s);
    QSettings().clear();
    return 0;
}
