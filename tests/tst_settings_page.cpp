// The settings screen driven as a user would: against a simulated frame over loopback.

#include "app/routes.h"
#include "kit/busy_button.h"
#include "kit/common_app_bar.h"
#include "kit/option_picker_dialog.h"
#include "kit/row_button.h"
#include "kit/toggle_switch.h"
#include "models/device_info_text.h"
#include "models/device_settings.h"
#include "providers/bluetooth_provider.h"
#include "screens/discovery/eink_discovery_page.h"
#include "screens/settings/about_dialog.h"
#include "screens/settings/appearance_dialog.h"
#include "screens/settings/settings_dialogs.h"
#include "screens/settings/settings_page.h"
#include "screens/settings/settings_sections.h"
#include "services/http_service.h"
#include "sim/frame_simulator.h"
#include "utils/async.h"

#include "device_screen.h"
#include "screen_rig.h"
#include "task_helpers.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;
using namespace quillora;
using Setting = SettingsSession::Setting;

namespace {

// Drives the settings screen with synthetic mouse and key events and checks the outcome in three
// places: what the widgets show, the app's own device record, and what a simulated frame received
// over HTTP. Table-driven tests first exercise the pure text helpers in device_settings without a
// screen. Most screen tests then build a SettingsScene, optionally preset the frame or give it a
// fault, call open(), act, and wait for a message or request. Order matters: presets and most
// faults come before open(), because the page reads the frame as it opens. Two tests use a full
// AppRig instead, to reach the screen through the device page.
const QString frameUuid = test::ScreenRig::frameUuid;

/// The settings screen on its own in the window, for a frame on WiFi served by a simulator
/// (none with `withDevice` false).
struct SettingsScene : test::ScreenRig
{
    // The defaults give a wide window and a connected frame. With `withDevice` false the
    // simulator's `rest` end must still exist, because savingWithoutAFrame() reads its request log
    // to prove that nothing was sent.
    explicit SettingsScene(QSize window = {1000, 760}, const sim::FrameIdentity &id = {},
                           bool withDevice = true)
        : ScreenRig(window, id, true, withDevice)
    {}

    /// Opens "/settings"; with `loaded`, waits until the frame's values are in the fields.
    SettingsPage *open(bool loaded = true)
    {
        // `page` is stored before the wait, so the other helpers can use it even when open(false)
        // returns while the values are still on their way.
        page = ScreenRig::open<SettingsPage>(routes::settings);
        // The auto-sleep text serves as the sign of loading: the session holds an empty string for
        // it until values arrive. A page that did not open and a wait that timed out both give
        // nullptr, so callers wrap open() in QVERIFY.
        if (!page || (loaded && !QTest::qWaitFor([&] {
                          return !page->session().optionText(Setting::AutoSleep).isEmpty();
                      })))
            return nullptr;
        return page;
    }

    // Goes through `page`, which is null until open() has run; typeName() and save() depend on it
    // in the same way.
    DeviceConfigSection *config() const { return page->configSection(); }
    QString message() { return rig.messageBar().currentText(); }

    /// The "/settings" bodies the frame received.
    QList<QByteArray> settingsBodies() const
    {
        // Bodies keep the order in which the requests were logged, and only the exact path counts,
        // so reads such as "/deviceInfo" are left out.
        QList<QByteArray> bodies;
        for (const auto &request : rest->requests())
            if (request.path == u"/settings")
                bodies.append(request.body);
        return bodies;
    }

    /// Writes settings straight to the frame, as if set elsewhere.
    void preset(const json::OrderedObject &settings)
    {
        // A separate HTTP client bypasses the app, so the app's own record knows nothing of the
        // change until it next reads the frame.
        HttpService http(rest->baseUrl());
        test::await(http.writeSettings(settings));
        // Without this the write above would itself appear in settingsBodies(), and the tests that
        // expect an empty list or one exact body would fail.
        rest->clearRequests();
    }

    // Replaces the whole name by simulated input rather than setText(), which would not emit
    // QLineEdit's textEdited signal.
    void typeName(const QString &text)
    {
        QLineEdit *field = config()->nameField();
        field->setFocus();
        field->selectAll();
        // With everything selected, one Backspace empties the field, so an empty `text` leaves it
        // empty.
        QTest::keyClick(field, Qt::Key_Backspace);
        // One character at 0x80 or above sends the whole text down the input method path.
        // "Kitchen" is typed key by key, while a name starting with U+65E5 is committed in one
        // piece. An empty text counts as ASCII and types nothing.
        const bool ascii =
            std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
        if (ascii) {
            QTest::keyClicks(field, text);
        } else {
            // Characters beyond ASCII arrive as an input method commits them.
            QInputMethodEvent event;
            event.setCommitString(text);
            QApplication::sendEvent(field, &event);
        }
    }

    // Only delivers the click. Saving runs asynchronously, so callers wait with QTRY_ macros for
    // the message, or for a fixed time when they expect no request.
    void save() { QTest::mouseClick(config()->saveButton(), Qt::LeftButton); }

    // Null until open() has stored the page here.
    SettingsPage *page = nullptr;
};

} // namespace

// QTest runs the private slots in declaration order and feeds each function from the slot of the
// same name ending in "_data", once per row. A new test therefore needs its declaration here, and
// a renamed one must keep its data slot in step.
class TestSettingsPage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    // The option tables and the name's limits, without a screen.
    void optionLabels_data();
    void optionLabels();
    void nameErrors_data();
    void nameErrors();
    void nameAgainstTheFramesOwn_data();
    void nameAgainstTheFramesOwn();
    void storageText_data();
    void storageText();

    // The screen.
    void showsTheFramesSettings();
    void nameLimits_data();
    void nameLimits();
    void customValueAndThePicker();
    void pickerClosedWithoutAChoiceChangesNothing();
    void soundSwitchIsSaved();
    void savingBeforeTheInformationHasLoaded();
    void theFramesOwnLongNameIsSentBack();
    void failedInformationReadShowsTheHeldRecord();
    void savingWithoutAFrame();
    void refusedSave();
    void eraseCountdown();
    void eraseSucceedsAndReturnsToDiscovery();
    void eraseMessageStaysOnDiscovery();
    void eraseFails();
    void storageOfAFrameWithoutSize();
    void fileSystemNotReady();
    void copiesTheDeviceInformation();
    void layoutBreakpoint_data();
    void layoutBreakpoint();
    void appearanceFromTheMenu();
    void openedFromTheDeviceScreen();
};

