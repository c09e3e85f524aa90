/*
 * Drives the device page's action panel against a simulated frame and a simulated update service,
 * checking both what the page shows and what the frame received. Each test builds its own rig,
 * sets the frame's state and the service's answers, and only then opens the page, because the page
 * starts asking as it opens. Results that arrive through the event loop are awaited with retries,
 * while things that must not happen get a fixed pause before they are checked. Faults are set on
 * the frame in the middle of a test to compare a success with the failure that follows.
 */
#include "kit/markdown_view.h"
#include "screens/device/device_card.h"
#include "screens/device/update_dialog.h"
#include "screens/device/wifi_dialogs.h"
#include "services/update_service.h"
#include "theme/icons.h"
#include "utils/time_scale.h"

#include "device_screen.h"

#include <QApplication>
#include <QSet>
#include <QSettings>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;
using namespace quillora;
using Action = ActionsPanel::Action;

namespace {

constexpr quint64 frameMac = 0xA4C1385E2F01;

// An empty version stands for a frame that reports none; the default is older than the 1.3.0 that
// firmwareBadge publishes.
sim::FrameIdentity identity(const QString &version = u"1.2.3"_s)
{
    sim::FrameIdentity id;
    id.name = u"Hall"_s;
    id.version = version;
    return id;
}

// Finds the label by its object name, so renaming it in the panel breaks the version tests.
QString versionText(DevicePage *page)
{
    return page->actionsPanel()->findChild<QLabel *>(u"versionText"_s)->text();
}

// Builds the body of the desktop update answer. The keys are written even for empty arguments, so
// an empty text here means "present but empty", not "absent".
QByteArray desktopAnswer(const QString &version, const QString &info, const QString &notes,
                         const QString &jumpUrl)
{
    return json::OrderedObject()
        .insert(u"success", true)
        .insert(u"latest", json::OrderedObject()
                               .insert(u"version", version)
                               .insert(u"update_info", info)
                               .insert(u"extra_logs", notes)
                               .insert(u"jump_url", jumpUrl))
        .toJson();
}

} // namespace

// Nothing but the settings outlives a rig, and init resets those before each test and each data
// row. That matters for supportWebsite, which stores a host that the next row must not see.
class TestDeviceActions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void enablingOffWifi();
    void gridRows_data();
    void gridRows();
    void keyboardWalksThePanel();
    void versionLine_data();
    void versionLine();
    void updatePill_data();
    void updatePill();
    void updateDialogAndDownload_data();
    void updateDialogAndDownload();
    void firmwareBadge_data();
    void firmwareBadge();
    void clearScreen();
    void clearShowsAtOnceAndRollsBack();
    void wakeFailure();
    void supportWebsite_data();
    void supportWebsite();
    void actionsOpenTheirRoutes();
};

void TestDeviceActions::initTestCase()
{
    test::initDeviceScreenTests(u"tst_device_actions"_s);
}

void TestDeviceActions::init()
{
    test::resetSettings();
}

