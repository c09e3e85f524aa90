// A window kept open for days: screens opened and closed again and again leave nothing behind.

#include "screens/logs/device_logs_page.h"
#include "screens/playlists/playlists_page.h"
#include "screens/settings/settings_page.h"
#include "session/device_logs_session.h"
#include "session/playlists_page_session.h"
#include "session/settings_session.h"

#include "device_screen.h"
#include "live_objects.h"
#include "screen_rig.h"

#include <QAbstractButton>
#include <QApplication>
#include <QSet>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace quillora;
using Setting = SettingsSession::Setting;

namespace {

enum class Screen { Settings, Logs, Playlists };

/// Opens `screen`, waits until it has shown what the frame answered, and goes back; the keys of
/// the icons its buttons showed.
QSet<qint64> visit(test::ScreenRig &scene, Screen screen)
{
    QSet<qint64> icons;
    QWidget *page = nullptr;
    switch (screen) {
    case Screen::Settings: {
        auto *settings = scene.open<SettingsPage>(routes::settings);
        if (settings && QTest::qWaitFor([&] {
                return !settings->session().optionText(Setting::AutoSleep).isEmpty();
            }))
            page = settings;
        break;
    }
    case Screen::Logs: {
        auto *logs = scene.open<DeviceLogsPage>(routes::deviceLogs);
        if (logs && QTest::qWaitFor([&] {
                return !logs->session().isLoadingConfig() && !logs->session().isLoadingList();
            }))
            page = logs;
        break;
    }
    case Screen::Playlists: {
        auto *playlists = scene.open<PlaylistsPage>(routes::playlists);
        if (playlists && QTest::qWaitFor([&] { return !playlists->session().isLoading(); }))
            page = playlists;
        break;
    }
    }
    if (!page)
        return icons;
    for (QAbstractButton *button : page->findChildren<QAbstractButton *>())
        if (!button->icon().isNull())
            icons.insert(button->icon().cacheKey());
    const QPointer<QWidget> closing(page);
    scene.rig.navigator().pop();
    if (!QTest::qWaitFor([&] { return closing.isNull(); }))
        icons.clear();
    return icons;
}

/// The classes with more live objects in `after` than in `before`, for the failure message.
QByteArray grownClasses(const QMap<QByteArray, int> &before, const QMap<QByteArray, int> &after)
{
    QByteArray grown;
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        if (const int more = it.value() - before.value(it.key()); more > 0)
            grown += it.key() + " +" + QByteArray::number(more) + ' ';
    return grown;
}

} // namespace

class TestLongSession : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { test::initDeviceScreenTests(u"tst_long_session"_s); }
    void init() { test::resetSettings(); }
    void screensLeaveNothingBehind_data();
    void screensLeaveNothingBehind();
    void messageHistoryKeepsTheLatest();
};

void TestLongSession::screensLeaveNothingBehind_data()
{
    QTest::addColumn<Screen>("screen");
    QTest::newRow("settings") << Screen::Settings;
    QTest::newRow("logs") << Screen::Logs;
    QTest::newRow("playlists") << Screen::Playlists;
}

void TestLongSession::screensLeaveNothingBehind()
{
    QFETCH(Screen, screen);
    test::ScreenRig scene;
    QVERIFY(scene.showBase());
    // The first visit makes what lives as long as the application (the link to the frame, the
    // caches); later ones must leave the count where it was.
    const QSet<qint64> firstIcons = visit(scene, screen);
    QVERIFY(!firstIcons.isEmpty());
    const qsizetype start = test::LiveObjects::count();
    const QMap<QByteArray, int> startClasses = test::LiveObjects::byClass();
    for (int round = 0; round < 3; ++round) {
        // The same icons every time: an icon made anew for each visit leaves its pictures in
        // the pixmap cache, which then grows with every screen opened.
        QCOMPARE(visit(scene, screen), firstIcons);
    }
    const bool back = QTest::qWaitFor([&] { return test::LiveObjects::count() == start; });
    QVERIFY2(back, grownClasses(startClasses, test::LiveObjects::byClass()).constData());
}

void TestLongSession::messageHistoryKeepsTheLatest()
{
    test::AppRig rig;
    const qsizetype limit = MessageBar::historyLimit;
    for (int i = 0; i < limit + 50; ++i)
        rig.messageBar().showMessage(u"Saved "_s + QString::number(i));
    const QStringList &history = rig.messageBar().history();
    QCOMPARE(history.size(), limit);
    QCOMPARE(history.first(), u"Saved 50"_s);
    QCOMPARE(history.last(), u"Saved "_s + QString::number(limit + 49));
}

int main(int argc, char *argv[])
{
    test::LiveObjects::install();
    QApplication application(argc, argv);
    TestLongSession test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_long_session.moc"