void TestSettingsPage::initTestCase()
{
    test::initDeviceScreenTests(u"tst_settings_page"_s);
}

void TestSettingsPage::init()
{
    // QTest calls init() before each test function and before each data row, so a row cannot build
    // on settings left by the one before it.
    test::resetSettings();
}

void TestSettingsPage::optionLabels_data()
{
    // The enum travels through the table as an int and is cast back to Setting in optionLabels().
    QTest::addColumn<int>("setting");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("label");
    const int idle = int(Setting::AutoSleep);
    const int wake = int(Setting::WakeSensitivity);
    const int sleep = int(Setting::MaxSleepDuration);
    // Auto-sleep values are seconds held as text: 60 is one minute, 600 is ten, and -1 stands for
    // no sleep at all.
    QTest::newRow("never") << idle << u"-1"_s << u"Never"_s;
    QTest::newRow("1 min") << idle << u"60"_s << u"1 min"_s;
    QTest::newRow("10 min") << idle << u"600"_s << u"10 min"_s;
    QTest::newRow("45 s is custom") << idle << u"45"_s << u"Custom"_s;
    // The session's text is empty before the frame's values arrive, so the lookup has to cope with
    // it.
    QTest::newRow("empty is custom") << idle << QString() << u"Custom"_s;
    // The lookup compares text, not numbers: "060" equals 60 as a number, yet it does not match
    // the "60" entry.
    QTest::newRow("leading zero is custom") << idle << u"060"_s << u"Custom"_s;
    // Wake sensitivity is an index rather than a duration. 0 and 4 are labelled choices, and 5
    // lies just past the last.
    QTest::newRow("very low") << wake << u"0"_s << u"Very Low"_s;
    QTest::newRow("very high") << wake << u"4"_s << u"Very High"_s;
    QTest::newRow("5 is custom") << wake << u"5"_s << u"Custom"_s;
    // 12 x 3600 = 43200 seconds, and 7 x 86400 = 604800 seconds in the next row.
    QTest::newRow("12 hours") << sleep << u"43200"_s << u"12 Hours"_s;
    QTest::newRow("7 days") << sleep << u"604800"_s << u"7 Days"_s;
    // 3600 is also what the simulated frame holds unless a test presets it, as the bodies expected
    // in the save tests show, so "Custom" is an ordinary state for this row.
    QTest::newRow("1 hour is custom") << sleep << u"3600"_s << u"Custom"_s;
}

void TestSettingsPage::optionLabels()
{
    QFETCH(int, setting);
    QFETCH(QString, current);
    QFETCH(QString, label);
    QCOMPARE(device_settings::labelForValue(SettingsSession::options(Setting(setting)), current),
             label);
}

void TestSettingsPage::nameErrors_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("error");
    // The limit is 16 bytes of UTF-8, not 16 characters. This row sits exactly on it and the next
    // is one over.
    QTest::newRow("16 ASCII") << u"ABCDEFGHIJKLMNOP"_s << QString();
    QTest::newRow("17 ASCII") << u"ABCDEFGHIJKLMNOPQ"_s << u"Name too long (17/16 bytes)"_s;
    // 6 characters x 3 bytes = 18, over the limit although far fewer than 16 characters are shown.
    QTest::newRow("six three-byte characters")
        << u"\u65e5\u672c\u8a9e\u306e\u540d\u524d"_s << u"Name too long (18/16 bytes)"_s;
    // 5 x 3 = 15 bytes, the longest name of such characters that fits, since a sixth would make
    // 18.
    QTest::newRow("five three-byte characters") << u"\u65e5\u672c\u8a9e\u306e\u540d"_s << QString();
    QTest::newRow("spaces only") << u"    "_s << u"Name cannot be empty"_s;
    QTest::newRow("empty") << QString() << u"Name cannot be empty"_s;
    // 2 + 16 + 2 = 20 bytes as typed, but the spaces are trimmed before the length is measured,
    // which leaves 16.
    QTest::newRow("16 bytes inside spaces") << u"  ABCDEFGHIJKLMNOP  "_s << QString();
}

void TestSettingsPage::nameErrors()
{
    QFETCH(QString, name);
    QFETCH(QString, error);
    // A valid name yields no value, which value_or() turns into an empty string. An empty `error`
    // column therefore means "accepted".
    QCOMPARE(device_settings::nameError(name).value_or(QString()), error);
}

void TestSettingsPage::nameAgainstTheFramesOwn_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("sent");
    const QString longName = u"Panora Living Room"_s; // 18 bytes
    // A name identical to the one the frame holds is exempt from the length limit; otherwise the
    // owner of such a frame could not save any other setting.
    QTest::newRow("the frame's own 18 bytes") << longName << longName << QString() << longName;
    // One added letter ends the exemption, and 19 bytes are measured like any new name.
    QTest::newRow("one more character")
        << u"Panora Living Rooms"_s << longName << u"Name too long (19/16 bytes)"_s << QString();
    // The exemption compares the text as typed, so the added spaces lose it. The length is then
    // taken after trimming, hence 18 and not 20.
    QTest::newRow("the same words inside spaces")
        << u" Panora Living Room "_s << longName << u"Name too long (18/16 bytes)"_s << QString();
    // An unchanged name is not trimmed either: " Den " goes back with both spaces, so saving
    // another setting does not rename the frame.
    QTest::newRow("own name with its spaces goes back as it is")
        << u" Den "_s << u" Den "_s << QString() << u" Den "_s;
    QTest::newRow("a new name is trimmed")
        << u"  Kitchen "_s << longName << QString() << u"Kitchen"_s;
    // The blank check outranks the exemption: typed and held name are equal here, and the name is
    // still refused.
    QTest::newRow("a blank own name is still refused")
        << u"  "_s << u"  "_s << u"Name cannot be empty"_s << QString();
    QTest::newRow("no name held") << QString() << QString() << u"Name cannot be empty"_s
                                  << QString();
}