void TestDeviceActions::enablingOffWifi()
{
    test::AppRig rig(QSize(700, 900)); // narrow: "Silence" is there too
    auto *frame = rig.addWholeFrame(frameMac, identity());
    rig.start();
    DevicePage *page = test::openDevice(rig);
    QVERIFY(page);
    // The frame has no network: the list opens by itself; close it to reach the panel, once the
    // greetings of the bringing-up are over (each one without a network would open it again).
    QTRY_VERIFY(test::topDialog<WifiNetworkListDialog>(page));
    QTRY_VERIFY_WITH_TIMEOUT(page->isKeepAliveRunning(), 5000);
    QTest::qWait(100); // the answer to the last greeting request
    QVERIFY(test::clickDialogButton(test::topDialog(page), u"cancel"_s));
    QTRY_VERIFY(!test::topDialog(page));

    ActionsPanel *panel = page->actionsPanel();
    // The send button sits outside the grid, so the table below does not cover it and it is
    // checked separately.
    QVERIFY(!panel->sendImageButton()->isEnabled());
    // Clear, Update, Logs and Silence need the network. The other five must work without it, as
    // WiFi and Unlink are the ways out of this very state.
    const QList<std::pair<Action, bool>> rules{
        {Action::Wifi, true},     {Action::Wake, true},     {Action::Clear, false},
        {Action::Update, false},  {Action::Settings, true}, {Action::Logs, false},
        {Action::Silence, false}, {Action::Support, true},  {Action::Unlink, true}};
    for (const auto &[action, enabled] : rules) {
        ActionButton *button = panel->button(action);
        QVERIFY(button);
        QVERIFY2(button->isEnabled() == enabled, qPrintable(button->label()));
        // The drawn opacity is checked next to the enabled flag, so a button that is off but still
        // looks usable fails.
        QCOMPARE(button->drawnOpacity(), enabled ? 1.0 : 0.4);
        // A disabled action says why.
        QCOMPARE(button->toolTip(), enabled ? QString() : u"Available once the frame is on WiFi"_s);
    }
    QCOMPARE(panel->sendImageButton()->toolTip(), u"Available once the frame is on WiFi"_s);

    // A disabled action does not react.
    QTest::mouseClick(panel->button(Action::Clear), Qt::LeftButton);
    QTest::mouseClick(panel->button(Action::Silence), Qt::LeftButton);
    // The absence of a request cannot be waited for, so a wrong one gets 100 ms to reach the
    // frame.
    QTest::qWait(100);
    QCOMPARE(test::requestCount(frame->rest(), u"/clearScreen"_s), 0);
    QVERIFY(!test::topDialog(page));

    // The ones that need no network work.
    const int pulses = frame->ble().wakePulses();
    QTest::mouseClick(panel->button(Action::Wake), Qt::LeftButton);
    QTRY_COMPARE(rig.messageBar().currentText(), u"Device wakeup sent"_s);
    QCOMPARE(frame->ble().wakePulses(), pulses + 1);
    QTest::mouseClick(panel->button(Action::Wifi), Qt::LeftButton);
    QTRY_VERIFY(test::topDialog<WifiNetworkListDialog>(page));
    QVERIFY(!page->isWifiDialogShown()); // only the automatic opening sets it
    QVERIFY(test::clickDialogButton(test::topDialog(page), u"cancel"_s));

    // On the network every action is enabled.
    frame->joinWifi(u"Home"_s);
    // Joining comes first, so that this greeting already reports the network; one sent before it
    // would leave the actions disabled.
    frame->ble().sendGreeting();
    QTRY_VERIFY(panel->sendImageButton()->isEnabled());
    for (ActionButton *button : panel->gridButtons())
        QVERIFY2(button->isEnabled(), qPrintable(button->label()));
}

void TestDeviceActions::gridRows_data()
{
    // The widths lie on both sides of the change of layout. Nine actions at four to a row make 4 +
    // 4 + 1, so three rows in either form.
    QTest::addColumn<int>("windowWidth");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<int>("rows");
    // Both forms offer quiet hours: in the wide one they would otherwise be out of reach.
    const QStringList all{u"WiFi"_s, u"Wake"_s,    u"Clear"_s,   u"Update"_s, u"Settings"_s,
                          u"Logs"_s, u"Silence"_s, u"Support"_s, u"Unlink"_s};
    QTest::newRow("wide") << 1000 << all << 3;
    QTest::newRow("narrow") << 700 << all << 3;
}