void TestSettingsPage::nameAgainstTheFramesOwn()
{
    QFETCH(QString, name);
    QFETCH(QString, current);
    QFETCH(QString, error);
    QFETCH(QString, sent);
    QCOMPARE(device_settings::nameError(name, current).value_or(QString()), error);
    // The rows with an error leave `sent` empty, because a refused name is not sent and there is
    // nothing to compare.
    if (!sent.isEmpty())
        QCOMPARE(device_settings::nameToSend(name, current), sent);
}

void TestSettingsPage::storageText_data()
{
    QTest::addColumn<qint64>("total");
    QTest::addColumn<qint64>("free");
    QTest::addColumn<bool>("ready");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("copied");
    // Widened to 64 bits before the shift because the rows multiply it: 4 x 2^30 = 2^32 would
    // overflow a 32-bit int. The text says "GB" but divides by 2^30.
    constexpr qint64 gib = qint64(1) << 30;
    // Used space is total minus free: 4 - 3 = 1, and 1 / 4 gives 25.0%.
    QTest::newRow("a quarter used")
        << 4 * gib << 3 * gib << true << u"1.00 / 4.00 GB (25.0%)"_s << u"1.00 / 4.00 GB"_s;
    // With a total of zero there is no ratio to compute, so the percentage is a plain "0%" without
    // the decimal that other values carry.
    QTest::newRow("no size") << qint64(0) << qint64(0) << true << u"0.00 / 0.00 GB (0%)"_s
                             << u"0.00 / 0.00 GB"_s;
    // The sizes are valid here, which shows that the dash comes from the ready flag and not from
    // missing numbers.
    QTest::newRow("not ready") << 4 * gib << gib << false << u"-"_s << u"-"_s;
}

void TestSettingsPage::storageText()
{
    QFETCH(qint64, total);
    QFETCH(qint64, free);
    QFETCH(bool, ready);
    QFETCH(QString, shown);
    QFETCH(QString, copied);
    DeviceModel::Changes fields;
    fields.totalSize = total;
    fields.freeSize = free;
    fields.isFileSystemReady = ready;
    const DeviceModel device(u"F"_s, frameUuid, fields);
    // The flag adds the percentage: true gives the text for the screen, false the one for the
    // clipboard.
    QCOMPARE(device_settings::storageText(device, true), shown);
    QCOMPARE(device_settings::storageText(device, false), copied);
}

void TestSettingsPage::showsTheFramesSettings()
{
    SettingsScene scene;
    // Written before open() so that the page's first read already returns these values. Each
    // differs from what the simulator holds by default, so a field left unfilled cannot pass by
    // chance.
    scene.preset(json::OrderedObject()
                     .insert(u"name", u"Hallway"_s)
                     .insert(u"max_idle", qint64(300))
                     .insert(u"idx_wake_sens", qint64(4))
                     .insert(u"sleep_duration", qint64(172800))
                     .insert(u"beep_on", false));
    SettingsPage *page = scene.open();
    QVERIFY(page);
    QCOMPARE(page->appBar()->title(), u"Settings"_s);
    QCOMPARE(scene.config()->nameField()->text(), u"Hallway"_s);
    QCOMPARE(scene.config()->nameCounter()->text(), u"7/16"_s);
    QVERIFY(!scene.config()->beepSwitch()->isChecked());
    // 300 seconds / 60 = 5 minutes; below, 172800 / 86400 = 2 days.
    QCOMPARE(scene.config()->optionLabel(Setting::AutoSleep), u"5 min"_s);
    QCOMPARE(scene.config()->optionLabel(Setting::WakeSensitivity), u"Very High"_s);
    QCOMPARE(scene.config()->optionLabel(Setting::MaxSleepDuration), u"2 Days"_s);
    // isHidden() asks whether the label itself was hidden, so the check does not depend on its
    // parents being on screen.
    QVERIFY(scene.config()->nameErrorLabel()->isHidden());
    // The information card shows the refreshed record.
    QTRY_COMPARE(page->infoSection()->value(u"Name"_s), u"Hallway"_s);
    QCOMPARE(page->infoSection()->value(u"Serial Number"_s), u"QP73-0001"_s);
    QCOMPARE(page->infoSection()->value(u"Screen Size"_s), u"800 x 480"_s);
    QCOMPARE(page->infoSection()->value(u"File System"_s), u"Ready"_s);
    QVERIFY(!page->infoSection()->isSdCardNoteShown());
    // Nothing is sent by opening the screen.
    QVERIFY(scene.settingsBodies().isEmpty());
}

void TestSettingsPage::nameLimits_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("counter");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("saved"); // the frame's name afterwards; empty: nothing sent
    // `counter` measures the text as typed, spaces included, while `error` and `saved` go by the
    // trimmed name.
    QTest::newRow("16 ASCII") << u"ABCDEFGHIJKLMNOP"_s << u"16/16"_s << QString()
                              << u"ABCDEFGHIJKLMNOP"_s;
    QTest::newRow("17 ASCII") << u"ABCDEFGHIJKLMNOPQ"_s << u"17/16"_s
                              << u"Name too long (17/16 bytes)"_s << QString();
    QTest::newRow("six three-byte characters")
        << u"\u65e5\u672c\u8a9e\u306e\u540d\u524d"_s << u"18/16"_s
        << u"Name too long (18/16 bytes)"_s << QString();
    // The counter reads 3 and yet the name counts as empty, because nothing is left after
    // trimming.
    QTest::newRow("spaces only") << u"   "_s << u"3/16"_s << u"Name cannot be empty"_s << QString();
    // 2 + 7 + 2 = 11 bytes on the counter, but only the 7 bytes of "Kitchen" reach the frame.
    QTest::newRow("surrounding spaces are trimmed")
        << u"  Kitchen  "_s << u"11/16"_s << QString() << u"Kitchen"_s;
}

void TestSettingsPage::nameLimits()
{
    QFETCH(QString, typed);
    QFETCH(QString, counter);
    QFETCH(QString, error);
    QFETCH(QString, saved);
    SettingsScene scene;
    QVERIFY(scene.open());
    scene.typeName(typed);
    // Checked as it is typed.
    QCOMPARE(scene.config()->nameCounter()->text(), counter);
    // The label must be truly visible, not merely filled, exactly when the row expects an error.
    QCOMPARE(scene.config()->nameErrorLabel()->isVisible(), !error.isEmpty());
    QCOMPARE(scene.config()->nameErrorLabel()->text(), error);

    scene.save();
    if (saved.isEmpty()) {
        // That no request comes cannot be polled for, so the test gives a wrongly sent one time to
        // arrive before looking at the log.
        QTest::qWait(300);
        QVERIFY(scene.settingsBodies().isEmpty());
        QCOMPARE(scene.config()->nameErrorLabel()->text(), error);
        return;
    }
    QTRY_COMPARE(scene.message(), u"Settings saved"_s);
    // The new name must hold at both ends: in the frame, and in the app's record of the connected
    // device.
    QCOMPARE(scene.rest->name(), saved);
    QCOMPARE(scene.rig.devices().connectedDevice()->name(), saved);
    QVERIFY(scene.rest->protocolErrors().isEmpty());
}

void TestSettingsPage::customValueAndThePicker()
{
    SettingsScene scene;
    // Only the idle time is preset; the other fields keep the simulator's values, which reappear
    // in the body expected at the end.
    scene.preset(json::OrderedObject().insert(u"max_idle", qint64(45)));
    QVERIFY(scene.open());
    // The row shows the raw value with its unit where labelForValue() alone would give just
    // "Custom".
    QCOMPARE(scene.config()->optionLabel(Setting::AutoSleep), u"Custom: 45 sec"_s);

    QTest::mouseClick(scene.config()->optionRow(Setting::AutoSleep), Qt::LeftButton);
    QTRY_VERIFY(test::topDialog<OptionPickerDialog>(scene.page));
    // Looked up again after the wait, since the macro only tests that the dialog exists and does
    // not hand it over.
    auto *picker = test::topDialog<OptionPickerDialog>(scene.page);
    QCOMPARE(picker->title(), u"Auto Sleep"_s);
    QCOMPARE(picker->rows().size(), 8);
    // -1 means that no row is marked, so the picker does not pretend that 45 is its nearest
    // choice.
    QCOMPARE(picker->currentRow(), -1); // 45 is none of them
    QCOMPARE(picker->rows().at(3)->title(), u"1 min"_s);
    QTest::mouseClick(picker->rows().at(3), Qt::LeftButton);
    QTRY_VERIFY(!test::topDialog<OptionPickerDialog>(scene.page));
    QCOMPARE(scene.config()->optionLabel(Setting::AutoSleep), u"1 min"_s);
    // Choosing a row changes the session at once; the frame hears of it only on save.
    QCOMPARE(scene.page->session().optionText(Setting::AutoSleep), u"60"_s);
    // Nothing goes to the frame before "Save Settings".
    QTest::qWait(100);
    QVERIFY(scene.settingsBodies().isEmpty());

    // The current choice is marked when the picker opens again; the keyboard starts on it.
    QTest::mouseClick(scene.config()->optionRow(Setting::AutoSleep), Qt::LeftButton);
    QTRY_VERIFY(test::topDialog<OptionPickerDialog>(scene.page));
    // The second opening needs a fresh lookup: the earlier pointer belongs to a dialog that has
    // closed.
    picker = test::topDialog<OptionPickerDialog>(scene.page);
    QCOMPARE(picker->currentRow(), 3);
    QTRY_COMPARE(QApplication::focusWidget(), picker->rows().at(3));
    // Focus is checked again after a pause, so that a later step of the dialog's opening cannot
    // move it away unnoticed.
    QTest::qWait(300); // the dialog has settled where it shows
    QCOMPARE(QApplication::focusWidget(), picker->rows().at(3));
    // Down moves the focus from row 3 to the next row and Space picks it, giving 120 seconds.
    // focusWidget() is asked again for the second key because the first has moved the focus.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QTRY_VERIFY(!test::topDialog<OptionPickerDialog>(scene.page));
    QCOMPARE(scene.page->session().optionText(Setting::AutoSleep), u"120"_s);

    scene.save();
    QTRY_COMPARE(scene.message(), u"Settings saved"_s);
    QCOMPARE(scene.rest->maxIdle(), qint64(120));
    // Only what the screen shows, in the frame's order.
    QCOMPARE(scene.settingsBodies(),
             QList<QByteArray>{"{\"name\":\"Quillora Panora\",\"max_idle\":120,"
                               "\"idx_wake_sens\":2,\"sleep_duration\":3600,\"beep_on\":true}"});
}

void TestSettingsPage::pickerClosedWithoutAChoiceChangesNothing()
{
    SettingsScene scene;
    QVERIFY(scene.open());
    QTest::mouseClick(scene.config()->optionRow(Setting::WakeSensitivity), Qt::LeftButton);
    QTRY_VERIFY(test::topDialog<OptionPickerDialog>(scene.page));
    auto *picker = test::topDialog<OptionPickerDialog>(scene.page);
    // The frame's index 2 is row 2 here, as the choices start at 0.
    QCOMPARE(picker->currentRow(), 2); // "Medium"
    auto *close = picker->findChild<QToolButton *>(u"optionPickerClose"_s);
    QVERIFY(close);
    QCOMPARE(close->accessibleName(), u"Close"_s);
    QTest::mouseClick(close, Qt::LeftButton);
    QTRY_VERIFY(!test::topDialog<OptionPickerDialog>(scene.page));
    // Still the frame's own "2": closing the picker leaves the session as it was.
    QCOMPARE(scene.page->session().optionText(Setting::WakeSensitivity), u"2"_s);
}

void TestSettingsPage::soundSwitchIsSaved()
{
    SettingsScene scene;
    QVERIFY(scene.open());
    QVERIFY(scene.config()->beepSwitch()->isChecked());
    QTest::mouseClick(scene.config()->beepSwitch(), Qt::LeftButton);
    // The switch updates the session directly, before anything is saved.
    QVERIFY(!scene.page->session().beepOn());
    scene.save();
    QTRY_COMPARE(scene.message(), u"Settings saved"_s);
    // Checked at both ends, since the frame could accept the value while the app's record kept the
    // old one.
    QVERIFY(!scene.rest->beepOn());
    QVERIFY(!scene.rig.devices().connectedDevice()->beepOn());
}