void TestDeviceActions::gridRows()
{
    QFETCH(int, windowWidth);
    QFETCH(QStringList, labels);
    QFETCH(int, rows);
    test::AppRig rig(QSize(windowWidth, 900));
    auto *frame = rig.addWholeFrame(frameMac, identity());
    frame->joinWifi(u"Home"_s);
    DevicePage *page = test::openConnectedDevice(rig);
    QVERIFY(page);
    ActionsPanel *panel = page->actionsPanel();
    QTRY_VERIFY(panel->isVisible());

    QStringList shown;
    // Rows are counted as distinct top edges: buttons in one row share a y and leave a single
    // entry in the set.
    QSet<int> tops;
    QList<ActionButton *> buttons = panel->gridButtons();
    for (ActionButton *button : buttons) {
        shown.append(button->label());
        tops.insert(button->y());
        QCOMPARE(button->width(), button->height()); // square cells
        QVERIFY(button->width() > 40);
    }
    QCOMPARE(shown, labels);
    QCOMPARE(tops.size(), rows);
    // Four to a row, 8 pixels apart; the last row holds "Unlink" alone.
    QCOMPARE(buttons.at(1)->x() - buttons.at(0)->geometry().right() - 1, 8);
    // In Qt bottom() is top + height - 1, hence the extra 1. With a top of 0 and a height of 88,
    // bottom() is 87, and a next row at 96 gives 96 - 87 - 1 = 8.
    QCOMPARE(buttons.at(4)->y() - buttons.at(0)->geometry().bottom() - 1, 8);
    // Index 3 still shares the first row while index 4 starts the second, which fixes the number
    // of columns at four.
    QCOMPARE(buttons.at(3)->y(), buttons.at(0)->y());
    QVERIFY(buttons.last()->y() > buttons.at(buttons.size() - 2)->y() || rows == 2);
    QVERIFY(panel->button(Action::Unlink)->isDanger());
    // The whole grid is visible: nothing is cut off by the panel.
    QVERIFY(buttons.last()->geometry().bottom() < buttons.last()->parentWidget()->height());
    // The wide layout gives the panel a fixed column of 400 pixels; in the narrow one it takes
    // more than that.
    if (page->isWideLayout())
        QCOMPARE(panel->width(), 400);
    else
        QVERIFY(panel->width() > 400);
}

void TestDeviceActions::keyboardWalksThePanel()
{
    // A short window: the left column scrolls to whichever action has the focus.
    test::AppRig rig(QSize(1000, 500));
    rig.addWholeFrame(frameMac, identity())->joinWifi(u"Home"_s);
    DevicePage *page = test::openConnectedDevice(rig);
    QVERIFY(page);
    // Without an active window there is no focus widget, and the key presses below would have no
    // target.
    QVERIFY(QTest::qWaitForWindowActive(&rig.app->window()));
    ActionsPanel *panel = page->actionsPanel();
    QTRY_VERIFY(panel->sendImageButton()->isEnabled());
    // The focus is read again at each press, so a key goes to wherever the previous one moved it.
    const auto press = [](Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); };

    panel->sendImageButton()->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), panel->button(Action::Wifi));
    press(Qt::Key_Right);
    QCOMPARE(QApplication::focusWidget(), panel->button(Action::Wake));
    press(Qt::Key_Down);
    QCOMPARE(QApplication::focusWidget(), panel->button(Action::Logs));
    // Left goes from "Logs" to "Settings", the first cell of the second row. Down from there
    // reaches "Unlink", which stands alone in the first column of the third.
    press(Qt::Key_Left);
    press(Qt::Key_Down);
    ActionButton *unlink = panel->button(Action::Unlink);
    QCOMPARE(QApplication::focusWidget(), unlink);
    // Holds once no part of the button is clipped, that is, when the column has scrolled it fully
    // into view.
    QTRY_COMPARE(unlink->visibleRegion().boundingRect().size(), unlink->size());
    // The way back up runs through "Settings" to "WiFi", so two presses cross both rows.
    press(Qt::Key_Up);
    press(Qt::Key_Up);
    QCOMPARE(QApplication::focusWidget(), panel->button(Action::Wifi));
    press(Qt::Key_Right);
    // Enter presses the focused action.
    press(Qt::Key_Return);
    QTRY_COMPARE(rig.messageBar().currentText(), u"Device wakeup sent"_s);
}

void TestDeviceActions::versionLine_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("build");
    QTest::addColumn<QString>("line");
    // The build number is padded to at least three digits: 7 becomes 007, while 1234 keeps its
    // four.
    QTest::newRow("build 7") << u"1.2.9"_s << u"7"_s << u"version 1.2.9 build007"_s;
    QTest::newRow("build 1234") << u"1.2.9"_s << u"1234"_s << u"version 1.2.9 build1234"_s;
    QTest::newRow("no version") << QString() << u"7"_s << u"Loading..."_s;
}

void TestDeviceActions::versionLine()
{
    QFETCH(QString, version);
    QFETCH(QString, build);
    QFETCH(QString, line);
    // The version has to be in place before the page is opened, since it decides whether updates
    // are asked for at all.
    test::AppRig rig({1000, 760}, [&](AppEnvironment &environment) {
        environment.version = version;
        environment.buildNumber = build;
    });
    rig.addWholeFrame(frameMac, identity())->joinWifi(u"Home"_s);
    rig.start();
    DevicePage *page = test::openDevice(rig);
    QVERIFY(page);
    QTRY_COMPARE(versionText(page), line);
    if (version.isEmpty()) {
        QTest::qWait(200);
        QVERIFY(rig.updates.requests().isEmpty()); // nothing to compare with: no check
    }
}

void TestDeviceActions::updatePill_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("pill");
    // Compared as text, "1.2.10" would sort before "1.2.9" because 1 comes before 9. The parts
    // must be compared as numbers, where 10 is more than 9.
    QTest::newRow("1.2.10 over 1.2.9") << 200 << desktopAnswer(u"1.2.10"_s, {}, {}, {}) << true;
    QTest::newRow("equal") << 200 << desktopAnswer(u"1.2.9"_s, {}, {}, {}) << false;
    QTest::newRow("older") << 200 << desktopAnswer(u"1.2.8"_s, {}, {}, {}) << false;
    // An answer that arrives but reports no success, and one with an error status, both count as
    // "no update" and leave the panel as it was.
    QTest::newRow("not successful") << 200 << QByteArray(R"({"success":false})") << false;
    QTest::newRow("service fails") << 500 << QByteArray("{}") << false;
}