void TestSettingsPage::savingBeforeTheInformationHasLoaded()
{
    SettingsScene scene;
    sim::Fault slow;
    // Long enough for the name to be typed and the save clicked while the first read is still
    // unanswered.
    slow.delay = std::chrono::milliseconds(3000);
    scene.rest->setFault(u"/deviceInfo"_s, slow);
    // open() must not wait for the values here, as their absence is the case under test.
    QVERIFY(scene.open(false));
    // The option texts are still empty; a name typed so far is valid.
    scene.typeName(u"Porch"_s);
    scene.save();
    QTRY_COMPARE(scene.message(), u"Unable to save settings. Please try again."_s);
    QCOMPARE(scene.rig.messageBar().currentTone(), MessageBar::Tone::Orange);
    // The save stops inside the app: with option texts still empty there are no values to put in a
    // body, so the frame receives none.
    QVERIFY(scene.settingsBodies().isEmpty());
    // The button has to be usable again, so that the user can retry once the values are there.
    QVERIFY(scene.config()->saveButton()->isEnabled());
}

void TestSettingsPage::theFramesOwnLongNameIsSentBack()
{
    // A frame named elsewhere with more than a new name may have: only the sound is changed.
    sim::FrameIdentity id;
    id.name = u"Panora Living Room"_s;
    SettingsScene scene({1000, 760}, id);
    QVERIFY(scene.open());
    QCOMPARE(scene.config()->nameField()->text(), u"Panora Living Room"_s);
    // 18 of 16 on the counter without an error: the counter reports plain facts, while the error
    // honours the exemption for the held name.
    QCOMPARE(scene.config()->nameCounter()->text(), u"18/16"_s);
    QVERIFY(scene.config()->nameErrorLabel()->isHidden());
    QTest::mouseClick(scene.config()->beepSwitch(), Qt::LeftButton);
    scene.save();
    QTRY_COMPARE(scene.message(), u"Settings saved"_s);
    // Compared byte for byte, so key order and spacing count too. Only the sound differs from what
    // the frame held.
    QCOMPARE(scene.settingsBodies(),
             QList<QByteArray>{"{\"name\":\"Panora Living Room\",\"max_idle\":180,"
                               "\"idx_wake_sens\":2,\"sleep_duration\":3600,\"beep_on\":false}"});
    QVERIFY(!scene.rest->beepOn());

    // Changed, the name is checked again; typed back as it was, it is the frame's own again.
    scene.typeName(u"Panora Living Rooms"_s);
    QCOMPARE(scene.config()->nameErrorLabel()->text(), u"Name too long (19/16 bytes)"_s);
    QVERIFY(scene.config()->nameErrorLabel()->isVisible());
    scene.save();
    QTest::qWait(200);
    // Still the one body from the first save: the 19-byte name was held back.
    QCOMPARE(scene.settingsBodies().size(), 1);
    scene.typeName(u"Panora Living Room"_s);
    QVERIFY(scene.config()->nameErrorLabel()->isHidden());
    // The first click turned the sound off, so this one turns it on again. The second save thus
    // has an effect that can be seen on the frame.
    QTest::mouseClick(scene.config()->beepSwitch(), Qt::LeftButton);
    scene.save();
    // The request is logged and then applied, so both are waited for, one after the other.
    QTRY_COMPARE(scene.settingsBodies().size(), 2);
    QTRY_VERIFY(scene.rest->beepOn());
    QCOMPARE(scene.rest->name(), u"Panora Living Room"_s);
}

void TestSettingsPage::failedInformationReadShowsTheHeldRecord()
{
    SettingsScene scene;
    scene.preset(json::OrderedObject()
                     .insert(u"name", u"Hallway"_s)
                     .insert(u"max_idle", qint64(300))
                     .insert(u"idx_wake_sens", qint64(4))
                     .insert(u"sleep_duration", qint64(172800))
                     .insert(u"beep_on", true));
    // The device screen has read the frame once; then its information cannot be read.
    QVERIFY(test::await(scene.rig.devices().getDeviceInfo(scene.rest->address())));
    // Set after the read above and before the page opens, so that only the page's own read fails.
    scene.rest->setFault(u"/deviceInfo"_s, {.status = 500});
    scene.rest->clearRequests();
    SettingsPage *page = scene.open(false);
    QVERIFY(page);
    // Proves that the page did ask, and that the values below come from the held record and not
    // from a successful read.
    QTRY_VERIFY(test::requestCount(*scene.rest, u"/deviceInfo"_s) == 1);
    QTRY_COMPARE(scene.config()->nameField()->text(), u"Hallway"_s);
    QCOMPARE(scene.config()->optionLabel(Setting::AutoSleep), u"5 min"_s);
    QCOMPARE(scene.config()->optionLabel(Setting::WakeSensitivity), u"Very High"_s);
    QCOMPARE(scene.config()->optionLabel(Setting::MaxSleepDuration), u"2 Days"_s);
    QVERIFY(scene.config()->beepSwitch()->isChecked());

    QTest::mouseClick(scene.config()->beepSwitch(), Qt::LeftButton);
    scene.save();
    QTRY_COMPARE(scene.message(), u"Settings saved"_s);
    // The untouched values come from the held record, so a failed read does not overwrite the
    // frame's settings with blanks or defaults.
    QCOMPARE(scene.settingsBodies(),
             QList<QByteArray>{"{\"name\":\"Hallway\",\"max_idle\":300,"
                               "\"idx_wake_sens\":4,\"sleep_duration\":172800,\"beep_on\":false}"});
}

void TestSettingsPage::savingWithoutAFrame()
{
    // No device is connected, but the simulator still listens, which lets the last check prove
    // that the app contacted nobody.
    SettingsScene scene({1000, 760}, {}, false);
    QVERIFY(scene.open(false));
    QVERIFY(scene.page->infoSection()->isNoDeviceShown());
    // A valid name, so the save gets past the name check and fails for want of a device.
    scene.typeName(u"Porch"_s);
    scene.save();
    QTRY_COMPARE(scene.message(), u"No device connected"_s);
    QVERIFY(scene.rest->requests().isEmpty());
}

void TestSettingsPage::refusedSave()
{
    SettingsScene scene;
    QVERIFY(scene.open());
    sim::Fault refusal;
    refusal.status = 500;
    refusal.body = "busy";
    // The delay keeps the request running long enough for the busy state to be seen; an immediate
    // refusal could end it between two polls.
    refusal.delay = std::chrono::milliseconds(300);
    // Set after open(), and for "/settings" alone, so loading is unaffected.
    scene.rest->setFault(u"/settings"_s, refusal);
    scene.typeName(u"Porch"_s);
    scene.save();
    // Busy while it runs: disabled, with its ring.
    QTRY_VERIFY(scene.config()->saveButton()->isBusy());
    QVERIFY(!scene.config()->saveButton()->isEnabled());
    QTRY_COMPARE(scene.message(), u"Unable to save settings. Please try again."_s);
    QCOMPARE(scene.rig.messageBar().currentTone(), MessageBar::Tone::Orange);
    QVERIFY(!scene.config()->saveButton()->isBusy());
    // The typed "Porch" must not enter the app's record, which changes only when the frame
    // accepts.
    QCOMPARE(scene.rig.devices().connectedDevice()->name(), u"Quillora Panora"_s);
}

void TestSettingsPage::eraseCountdown()
{
    SettingsScene scene;
    QVERIFY(scene.open());
    // The second round shows that a cancelled dialog leaves no partly elapsed countdown to the
    // next one.
    for (int round = 0; round < 2; ++round) {
        QTest::mouseClick(scene.page->infoSection()->eraseLink(), Qt::LeftButton);
        QTRY_VERIFY(test::topDialog<EraseConfirmDialog>(scene.page));
        auto *dialog = test::topDialog<EraseConfirmDialog>(scene.page);
        QCOMPARE(dialog->title(), u"Erase All Data"_s);
        // Every opening starts again at 5, disabled.
        QCOMPARE(dialog->countdown(), 5);
        QCOMPARE(dialog->confirmButton()->text(), u"Erase All Data (5)"_s);
        QVERIFY(!dialog->confirmButton()->isEnabled());
        // The keyboard starts on "Cancel".
        QTRY_COMPARE(QApplication::focusWidget(),
                     dialog->findChild<QWidget *>(u"dialogButton_cancel"_s));
        // Clicked while the countdown runs; the dialog staying open shows that the click had no
        // effect.
        QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton); // disabled: nothing
        QVERIFY(test::topDialog<EraseConfirmDialog>(scene.page));
        QTest::keyClick(dialog, Qt::Key_Escape); // "Cancel"
        QTRY_VERIFY(!test::topDialog<EraseConfirmDialog>(scene.page));
    }
    QCOMPARE(test::requestCount(*scene.rest, u"/restore"_s), 0);

    QTest::mouseClick(scene.page->infoSection()->eraseLink(), Qt::LeftButton);
    QTRY_VERIFY(test::topDialog<EraseConfirmDialog>(scene.page));
    auto *dialog = test::topDialog<EraseConfirmDialog>(scene.page);
    // This third dialog is left to run, first to an intermediate value whose number must match the
    // button's, then to the end.
    QTRY_COMPARE(dialog->countdown(), 3);
    QCOMPARE(dialog->confirmButton()->text(), u"Erase All Data (3)"_s);
    QVERIFY(!dialog->confirmButton()->isEnabled());
    QTRY_VERIFY(dialog->canErase());
    QCOMPARE(dialog->confirmButton()->text(), u"Erase All Data"_s);
    QVERIFY(dialog->confirmButton()->isEnabled());
    // A tap outside does not close it; "Cancel" does, and nothing is erased.
    QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(3, 3));
    QVERIFY(test::topDialog<EraseConfirmDialog>(scene.page));
    QVERIFY(test::clickDialogButton(dialog, u"cancel"_s));
    QTRY_VERIFY(!test::topDialog<EraseConfirmDialog>(scene.page));
    // Gives a wrongly sent "/restore" time to arrive before the requests are counted.
    QTest::qWait(100);
    QCOMPARE(test::requestCount(*scene.rest, u"/restore"_s), 0);
}

void TestSettingsPage::eraseSucceedsAndReturnsToDiscovery()
{
    SettingsScene scene;
    QVERIFY(scene.open());
    // An album gives the erase something to remove; at the end only "default" may be left.
    scene.rest->addAlbum(u"Travel"_s);
    QTest::mouseClick(scene.page->infoSection()->eraseLink(), Qt::LeftButton);
    QTRY_VERIFY(test::topDialog<EraseConfirmDialog>(scene.page));
    auto *dialog = test::topDialog<EraseConfirmDialog>(scene.page);
    // The erase button does nothing until the countdown has ended, so the click has to wait for
    // it.
    QTRY_VERIFY(dialog->canErase());
    QVERIFY(test::clickDialogButton(dialog, u"erase"_s));
    // The discovery route must be the only one left, so that going back cannot lead to a settings
    // page for the erased frame.
    QTRY_COMPARE(scene.rig.navigator().routeNames(), QStringList{routes::scan});
    QVERIFY(scene.rig.messageBar().history().contains(u"All data erased successfully"_s));
    // The outcome stays readable on the discovery screen, also once it has started to scan.
    QCOMPARE(scene.message(), u"All data erased successfully"_s);
    auto *discovery = scene.rig.page<EinkDiscoveryPage>();
    QVERIFY(discovery);
    QTRY_VERIFY(scene.rig.bluetooth().isScanning());
    // Checked again once scanning has begun, because starting a scan could replace or clear the
    // message.
    QCOMPARE(scene.message(), u"All data erased successfully"_s);
    QVERIFY(scene.rig.messageBar().isVisible());
    QCOMPARE(test::requestCount(*scene.rest, u"/restore"_s), 1);
    QCOMPARE(scene.rest->albumNames(), QStringList{u"default"_s});
}