void TestDeviceActions::updatePill()
{
    QFETCH(int, status);
    QFETCH(QByteArray, answer);
    QFETCH(bool, pill);
    test::AppRig rig; // installed 1.2.9
    // The answer is set before the page opens, because opening it sends the request.
    rig.updates.setAnswer(sim::UpdateInfoServer::Kind::Desktop, status, answer);
    rig.addWholeFrame(frameMac, identity())->joinWifi(u"Home"_s);
    rig.start();
    DevicePage *page = test::openDevice(rig);
    QVERIFY(page);
    QTRY_COMPARE(rig.updates.requests().size(), 2); // desktop and firmware, once each
    auto *pillButton = page->actionsPanel()->findChild<QPushButton *>(u"updatePill"_s);
    auto *download = page->actionsPanel()->findChild<QToolButton *>(u"updateDownload"_s);
    if (pill) {
        QTRY_VERIFY(pillButton->isVisible());
        QVERIFY(download->isVisible());
        QCOMPARE(pillButton->text(), u"Update"_s);
        QCOMPARE(pillButton->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(download->cursor().shape(), Qt::PointingHandCursor);
    } else {
        // Two requests received does not mean two answers handled, so a wrong pill gets 200 ms to
        // appear.
        QTest::qWait(200);
        QVERIFY(!pillButton->isVisible());
        QVERIFY(!download->isVisible());
        QVERIFY(!page->hasAppUpdate());
    }
}

void TestDeviceActions::updateDialogAndDownload_data()
{
    QTest::addColumn<QString>("info");
    QTest::addColumn<QString>("notes");
    QTest::addColumn<QString>("jumpUrl");
    QTest::addColumn<QString>("opened");
    const QString defaultPage = UpdateService::desktopDownloadPage();
    QTest::newRow("text and notes, own page")
        << u"Faster uploads."_s << u"- one\n- **two**"_s << u"https://example.org/get"_s
        << u"https://example.org/get"_s;
    QTest::newRow("nothing to say, default page")
        << QString() << QString() << QString() << defaultPage;
    // An empty last column means that no address may reach the browser. The update is offered all
    // the same, and the refusal comes when the download is asked for.
    QTest::newRow("a page that is not a web address is not opened")
        << u"Faster uploads."_s << QString() << u"file:///etc/passwd"_s << QString();
    QTest::newRow("nor a script") << QString() << u"notes"_s << u"javascript:alert(1)"_s
                                  << QString();
}

void TestDeviceActions::updateDialogAndDownload()
{
    QFETCH(QString, info);
    QFETCH(QString, notes);
    QFETCH(QString, jumpUrl);
    QFETCH(QString, opened);
    test::AppRig rig;
    rig.updates.setAnswer(sim::UpdateInfoServer::Kind::Desktop, 200,
                          desktopAnswer(u"1.2.10"_s, info, notes, jumpUrl));
    rig.addWholeFrame(frameMac, identity())->joinWifi(u"Home"_s);
    rig.start();
    DevicePage *page = test::openDevice(rig);
    QVERIFY(page);
    auto *pill = page->actionsPanel()->findChild<QPushButton *>(u"updatePill"_s);
    QTRY_VERIFY(pill->isVisible());

    QTest::mouseClick(pill, Qt::LeftButton);
    QTRY_VERIFY(test::topDialog<UpdateDialog>(page));
    auto *dialog = test::topDialog<UpdateDialog>(page);
    QCOMPARE(dialog->title(), u"v1.2.10 Available"_s);
    auto *text = dialog->findChild<QLabel *>(u"updateInfoText"_s);
    auto *markdown = dialog->findChild<MarkdownView *>();
    // With neither text nor notes the dialog falls back to a stock sentence and builds no Markdown
    // view.
    if (info.isEmpty() && notes.isEmpty()) {
        QCOMPARE(text->text(), u"A new version is available."_s);
        QVERIFY(!markdown);
    } else {
        // The label may be missing when there is no text; the empty string then stands in for it
        // and equals the empty info.
        QCOMPARE(text ? text->text() : QString(), info);
        QCOMPARE(bool(markdown), !notes.isEmpty());
        // The plain text has lost the dashes and asterisks, which shows that the notes were
        // rendered and not printed as they came.
        if (markdown && notes.contains(u"**two**"))
            QCOMPARE(markdown->toPlainText(), u"one\ntwo"_s);
    }

    // "Later" closes and opens nothing.
    QVERIFY(test::clickDialogButton(dialog, u"later"_s));
    QTRY_VERIFY(!test::topDialog(page));
    QVERIFY(rig.openedUrls.isEmpty());

    // "Download" closes and opens the page.
    QTest::mouseClick(pill, Qt::LeftButton);
    // The first dialog is closed, so the new one is looked up again instead of using the old
    // pointer.
    QTRY_VERIFY(test::topDialog<UpdateDialog>(page));
    QVERIFY(test::clickDialogButton(test::topDialog(page), u"download"_s));
    QTRY_VERIFY(!test::topDialog(page));
    QCOMPARE(rig.openedUrls, opened.isEmpty() ? QList<QUrl>{} : QList<QUrl>{QUrl(opened)});

    // The small button beside the pill opens it at once.
    rig.openedUrls.clear();
    QTest::mouseClick(page->actionsPanel()->findChild<QToolButton *>(u"updateDownload"_s),
                      Qt::LeftButton);
    // The list was emptied before the click, so it must hold exactly this one address, or none for
    // a refused page.
    QCOMPARE(rig.openedUrls, opened.isEmpty() ? QList<QUrl>{} : QList<QUrl>{QUrl(opened)});
    // An address that is no web page is not opened, and the window says so.
    if (opened.isEmpty())
        QCOMPARE(rig.messageBar().currentText(), u"Unable to open the download page"_s);
    else
        QVERIFY(!rig.messageBar().currentText().startsWith(u"Unable"_s));

    // A browser that cannot be opened: the window says so too.
    if (!opened.isEmpty()) {
        // Changed after the successful clicks, so the same valid address now fails for the sole
        // reason that the browser does not open.
        rig.browserOpens = false;
        QTest::mouseClick(page->actionsPanel()->findChild<QToolButton *>(u"updateDownload"_s),
                          Qt::LeftButton);
        QCOMPARE(rig.messageBar().currentText(), u"Unable to open the download page"_s);
        QCOMPARE(rig.messageBar().currentTone(), MessageBar::Tone::Orange);
    }
}

void TestDeviceActions::firmwareBadge_data()
{
    QTest::addColumn<QString>("frameVersion");
    QTest::addColumn<bool>("badge");
    // The service publishes 1.3.0 in all rows: 1.2.3 is older and gets the badge, an equal version
    // does not, and without a version there is nothing to compare.
    QTest::newRow("newer published") << u"1.2.3"_s << true;
    QTest::newRow("same") << u"1.3.0"_s << false;
    QTest::newRow("frame reports no version") << QString() << false;
}

void TestDeviceActions::firmwareBadge()
{
    QFETCH(QString, frameVersion);
    QFETCH(bool, badge);
    test::AppRig rig;
    rig.updates.setLatest(sim::UpdateInfoServer::Kind::Firmware, u"1.3.0"_s);
    rig.addWholeFrame(frameMac, identity(frameVersion))->joinWifi(u"Home"_s);
    rig.start();
    DevicePage *page = test::openDevice(rig);
    QVERIFY(page);
    QTRY_COMPARE(rig.updates.requests().size(), 2);
    // Judging a missing badge makes sense only after the version was asked for and the page has
    // finished bringing the frame up.
    QTRY_VERIFY(page->isKeepAliveRunning());
    ActionButton *update = page->actionsPanel()->button(Action::Update);
    if (badge) {
        QTRY_VERIFY(update->showBadge());
    } else {
        QTest::qWait(300);
        QVERIFY(!update->showBadge());
    }
    QCOMPARE(page->hasFirmwareUpdate(), badge);
}

void TestDeviceActions::clearScreen()
{
    test::AppRig rig;
    auto *frame = rig.addWholeFrame(frameMac, identity());
    frame->joinWifi(u"Home"_s);
    DevicePage *page = test::openConnectedDevice(rig);
    QVERIFY(page);
    ActionButton *clear = page->actionsPanel()->button(Action::Clear);
    // A click on a disabled action is ignored, so the test waits until the page knows about the
    // network.
    QTRY_VERIFY(clear->isEnabled());

    QTest::mouseClick(clear, Qt::LeftButton);
    QTRY_COMPARE(rig.messageBar().currentText(), u"Screen cleared"_s);
    QCOMPARE(test::requestCount(frame->rest(), u"/clearScreen"_s), 1);

    // The fault is set after one success, so the message has to change from "Screen cleared" to
    // the error for the wait to end.
    frame->rest().setFault(u"/clearScreen"_s, {.status = 500});
    QTest::mouseClick(clear, Qt::LeftButton);
    QTRY_COMPARE(rig.messageBar().currentText(),
                 u"Exception: Unable to clear screen. Please try again later."_s);
}

void TestDeviceActions::clearShowsAtOnceAndRollsBack()
{
    test::AppRig rig;
    auto *frame = rig.addWholeFrame(frameMac, identity());
    frame->joinWifi(u"Home"_s);
    frame->rest().addPicture(u"default"_s, u"1797524400000_P.jpg"_s, QByteArray("jpeg"));
    // The picture is on the frame's screen before the page opens, so the card has something to
    // lose when the screen is cleared.
    frame->rest().showPicture(u"default"_s, u"1797524400000_P.jpg"_s);
    DevicePage *page = test::openConnectedDevice(rig);
    QVERIFY(page);
    DeviceCard *card = page->deviceCard();
    QTRY_VERIFY(card->pictureSource().endsWith(u"/gallerys/default/1797524400000_P.jpg"_s));
    ActionButton *clear = page->actionsPanel()->button(Action::Clear);
    QTRY_VERIFY(clear->isEnabled());

    // The keep-alive cannot read the frame any more: only the command itself can tell the card.
    frame->rest().setFault(u"/deviceInfo"_s, {.status = 500});
    sim::Fault slow;
    // No status is set, so the command still succeeds, but late. The card gets 700 ms to go empty,
    // less than half of this delay, so it cannot have waited for the answer.
    slow.delay = std::chrono::milliseconds(1500);
    frame->rest().setFault(u"/clearScreen"_s, slow);
    QTest::mouseClick(clear, Qt::LeftButton);
    // At once, before the frame has answered.
    QTRY_VERIFY_WITH_TIMEOUT(card->pictureSource().isEmpty(), 700);
    // The message still waits for the frame: the picture goes at once, but success is reported
    // only after the answer.
    QVERIFY(rig.messageBar().currentText() != u"Screen cleared"_s);
    QTRY_COMPARE(rig.messageBar().currentText(), u"Screen cleared"_s);
    QVERIFY(card->pictureSource().isEmpty());
    // The device's own record is emptied as well, not just the card that draws it.
    QVERIFY(rig.devices().connectedDevice()->currentImage().isEmpty());

    // Refused: the card shows the picture again, with the frame's message.
    frame->rest().showPicture(u"default"_s, u"1797524400000_P.jpg"_s);
    // Lifting the faults lets the keep-alive read the frame again and bring the picture back to
    // the card. Reading is blocked once more only after that, so the second half starts from the
    // same state as the first.
    frame->rest().clearFaults();
    QTRY_VERIFY(!card->pictureSource().isEmpty());
    frame->rest().setFault(u"/deviceInfo"_s, {.status = 500});
    frame->rest().setFault(u"/clearScreen"_s,
                           {.status = 500, .delay = std::chrono::milliseconds(800)});
    QTest::mouseClick(clear, Qt::LeftButton);
    // 500 ms is shorter than the 800 ms delay, so the card empties before the refusal arrives.
    QTRY_VERIFY_WITH_TIMEOUT(card->pictureSource().isEmpty(), 500);
    QTRY_COMPARE(rig.messageBar().currentText(),
                 u"Exception: Unable to clear screen. Please try again later."_s);
    // No retry here: the picture must be back by the time the message is shown. It cannot have
    // come from the keep-alive, whose reading fails.
    QVERIFY(card->pictureSource().endsWith(u"/gallerys/default/1797524400000_P.jpg"_s));
}

void TestDeviceActions::wakeFailure()
{
    test::AppRig rig;
    auto *frame = rig.addWholeFrame(frameMac, identity());
    frame->joinWifi(u"Home"_s);
    // Taken away before the start, so the automatic wake on opening the page fails as well as the
    // one by hand.
    frame->ble().setHasWakeService(false);
    rig.start();
    DevicePage *page = test::openDevice(rig);
    QVERIFY(page);
    // Bringing the frame up fails at its first step already.
    QTRY_COMPARE(rig.messageBar().currentText(), u"Exception: Wake characteristic not found"_s);
    QTest::mouseClick(page->actionsPanel()->button(Action::Wake), Qt::LeftButton);
    // The prefix tells the failure of the click from that of the bringing-up, so the message
    // already on screen cannot satisfy this wait.
    QTRY_COMPARE(rig.messageBar().currentText(),
                 u"Wake failed: Exception: Wake characteristic not found"_s);
}

void TestDeviceActions::supportWebsite_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("browserOpens");
    QTest::addColumn<QString>("opened");
    QTest::addColumn<QString>("message");
    QTest::newRow("default host") << QString() << true
                                  << u"https://support.quillora.example/hc/en-us?source=DESKTOP"_s
                                  << QString();
    // The stored host ends in a slash and the path begins with one; the expected address has a
    // single slash between them.
    QTest::newRow("host from the settings")
        << u"http://help.example.net/"_s << true
        << u"http://help.example.net/hc/en-us?source=DESKTOP"_s << QString();
    // The address is still recorded because the opening was tried and failed. In the row below it
    // is refused beforehand and the list stays empty.
    QTest::newRow("no browser") << QString() << false
                                << u"https://support.quillora.example/hc/en-us?source=DESKTOP"_s
                                << u"Unable to open support website"_s;
    QTest::newRow("a host that is no web address")
        << u"file:///etc"_s << true << QString() << u"Unable to open support website"_s;
}