void TestSettingsPage::eraseMessageStaysOnDiscovery()
{
    // The way a user goes: from the device screen, which closes beneath the settings screen.
    test::AppRig rig({1000, 760});
    // A whole frame takes part here, found and connected through the app, unlike the frame
    // SettingsScene sets up.
    sim::SimulatedFrame *frame = rig.addWholeFrame(0xA4C1385E2F22, sim::FrameIdentity());
    frame->joinWifi(u"Home"_s);
    DevicePage *device = test::openConnectedDevice(rig);
    QVERIFY(device);
    QWidget *settings = device->actionsPanel()->button(ActionsPanel::Action::Settings);
    // The button becomes enabled only some time after the device page opens, so an immediate click
    // could be lost.
    QTRY_VERIFY(settings->isEnabled());
    test::clickInView(settings);
    QTRY_VERIFY(rig.page<SettingsPage>());
    SettingsPage *page = rig.page<SettingsPage>();
    // The same sign of loading that SettingsScene::open() waits for, repeated because this test
    // does not use that helper.
    QTRY_VERIFY(!page->session().optionText(Setting::AutoSleep).isEmpty());
    QTest::mouseClick(page->infoSection()->eraseLink(), Qt::LeftButton);
    QTRY_VERIFY(test::topDialog<EraseConfirmDialog>(page));
    auto *dialog = test::topDialog<EraseConfirmDialog>(page);
    QTRY_VERIFY(dialog->canErase());
    QVERIFY(test::clickDialogButton(dialog, u"erase"_s));
    QTRY_COMPARE(rig.navigator().routeNames(), QStringList{routes::scan});
    QCOMPARE(rig.messageBar().currentText(), u"All data erased successfully"_s);
    // Still there once the discovery screen has dropped the old link and scans again.
    QTRY_VERIFY(rig.bluetooth().isScanning());
    QCOMPARE(rig.messageBar().currentText(), u"All data erased successfully"_s);
    // The last entry in the history shows that no later message, such as one about the dropped
    // link, was shown after it.
    QCOMPARE(rig.messageBar().history().constLast(), u"All data erased successfully"_s);
    QVERIFY(rig.messageBar().isVisible());
}

void TestSettingsPage::eraseFails()
{
    SettingsScene scene;
    QVERIFY(scene.open());
    scene.rest->setBattery(5); // the frame refuses to erase on a low battery
    QTest::mouseClick(scene.page->infoSection()->eraseLink(), Qt::LeftButton);
    QTRY_VERIFY(test::topDialog<EraseConfirmDialog>(scene.page));
    auto *dialog = test::topDialog<EraseConfirmDialog>(scene.page);
    QTRY_VERIFY(dialog->canErase());
    QVERIFY(test::clickDialogButton(dialog, u"erase"_s));
    QTRY_COMPARE(scene.message(), u"Unable to erase all data. Please try again in a moment."_s);
    // The same page object is still on top, so a failed erase neither leaves the screen nor
    // rebuilds it.
    QCOMPARE(scene.rig.page<SettingsPage>(), scene.page);
    QCOMPARE(scene.rig.navigator().routeNames(), QStringList{routes::settings});
}

void TestSettingsPage::storageOfAFrameWithoutSize()
{
    sim::FrameIdentity id;
    // The division by total size is reached here through a real read of the frame, not only
    // through the text helper.
    id.totalSize = 0;
    SettingsScene scene({1000, 760}, id);
    QVERIFY(scene.open());
    QTRY_VERIFY(scene.page->infoSection()->value(u"Storage"_s).endsWith(u" GB (0%)"_s));
}

void TestSettingsPage::fileSystemNotReady()
{
    // The section stands alone, without page or simulator, and is fed directly through
    // setDevice().
    DeviceInfoSection section;
    DeviceModel::Changes fields;
    fields.isFileSystemReady = false;
    // A real size is given on purpose: the dash below must come from the ready flag.
    fields.totalSize = qint64(8) << 30;
    section.setDevice(DeviceModel(u"F"_s, frameUuid, fields));
    section.show();
    QCOMPARE(section.value(u"File System"_s), u"Not Ready"_s);
    QCOMPARE(section.value(u"Storage"_s), u"-"_s);
    QVERIFY(section.isSdCardNoteShown());
    auto *note = section.findChild<QLabel *>(u"sdCardNote"_s);
    QCOMPARE(note->text(),
             u"Please check if the SD card is properly inserted. If you have removed or "
             u"reinserted the SD card, poke the reset hole to power cycle the device."_s);

    fields.isFileSystemReady = true;
    // The same section is updated rather than a new one made, which shows that the note also goes
    // away again.
    section.setDevice(DeviceModel(u"F"_s, frameUuid, fields));
    QCOMPARE(section.value(u"File System"_s), u"Ready"_s);
    QVERIFY(!section.isSdCardNoteShown());
    section.setDevice(std::nullopt);
    QVERIFY(section.isNoDeviceShown());
    // Clearing the device must also empty the values, or the previous frame's name would linger.
    QCOMPARE(section.value(u"Name"_s), QString());
}

void TestSettingsPage::copiesTheDeviceInformation()
{
    SettingsScene scene;
    // Set before open() so that the first read carries it.
    scene.rest->setRssi(-61);
    QVERIFY(scene.open());
    QTRY_COMPARE(scene.page->infoSection()->value(u"Signal Strength"_s), u"-61 dBm"_s);
    QToolButton *copy = scene.page->infoSection()->copyButton();
    QCOMPARE(copy->accessibleName(), u"Copy device info"_s);
    QCOMPARE(copy->toolTip(), u"Copy device info"_s);
    QTest::mouseClick(copy, Qt::LeftButton);
    // Compared without waiting: copying has finished by the time the click returns.
    QCOMPARE(scene.message(), u"Device info copied"_s);

    const DeviceModel device = *scene.rig.devices().connectedDevice();
    const QString storage = device_settings::storageText(device, false);
    // Label order is part of the check, as the lines are joined and compared as one text. The
    // storage line reuses the helper, so this list tests its place and label rather than its
    // figures.
    const QStringList expected{
        u"Serial Number: QP73-0001"_s, u"Bluetooth MAC: A4:C1:38:5E:2F:01"_s,
        u"Name: Quillora Panora"_s,    u"WiFi IP: "_s + scene.rest->address(),
        u"WiFi SSID: Home Network"_s,  u"Signal Strength: -61 dBm"_s,
        u"Screen Size: 800 x 480"_s,   u"Firmware: 1.2.3"_s,
        u"Board Type: QB-S3"_s,        u"Screen Type: EC073-6C"_s,
        u"File System: Ready"_s,       u"Storage: "_s + storage,
    };
    // Lines are separated by a single newline, with none after the last.
    QCOMPARE(QGuiApplication::clipboard()->text(), expected.join(u'\n'));
    // The copy has no percentage; the screen has.
    QVERIFY(storage.endsWith(u" / 3.63 GB"_s));
    QCOMPARE(scene.page->infoSection()->value(u"Storage"_s),
             device_settings::storageText(device, true));
    QVERIFY(scene.page->infoSection()->value(u"Storage"_s).endsWith(u"%)"_s));
}

void TestSettingsPage::layoutBreakpoint_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("wide");
    // Narrow up to and including 800, wide from 801; the two outer rows guard against a test that
    // passes only near the edge.
    QTest::newRow("800 is narrow") << 800 << false;
    QTest::newRow("801 is wide") << 801 << true;
    QTest::newRow("600 is narrow") << 600 << false;
    QTest::newRow("1200 is wide") << 1200 << true;
}

void TestSettingsPage::layoutBreakpoint()
{
    QFETCH(int, width);
    QFETCH(bool, wide);
    QCOMPARE(SettingsPage::isWideScreen(width), wide);
    SettingsScene scene({width, 700});
    QVERIFY(scene.open());
    // The page takes its final width only after layout, and positions read earlier would be those
    // of another size.
    QTRY_COMPARE(scene.page->width(), width);
    QCOMPARE(scene.page->isWideLayout(), wide);
    QWidget *config = scene.config();
    QWidget *info = scene.page->infoSection();
    // Both origins are mapped to the page, because pos() is relative to each widget's own parent
    // and the two need not share one.
    const QPoint configAt = config->mapTo(scene.page, QPoint(0, 0));
    const QPoint infoAt = info->mapTo(scene.page, QPoint(0, 0));
    if (wide) {
        // Side by side, top-aligned, two fifths and three fifths.
        QCOMPARE(configAt.y(), infoAt.y());
        QVERIFY(infoAt.x() > configAt.x() + config->width());
        // Two fifths over three fifths is 2/3. The tolerance of 0.05 absorbs pixel rounding.
        QVERIFY(qAbs(double(config->width()) / info->width() - 2.0 / 3.0) < 0.05);
    } else {
        // Stacked: same left edge, same width, and the information starts no higher than where the
        // configuration ends.
        QCOMPARE(configAt.x(), infoAt.x());
        QVERIFY(infoAt.y() >= configAt.y() + config->height());
        QCOMPARE(config->width(), info->width());
    }
}

void TestSettingsPage::appearanceFromTheMenu()
{
    SettingsScene scene;
    QVERIFY(scene.open());
    QToolButton *menuButton = scene.page->menuButton();
    QCOMPARE(menuButton->accessibleName(), u"More options"_s);
    QMenu *menu = menuButton->menu();
    QVERIFY(menu);
    QStringList entries;
    for (const QAction *action : menu->actions())
        entries.append(action->text());
    // The extra parentheses keep the commas inside the braces from being read as separators
    // between macro arguments.
    QCOMPARE(entries, (QStringList{u"Appearance"_s, u"About"_s, u"Report a problem"_s}));
    // Triggers the action itself, so the test need not open a popup menu, which would run its own
    // event handling.
    menu->actions().constFirst()->trigger();
    QTRY_VERIFY(test::topDialog<AppearanceDialog>(scene.page));
    QCOMPARE(test::topDialog<AppearanceDialog>(scene.page)->title(), u"Appearance"_s);
    test::topDialog<AppearanceDialog>(scene.page)->closeWith(AppearanceDialog::Outcome::Done);
    // Without a type, topDialog() matches whichever dialog is open, so About starts from a bare
    // page.
    QTRY_VERIFY(!test::topDialog(scene.page));

    // About: the version and build, the Qt it runs on, every library and font with its licence.
    menu->actions().at(1)->trigger();
    QTRY_VERIFY(test::topDialog<AboutDialog>(scene.page));
    AboutDialog *about = test::topDialog<AboutDialog>(scene.page);
    QCOMPARE(about->title(), u"About Quillora"_s);
    QCOMPARE(about->findChild<QLabel *>(u"aboutVersion"_s)->text(), u"Version 1.2.9 (build 42)"_s);
    const QString credits = about->findChild<QLabel *>(u"aboutCredits"_s)->text();
    // QVERIFY2 prints the entry that is missing, which a plain check inside a loop would not
    // reveal.
    for (const char *part : {"Qt", "QCoro", "libjpeg-turbo", "libpng", "libwebp", "EB Garamond",
                             "URW Gothic", "Material Icons", "LGPL-3.0", "OFL-1.1", "Apache-2.0"})
        QVERIFY2(credits.contains(QString::fromLatin1(part)), part);
    QTest::keyClick(about, Qt::Key_Escape);
    QTRY_VERIFY(!test::topDialog(scene.page));

    // Report a problem: the application log on the clipboard, under a line naming the build.
    QGuiApplication::clipboard()->clear();
    menu->actions().at(2)->trigger();
    QCOMPARE(scene.rig.messageBar().currentText(), u"Diagnostic log copied to the clipboard"_s);
    const QString copied = QGuiApplication::clipboard()->text();
    QVERIFY2(copied.startsWith(u"Quillora 1.2.9 (build 42)\n"_s), qPrintable(copied));
    // The page read "/deviceInfo" while opening, so a log that works must mention it. The failure
    // text is cut to 2000 characters to keep the output readable.
    QVERIFY2(copied.contains(u"/deviceInfo"_s), qPrintable(copied.left(2000)));
}

void TestSettingsPage::openedFromTheDeviceScreen()
{
    test::AppRig rig({1000, 760});
    sim::FrameIdentity id;
    // A name of its own shows that the field is filled from this frame and not from a default.
    id.name = u"Study"_s;
    sim::SimulatedFrame *frame = rig.addWholeFrame(0xA4C1385E2F22, id);
    frame->joinWifi(u"Home"_s);
    DevicePage *device = test::openConnectedDevice(rig);
    QVERIFY(device);
    QWidget *settings = device->actionsPanel()->button(ActionsPanel::Action::Settings);
    QTRY_VERIFY(settings->isEnabled());
    test::clickInView(settings);
    QTRY_VERIFY(rig.page<SettingsPage>());
    SettingsPage *page = rig.page<SettingsPage>();
    QTRY_COMPARE(page->configSection()->nameField()->text(), u"Study"_s);
    // The back arrow returns to the device screen.
    rig.navigator().maybePop();
    // The same pointer as before: the device page stayed alive beneath the settings and was not
    // built anew.
    QTRY_COMPARE(rig.page<DevicePage>(), device);
}

// Supplies main() with a QApplication, which the widgets need. The .moc include below is required
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestSettingsPage)
#include "tst_settings_page.moc"