void TestDeviceActions::supportWebsite()
{
    QFETCH(QString, host);
    QFETCH(bool, browserOpens);
    QFETCH(QString, opened);
    QFETCH(QString, message);
    // Stored before the rig is built, so the application finds the host when it starts. An empty
    // host leaves the key unset, which tests the default.
    if (!host.isEmpty())
        QSettings().setValue(u"support_site_host"_s, host);
    test::AppRig rig;
    rig.browserOpens = browserOpens;
    rig.addWholeFrame(frameMac, identity())->joinWifi(u"Home"_s);
    rig.start();
    DevicePage *page = test::openDevice(rig);
    QVERIFY(page);
    test::clickInView(page->actionsPanel()->button(Action::Support));
    QCOMPARE(rig.openedUrls, opened.isEmpty() ? QList<QUrl>{} : QList<QUrl>{QUrl(opened)});
    // An empty expected message means that a successful opening says nothing.
    QCOMPARE(rig.messageBar().currentText(), message);
}

void TestDeviceActions::actionsOpenTheirRoutes()
{
    test::AppRig rig;
    int settingsOpened = 0;
    // A bare widget stands in for the settings screen, so the test covers the navigation alone.
    // The counter shows that one click builds the page once.
    rig.navigator().addRoute(u"/settings"_s, [&](const QVariantMap &) -> QWidget * {
        ++settingsOpened;
        return new QWidget;
    });
    auto *frame = rig.addWholeFrame(frameMac, identity());
    frame->joinWifi(u"Home"_s);
    DevicePage *page = test::openConnectedDevice(rig);
    QVERIFY(page);
    ActionsPanel *panel = page->actionsPanel();

    // "Send Image" opens the send screen.
    QTest::mouseClick(panel->sendImageButton(), Qt::LeftButton);
    QTRY_COMPARE(rig.navigator().currentRouteName(), u"/send_image"_s);
    rig.navigator().pop();
    // Waits until the device page is on top again, because the next click needs the panel in
    // front.
    QTRY_COMPARE(rig.navigator().currentRouteName(), u"/device"_s);

    // "Logs" opens the frame's log screen.
    QTest::mouseClick(panel->button(Action::Logs), Qt::LeftButton);
    QTRY_COMPARE(rig.navigator().currentRouteName(), u"/device_logs"_s);
    rig.navigator().pop();
    QTRY_COMPARE(rig.navigator().currentRouteName(), u"/device"_s);

    QTest::mouseClick(panel->button(Action::Settings), Qt::LeftButton);
    QTRY_COMPARE(rig.navigator().currentRouteName(), u"/settings"_s);
    QCOMPARE(settingsOpened, 1);
    rig.navigator().pop();
    QTRY_COMPARE(rig.navigator().currentRouteName(), u"/device"_s);

    // "Unlink" is the leave sequence.
    QTest::mouseClick(panel->button(Action::Unlink), Qt::LeftButton);
    // Leaving replaces the whole stack: the scan page must be the one route left, with no device
    // page beneath it.
    QTRY_COMPARE(rig.navigator().routeNames(), QStringList{u"/scan"_s});
    QVERIFY(frame->rest().isAsleep());
    // The history is searched because a later message may already have taken the place of this
    // one.
    QVERIFY(rig.messageBar().history().contains(u"Device disconnected"_s));
}

QTEST_MAIN(TestDeviceActions)
#include "tst_device_actions.moc"
