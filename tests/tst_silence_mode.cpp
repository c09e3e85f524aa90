// Runs in a time zone two hours ahead of UTC (TZ=Etc/GMT-2, set by CTest).

#include "kit/time_picker_dialog.h"
#include "kit/toggle_switch.h"
#include "models/quiet_hours.h"
#include "screens/device/silence_mode_dialog.h"
#include "services/http_service.h"
#include "utils/time_scale.h"

#include "device_screen.h"
#include "task_helpers.h"

#include <QDateTime>
#include <QSettings>
#include <QSpinBox>
#include <QTest>
#include <QTimeZone>
#include <QToolButton>

using namespace Qt::StringLiterals;
using namespace quillora;

// Lets a LocalDay be a column in the data tables and be read back with QFETCH. The macro has to
// stand at global scope, hence the full name.
Q_DECLARE_METATYPE(quillora::quiet_hours::LocalDay)

namespace {

constexpr quint64 frameMac = 0xA4C1385E2F09;

// Reads the label inside the field, so the tests compare the text a user sees and not a value held
// by the dialog.
QString shownTime(QPushButton *field)
{
    return field->findChild<QLabel *>(u"timeText"_s)->text();
}

/// A narrow window (the "Silence" action is in the narrow form) on a frame with quiet hours
/// stored as given (none when `begin` is empty).
struct SilenceScene
{
    /// `now`, when given, is the window's clock (a date-time in the zone it is expressed in).
    SilenceScene(bool on, const QString &begin, const QString &end, bool use24HourClock = false,
                 std::optional<QDateTime> now = std::nullopt)
        : rig({700, 900}, [&](AppEnvironment &environment) {
            environment.use24HourClock = use24HourClock;
            // The clock is called long after this constructor has returned, so the inner lambda
            // keeps its own copy of the date-time.
            if (now)
                environment.now = [now] { return *now; };
        })
    {
        sim::FrameIdentity id;
        id.name = u"Bedroom"_s;
        frame = rig.addWholeFrame(frameMac, id);
        frame->joinWifi(u"Home"_s);
        if (begin.isEmpty()) {
            // Firmware that reports no quiet hours at all.
            frame->rest().setReportsOptionalSettings(false);
        } else {
            // Stores the times through the frame's own HTTP interface, the way the app would, so
            // they pass through the same handling as a real save.
            HttpService http(frame->rest().baseUrl());
            test::await(http.writeSettings(json::OrderedObject()
                                               .insert(u"silence_on", on)
                                               .insert(u"silence_begin", begin)
                                               .insert(u"silence_end", end)));
            // That write is in the frame's request log as well; settingsBodies() skips this many
            // entries so the tests see only what the dialog sent.
            setUpWrites = 1;
        }
        page = test::openConnectedDevice(rig);
        // Tests the page first, so the device isn't asked for when opening failed. QVERIFY in a
        // constructor would only leave the constructor and let the test run on, so the outcome is
        // kept in `ready` for each test to check.
        ready = page && QTest::qWaitFor([&] {
                    return rig.devices().connectedDevice()->silenceBegin() == begin;
                });
    }

    /// Opens the dialog from the actions panel.
    SilenceModeDialog *open()
    {
        QTest::mouseClick(page->actionsPanel()->button(ActionsPanel::Action::Silence),
                          Qt::LeftButton);
        // Waits for the dialog and returns null when it doesn't appear in time; callers verify the
        // pointer before using it.
        if (!QTest::qWaitFor([&] { return test::topDialog<SilenceModeDialog>(page); }))
            return nullptr;
        return test::topDialog<SilenceModeDialog>(page);
    }

    /// The "/settings" bodies the frame received after the set-up.
    QList<QByteArray> settingsBodies() const
    {
        QList<QByteArray> bodies;
        for (const auto &request : frame->rest().requests())
            if (request.path == u"/settings")
                bodies.append(request.body);
        // With one set-up write and one save the log holds two bodies, and mid(1) leaves the save.
        // Without a set-up write, mid(0) keeps the whole list.
        return bodies.mid(setUpWrites);
    }

    test::AppRig rig;
    sim::SimulatedFrame *frame = nullptr;
    DevicePage *page = nullptr;
    // True once the device page is open and the app's device model holds the stored start time.
    // Opening the dialog earlier could show times that haven't arrived.
    bool ready = false;
    qsizetype setUpWrites = 0;
};

} // namespace

// Checks quiet hours on three levels: the conversion functions alone, the dialog with a simulated
// frame behind it, and both on days when the clocks change. The frame stores UTC texts such as
// "21:00" while the dialog shows local time, so the tests follow a time in both directions. The
// plain tables count on the process running two hours ahead of UTC; the clock-change tables pass
// their own zone and date.
class TestSilenceMode : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void parseUtcToLocal_data();
    void parseUtcToLocal();
    void localToUtc_data();
    void localToUtc();
    void timeText_data();
    void timeText();
    void showsLocalTimesAndSavesUtc();
    void savingWithTheSwitchOff();
    void cancelAndOutsideSendNothing();
    void twentyFourHourClock();
    void failedSaveShowsNothing();
    // Days the clocks change, in two zones, for the window and the tool alike.
    void localToUtcOnClockChangeDays_data();
    void localToUtcOnClockChangeDays();
    void utcToLocalOnClockChangeDays_data();
    void utcToLocalOnClockChangeDays();
    void unchangedTimesGoBackAsStored_data();
    void unchangedTimesGoBackAsStored();
    void windowOnClockChangeDays_data();
    void windowOnClockChangeDays();
};

void TestSilenceMode::initTestCase()
{
    test::initDeviceScreenTests(u"tst_silence_mode"_s);
    // The sign in Etc/GMT-2 is reversed by convention: it means UTC+2, or 7200 seconds. A failure
    // here stops the whole run, instead of giving a page of times that are off by some hours.
    QVERIFY2(QDateTime::currentDateTime().offsetFromUtc() == 2 * 3600,
             "needs a local time two hours ahead of UTC: run with TZ=Etc/GMT-2");
}

void TestSilenceMode::init()
{
    test::resetSettings();
}

void TestSilenceMode::parseUtcToLocal_data()
{
    QTest::addColumn<QString>("text");
    // The hour to fall back on when the text can't be used.
    QTest::addColumn<int>("defaultHour");
    QTest::addColumn<QTime>("local");
    QTest::newRow("21:00 UTC") << u"21:00"_s << 23 << QTime(23, 0);
    // 22:30 plus two hours is 24:30, which wraps to 00:30; the date is dropped.
    QTest::newRow("the next day") << u"22:30"_s << 23 << QTime(0, 30);
    QTest::newRow("early") << u"05:15"_s << 6 << QTime(7, 15);
    QTest::newRow("empty: default, not converted") << QString() << 23 << QTime(23, 0);
    QTest::newRow("no colon") << u"2100"_s << 23 << QTime(23, 0);
    // Exactly one colon is accepted, so a text with seconds gives the default hour in local time.
    QTest::newRow("two colons") << u"21:00:00"_s << 6 << QTime(6, 0);
    // Just the hour is replaced, by 23, and the result still counts as UTC: 23:15 plus two hours
    // is 01:15. A bad minute, in the next row, discards the whole text and gives the local default
    // unconverted.
    QTest::newRow("hour not a number: default taken as UTC") << u"xx:15"_s << 23 << QTime(1, 15);
    QTest::newRow("minute not a number") << u"04:yy"_s << 6 << QTime(6, 0);
    // 25:70 is 26:10, which is 02:10 on the following day; two hours more make 04:10.
    QTest::newRow("out of range rolls over") << u"25:70"_s << 23 << QTime(4, 10);
}

void TestSilenceMode::parseUtcToLocal()
{
    QFETCH(QString, text);
    QFETCH(int, defaultHour);
    QFETCH(QTime, local);
    QCOMPARE(quiet_hours::parseUtcToLocal(text, defaultHour), local);
}

void TestSilenceMode::localToUtc_data()
{
    QTest::addColumn<QTime>("local");
    QTest::addColumn<QString>("utc");
    QTest::newRow("07:30") << QTime(7, 30) << u"05:30"_s;
    QTest::newRow("23:00") << QTime(23, 0) << u"21:00"_s;
    // 01:00 minus two hours is 23:00 of the day before. The text carries no date, so just the time
    // of day remains.
    QTest::newRow("the previous day") << QTime(1, 0) << u"23:00"_s;
    QTest::newRow("midnight") << QTime(0, 0) << u"22:00"_s;
}

void TestSilenceMode::localToUtc()
{
    QFETCH(QTime, local);
    QFETCH(QString, utc);
    QCOMPARE(quiet_hours::localToUtcTimeString(local), utc);
}

void TestSilenceMode::timeText_data()
{
    QTest::addColumn<QTime>("time");
    QTest::addColumn<bool>("use24HourClock");
    QTest::addColumn<QString>("text");
    QTest::newRow("evening") << QTime(23, 0) << false << u"11:00 PM"_s;
    QTest::newRow("morning") << QTime(7, 5) << false << u"7:05 AM"_s;
    // On the 12-hour clock hour 0 is written as 12.
    QTest::newRow("midnight") << QTime(0, 0) << false << u"12:00 AM"_s;
    // The 24-hour form pads the hour to two digits; the 12-hour form, as in "7:05 AM", does not.
    QTest::newRow("24 h") << QTime(7, 5) << true << u"07:05"_s;
}

void TestSilenceMode::timeText()
{
    QFETCH(QTime, time);
    QFETCH(bool, use24HourClock);
    QFETCH(QString, text);
    QCOMPARE(SilenceModeDialog::timeText(time, use24HourClock), text);
}

// Follows one edit from the stored text to the display, the picker, the request, the frame and the
// app's own model, with the start changed and the end left alone.
void TestSilenceMode::showsLocalTimesAndSavesUtc()
{
    SilenceScene scene(true, u"21:00"_s, u"05:00"_s);
    QVERIFY(scene.ready);
    SilenceModeDialog *dialog = scene.open();
    QVERIFY(dialog);
    QCOMPARE(dialog->title(), u"Silence Mode"_s);
    QVERIFY(dialog->enableSwitch()->isChecked());
    QVERIFY(dialog->fromField()->isVisible());
    QCOMPARE(shownTime(dialog->fromField()), u"11:00 PM"_s);
    QCOMPARE(shownTime(dialog->toField()), u"7:00 AM"_s);

    // Pick 07:30 local as the start: the picker opens at the field's time.
    QTest::mouseClick(dialog->fromField(), Qt::LeftButton);
    QTRY_VERIFY(test::topDialog<TimePickerDialog>(scene.page));
    auto *picker = test::topDialog<TimePickerDialog>(scene.page);
    QCOMPARE(picker->time(), QTime(23, 0));
    QVERIFY(picker->pmButton()->isChecked());
    // The picker opened at 11 PM, so after these two values it stands at 7:30 in the evening; the
    // click on AM makes it the morning.
    picker->hourField()->setValue(7);
    picker->minuteField()->setValue(30);
    QTest::mouseClick(picker->amButton(), Qt::LeftButton);
    QVERIFY(test::clickDialogButton(picker, u"ok"_s));
    QTRY_COMPARE(shownTime(dialog->fromField()), u"7:30 AM"_s);

    // Cancelling the picker changes nothing.
    QTest::mouseClick(dialog->toField(), Qt::LeftButton);
    QTRY_VERIFY(test::topDialog<TimePickerDialog>(scene.page));
    test::topDialog<TimePickerDialog>(scene.page)->hourField()->setValue(3);
    QVERIFY(test::clickDialogButton(test::topDialog(scene.page), u"cancel"_s));
    // Once the picker is closed, the silence dialog is the top one again, and the 3 typed into the
    // picker must not have reached it.
    QTRY_VERIFY(test::topDialog<SilenceModeDialog>(scene.page));
    QCOMPARE(shownTime(dialog->toField()), u"7:00 AM"_s);

    QVERIFY(test::clickDialogButton(dialog, u"save"_s));
    QTRY_COMPARE(scene.rig.messageBar().currentText(), u"Silence mode enabled"_s);
    QVERIFY(OverlayDialog::openDialogs(scene.page).isEmpty());
    // 07:30 local less two hours is 05:30, while the end goes out as stored. The bodies are
    // compared byte for byte, so the order of the keys counts too.
    const QByteArray sent = R"({"silence_on":true,"silence_begin":"05:30","silence_end":"05:00"})";
    QCOMPARE(scene.settingsBodies(), QList<QByteArray>{sent});
    QCOMPARE(scene.frame->rest().silenceBegin(), u"05:30"_s);
    // The app's model must follow the save as well as the frame, or the dialog would open with the
    // old start the next time.
    QCOMPARE(scene.rig.devices().connectedDevice()->silenceBegin(), u"05:30"_s);
}

void TestSilenceMode::savingWithTheSwitchOff()
{
    SilenceScene scene(true, u"23:00"_s, u"04:00"_s); // 01:00 and 06:00 local
    QVERIFY(scene.ready);
    SilenceModeDialog *dialog = scene.open();
    QVERIFY(dialog);
    QCOMPARE(shownTime(dialog->fromField()), u"1:00 AM"_s);
    QTest::mouseClick(dialog->enableSwitch(), Qt::LeftButton);
    QVERIFY(!dialog->enableSwitch()->isChecked());
    // The time fields are hidden while the switch is off, yet their values still belong to what is
    // saved.
    QVERIFY(!dialog->fromField()->isVisible());
    QVERIFY(test::clickDialogButton(dialog, u"save"_s));
    QTRY_COMPARE(scene.rig.messageBar().currentText(), u"Silence mode disabled"_s);
    // The times go along; 01:00 local is 23:00 UTC of the day before.
    const QByteArray sent = R"({"silence_on":false,"silence_begin":"23:00","silence_end":"04:00"})";
    QCOMPARE(scene.settingsBodies(), QList<QByteArray>{sent});
    QVERIFY(!scene.rig.devices().connectedDevice()->silenceOn());
}

void TestSilenceMode::cancelAndOutsideSendNothing()
{
    SilenceScene scene(false, QString(), QString());
    QVERIFY(scene.ready);
    SilenceModeDialog *dialog = scene.open();
    QVERIFY(dialog);
    // Nothing stored: 23:00 and 06:00 local, shown once switched on.
    QVERIFY(!dialog->fromField()->isVisible());
    // Also makes a change before cancelling, so a Cancel that saved would have something to send.
    QTest::mouseClick(dialog->enableSwitch(), Qt::LeftButton);
    QVERIFY(dialog->fromField()->isVisible());
    QCOMPARE(shownTime(dialog->fromField()), u"11:00 PM"_s);
    QCOMPARE(shownTime(dialog->toField()), u"6:00 AM"_s);
    QVERIFY(test::clickDialogButton(dialog, u"cancel"_s));
    QTRY_VERIFY(OverlayDialog::openDialogs(scene.page).isEmpty());

    dialog = scene.open();
    QVERIFY(dialog);
    QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(3, 3)); // outside the panel
    QTRY_VERIFY(OverlayDialog::openDialogs(scene.page).isEmpty());
    // Both dialogs are closed by now. The wait gives a request sent by mistake time to reach the
    // frame before its absence is checked.
    QTest::qWait(100);
    QVERIFY(scene.settingsBodies().isEmpty());
    QVERIFY(scene.rig.messageBar().currentText().isEmpty());
}

void TestSilenceMode::twentyFourHourClock()
{
    SilenceScene scene(true, u"21:00"_s, u"05:00"_s, true);
    QVERIFY(scene.ready);
    SilenceModeDialog *dialog = scene.open();
    QVERIFY(dialog);
    QCOMPARE(shownTime(dialog->fromField()), u"23:00"_s);
    QTest::mouseClick(dialog->toField(), Qt::LeftButton);
    QTRY_VERIFY(test::topDialog<TimePickerDialog>(scene.page));
    auto *picker = test::topDialog<TimePickerDialog>(scene.page);
    // With the 24-hour clock there is no AM or PM button, and the hour field takes 13 directly.
    QVERIFY(!picker->amButton());
    QCOMPARE(picker->hourField()->value(), 7);
    picker->hourField()->setValue(13);
    // The arrows count and wrap around.
    QTest::mouseClick(picker->findChild<QToolButton *>(u"timePickerMinuteDown"_s), Qt::LeftButton);
    // The minute goes from 0 down to 59 without borrowing from the hour: 13:00 becomes 13:59, not
    // 12:59. The up arrow then brings it back to 13:00.
    QCOMPARE(picker->time(), QTime(13, 59));
    QTest::mouseClick(picker->findChild<QToolButton *>(u"timePickerMinuteUp"_s), Qt::LeftButton);
    QVERIFY(test::clickDialogButton(picker, u"ok"_s));
    QTRY_COMPARE(shownTime(dialog->toField()), u"13:00"_s);
    QVERIFY(test::clickDialogButton(dialog, u"save"_s));
    // 13:00 local less two hours.
    QTRY_COMPARE(scene.frame->rest().silenceEnd(), u"11:00"_s);
}

void TestSilenceMode::failedSaveShowsNothing()
{
    SilenceScene scene(true, u"21:00"_s, u"05:00"_s);
    QVERIFY(scene.ready);
    // Set after the scene is ready, as its constructor writes to the same path and needs that
    // write to succeed.
    scene.frame->rest().setFault(u"/settings"_s, {.status = 500});
    SilenceModeDialog *dialog = scene.open();
    QVERIFY(dialog);
    QTest::mouseClick(dialog->enableSwitch(), Qt::LeftButton);
    QVERIFY(test::clickDialogButton(dialog, u"save"_s));
    QTRY_VERIFY(OverlayDialog::openDialogs(scene.page).isEmpty());
    QTest::qWait(300);
    // Searches the history, not the current text, so a message that was shown and had already
    // hidden again would be noticed.
    QVERIFY(!scene.rig.messageBar().history().contains(u"Silence mode disabled"_s));
    // The model keeps the last state the frame accepted: the failed save must not turn silence off
    // in the app.
    QVERIFY(scene.rig.devices().connectedDevice()->silenceOn());
}

namespace {

// An unknown name gives an invalid QTimeZone and no error, which is why
// localToUtcOnClockChangeDays() checks the zone before it compares.
QTimeZone zone(const char *name)
{
    return QTimeZone(QByteArray(name));
}

// The year is fixed because the dates of the clock changes move from year to year; the rows hold
// for 2026 alone.
quiet_hours::LocalDay on(const char *zoneName, int month, int day)
{
    return {QDate(2026, month, day), zone(zoneName)};
}

/// The clock changes of 2026 in the two zones, and the ordinary days either side of them:
/// America/New_York springs forward on 8 March (02:00 EST -> 03:00 EDT, 07:00 UTC) and falls
/// back on 1 November (02:00 EDT -> 01:00 EST, 06:00 UTC); Europe/Berlin springs forward on
/// 29 March (02:00 CET -> 03:00 CEST, 01:00 UTC) and falls back on 25 October (03:00 CEST ->
/// 02:00 CET, 01:00 UTC).
constexpr const char *newYork = "America/New_York";
constexpr const char *berlin = "Europe/Berlin";

} // namespace

void TestSilenceMode::localToUtcOnClockChangeDays_data()
{
    // What the window sends for a chosen time, and the tool for --from and --to.
    QTest::addColumn<quiet_hours::LocalDay>("day");
    QTest::addColumn<QTime>("local");
    QTest::addColumn<QString>("utc");

    // New York, spring: 02:00-02:59 do not exist; they count on the clock before the change.
    QTest::newRow("NY 03-08 01:30, before") << on(newYork, 3, 8) << QTime(1, 30) << u"06:30"_s;
    QTest::newRow("NY 03-08 01:59, last minute") << on(newYork, 3, 8) << QTime(1, 59) << u"06:59"_s;
    // 02:00 taken on the old clock, UTC-5, gives 07:00. 03:00 on the new clock, UTC-4, gives 07:00
    // as well, so two different choices send the same text.
    QTest::newRow("NY 03-08 02:00, skipped") << on(newYork, 3, 8) << QTime(2, 0) << u"07:00"_s;
    QTest::newRow("NY 03-08 02:30, skipped") << on(newYork, 3, 8) << QTime(2, 30) << u"07:30"_s;
    QTest::newRow("NY 03-08 03:00, after") << on(newYork, 3, 8) << QTime(3, 0) << u"07:00"_s;
    QTest::newRow("NY 03-08 03:30, after") << on(newYork, 3, 8) << QTime(3, 30) << u"07:30"_s;
    // The offset is that of the chosen time, not of the start of the day: 23:00 is already on
    // UTC-4, so 27:00 wraps to 03:00.
    QTest::newRow("NY 03-08 23:00") << on(newYork, 3, 8) << QTime(23, 0) << u"03:00"_s;
    // New York, autumn: 01:00-01:59 come twice; the first (EDT) counts.
    QTest::newRow("NY 11-01 00:30, before") << on(newYork, 11, 1) << QTime(0, 30) << u"04:30"_s;
    QTest::newRow("NY 11-01 01:00, repeated") << on(newYork, 11, 1) << QTime(1, 0) << u"05:00"_s;
    QTest::newRow("NY 11-01 01:30, repeated") << on(newYork, 11, 1) << QTime(1, 30) << u"05:30"_s;
    // The first 01:59 is 05:59 UTC and 02:00 is 07:00 UTC. No chosen time gives anything from
    // 06:00 to 06:59, so a stored time in that hour can't survive a round trip by conversion.
    QTest::newRow("NY 11-01 02:00, after") << on(newYork, 11, 1) << QTime(2, 0) << u"07:00"_s;
    QTest::newRow("NY 11-01 02:30, after") << on(newYork, 11, 1) << QTime(2, 30) << u"07:30"_s;
    // New York on Berlin's days: nothing changes there.
    QTest::newRow("NY 03-29 02:30") << on(newYork, 3, 29) << QTime(2, 30) << u"06:30"_s;
    // New York is still on summer time on this day, a week before its own change, so the offset is
    // four hours as on 29 March.
    QTest::newRow("NY 10-25 02:30") << on(newYork, 10, 25) << QTime(2, 30) << u"06:30"_s;

    // Berlin, spring.
    QTest::newRow("Berlin 03-29 01:30, before") << on(berlin, 3, 29) << QTime(1, 30) << u"00:30"_s;
    QTest::newRow("Berlin 03-29 02:00, skipped") << on(berlin, 3, 29) << QTime(2, 0) << u"01:00"_s;
    QTest::newRow("Berlin 03-29 02:30, skipped") << on(berlin, 3, 29) << QTime(2, 30) << u"01:30"_s;
    QTest::newRow("Berlin 03-29 02:59, skipped") << on(berlin, 3, 29) << QTime(2, 59) << u"01:59"_s;
    QTest::newRow("Berlin 03-29 03:00, after") << on(berlin, 3, 29) << QTime(3, 0) << u"01:00"_s;
    QTest::newRow("Berlin 03-29 03:30, after") << on(berlin, 3, 29) << QTime(3, 30) << u"01:30"_s;
    // Midnight comes before the change and so is one hour ahead of UTC, which gives 23:00 of the
    // previous day.
    QTest::newRow("Berlin 03-29 00:00") << on(berlin, 3, 29) << QTime(0, 0) << u"23:00"_s;
    // Berlin, autumn: 02:00-02:59 come twice; the first (CEST) counts.
    QTest::newRow("Berlin 10-25 01:30, before") << on(berlin, 10, 25) << QTime(1, 30) << u"23:30"_s;
    QTest::newRow("Berlin 10-25 02:00, repeated")
        << on(berlin, 10, 25) << QTime(2, 0) << u"00:00"_s;
    QTest::newRow("Berlin 10-25 02:30, repeated")
        << on(berlin, 10, 25) << QTime(2, 30) << u"00:30"_s;
    // Back on UTC+1: 03:00 is 02:00 UTC. The hour from 01:00 to 01:59 UTC is the one that no
    // choice reaches here.
    QTest::newRow("Berlin 10-25 03:00, after") << on(berlin, 10, 25) << QTime(3, 0) << u"02:00"_s;
    QTest::newRow("Berlin 10-25 03:30, after") << on(berlin, 10, 25) << QTime(3, 30) << u"02:30"_s;
    // Berlin on New York's days.
    QTest::newRow("Berlin 03-08 02:30") << on(berlin, 3, 8) << QTime(2, 30) << u"01:30"_s;
    QTest::newRow("Berlin 11-01 02:30") << on(berlin, 11, 1) << QTime(2, 30) << u"01:30"_s;
}

void TestSilenceMode::localToUtcOnClockChangeDays()
{
    QFETCH(quiet_hours::LocalDay, day);
    QFETCH(QTime, local);
    QFETCH(QString, utc);
    QVERIFY(day.zone.isValid());
    // Tests the bare conversion first; the next check goes through utcTextToSend(), which may
    // instead return the stored text.
    QCOMPARE(quiet_hours::localToUtcTimeString(local, day), utc);
    // A time chosen anew (the stored one shows otherwise) is sent converted.
    QCOMPARE(quiet_hours::utcTextToSend(local, u"12:34"_s, day), utc);
}

// The stored text is placed on the UTC date with the same day number as `day`, and the zone's
// offset at that instant is applied. The local result can therefore fall on the day before or
// after.
void TestSilenceMode::utcToLocalOnClockChangeDays_data()
{
    // What the window shows for a stored time.
    QTest::addColumn<quiet_hours::LocalDay>("day");
    QTest::addColumn<QString>("utc");
    QTest::addColumn<QTime>("local");

    QTest::newRow("NY 03-08 06:59, before") << on(newYork, 3, 8) << u"06:59"_s << QTime(1, 59);
    // One minute after the row above, the local time moves from 01:59 to 03:00, so no stored time
    // is ever shown within the skipped hour.
    QTest::newRow("NY 03-08 07:00, the change") << on(newYork, 3, 8) << u"07:00"_s << QTime(3, 0);
    QTest::newRow("NY 03-08 07:30, after") << on(newYork, 3, 8) << u"07:30"_s << QTime(3, 30);
    QTest::newRow("NY 11-01 04:30, before") << on(newYork, 11, 1) << u"04:30"_s << QTime(0, 30);
    QTest::newRow("NY 11-01 05:30, first 01:30")
        << on(newYork, 11, 1) << u"05:30"_s << QTime(1, 30);
    // 05:30 and 06:30 UTC are both shown as 01:30. The shown time alone can't tell them apart,
    // which is why saving needs the stored text as well.
    QTest::newRow("NY 11-01 06:30, second 01:30")
        << on(newYork, 11, 1) << u"06:30"_s << QTime(1, 30);
    QTest::newRow("NY 11-01 07:30, after") << on(newYork, 11, 1) << u"07:30"_s << QTime(2, 30);
    QTest::newRow("NY 03-29 06:30") << on(newYork, 3, 29) << u"06:30"_s << QTime(2, 30);
    QTest::newRow("NY 10-25 06:30") << on(newYork, 10, 25) << u"06:30"_s << QTime(2, 30);

    QTest::newRow("Berlin 03-29 00:30, before") << on(berlin, 3, 29) << u"00:30"_s << QTime(1, 30);
    QTest::newRow("Berlin 03-29 01:00, the change")
        << on(berlin, 3, 29) << u"01:00"_s << QTime(3, 0);
    QTest::newRow("Berlin 03-29 01:30, after") << on(berlin, 3, 29) << u"01:30"_s << QTime(3, 30);
    // 22:00 UTC on the 29th is already summer time, so two hours are added and midnight of the
    // 30th is shown.
    QTest::newRow("Berlin 03-29 22:00, the next day")
        << on(berlin, 3, 29) << u"22:00"_s << QTime(0, 0);
    QTest::newRow("Berlin 10-25 23:30, into the next day")
        << on(berlin, 10, 25) << u"23:30"_s << QTime(0, 30); // rolls into 10-26, CET
    QTest::newRow("Berlin 10-25 00:30, first 02:30")
        << on(berlin, 10, 25) << u"00:30"_s << QTime(2, 30);
    QTest::newRow("Berlin 10-25 01:30, second 02:30")
        << on(berlin, 10, 25) << u"01:30"_s << QTime(2, 30);
    QTest::newRow("Berlin 10-25 02:30, after") << on(berlin, 10, 25) << u"02:30"_s << QTime(3, 30);
    QTest::newRow("Berlin 03-08 01:30") << on(berlin, 3, 8) << u"01:30"_s << QTime(2, 30);
    QTest::newRow("Berlin 11-01 01:30") << on(berlin, 11, 1) << u"01:30"_s << QTime(2, 30);
}

void TestSilenceMode::utcToLocalOnClockChangeDays()
{
    QFETCH(quiet_hours::LocalDay, day);
    QFETCH(QString, utc);
    QFETCH(QTime, local);
    // The default hour has no effect here, since every text in the table can be parsed; the
    // argument is there to reach the parameter for the day.
    QCOMPARE(quiet_hours::parseUtcToLocal(utc, quiet_hours::defaultBeginHour, day), local);
}

void TestSilenceMode::unchangedTimesGoBackAsStored_data()
{
    // A time nobody changed goes back as the frame stores it: the window saving a time left as
    // shown, and the tool's --off. On these days the way there and back differ.
    QTest::addColumn<quiet_hours::LocalDay>("day");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("convertedBack"); // what converting the shown time would send

    // 22:00 is shown as 00:00 of the 30th. Read back as 00:00 of the 29th, before the change, it
    // gives 23:00, so saving an untouched dialog would move the start by an hour.
    QTest::newRow("Berlin 03-29 22:00") << on(berlin, 3, 29) << u"22:00"_s << u"23:00"_s;
    QTest::newRow("Berlin 10-25 01:30, second 02:30")
        << on(berlin, 10, 25) << u"01:30"_s << u"00:30"_s;
    QTest::newRow("NY 11-01 06:30, second 01:30") << on(newYork, 11, 1) << u"06:30"_s << u"05:30"_s;
    // The control row: 07:00 shows as 03:00 and converts back to 07:00, so both ways agree.
    QTest::newRow("NY 03-08 07:00") << on(newYork, 3, 8) << u"07:00"_s << u"07:00"_s;
    // Shown as 22:00 of the day before (EST); 22:00 of this day is EDT.
    QTest::newRow("NY 03-08 03:00, shown the evening before")
        << on(newYork, 3, 8) << u"03:00"_s << u"02:00"_s;
}

void TestSilenceMode::unchangedTimesGoBackAsStored()
{
    QFETCH(quiet_hours::LocalDay, day);
    QFETCH(QString, stored);
    QFETCH(QString, convertedBack);
    const QTime shown = quiet_hours::parseUtcToLocal(stored, quiet_hours::defaultBeginHour, day);
    // Confirms that plain conversion gives the value in the table, so the next check really tells
    // the stored text from a converted one.
    QCOMPARE(quiet_hours::localToUtcTimeString(shown, day), convertedBack);
    QCOMPARE(quiet_hours::utcTextToSend(shown, stored, day), stored);
    // Nothing stored, or nothing usable: the default hour, converted as before.
    QCOMPARE(quiet_hours::utcTextToSend(QTime(23, 0), QString(), day),
             quiet_hours::localToUtcTimeString(QTime(23, 0), day));
    // An hour that can't be read is shown from the default, and saving it unchanged sends a proper
    // time; the unusable text is not handed back to the frame.
    QCOMPARE(
        quiet_hours::utcTextToSend(
            quiet_hours::parseUtcToLocal(u"xx:15"_s, quiet_hours::defaultBeginHour, day),
            u"xx:15"_s, day),
        quiet_hours::localToUtcTimeString(
            quiet_hours::parseUtcToLocal(u"xx:15"_s, quiet_hours::defaultBeginHour, day), day));
}

void TestSilenceMode::windowOnClockChangeDays_data()
{
    // Carries its own zone, so one process with a fixed local time can act as a window in Berlin
    // or New York.
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("storedBegin");
    QTest::addColumn<QString>("shownBegin");
    QTest::addColumn<QTime>("pickedEnd"); // none: left as shown
    // The exact body expected: the start as stored, the end converted from the picked time. In the
    // New York spring row 02:30 on the UTC-5 clock becomes 07:30.
    QTest::addColumn<QByteArray>("sent");

    // Berlin's spring day: 02:30 does not exist; it is sent as 02:30 on the winter clock. The
    // start, left as shown, goes back as stored (converting it back would give 23:00).
    QTest::newRow("Berlin 03-29")
        << QDateTime(QDate(2026, 3, 29), QTime(12, 0), zone(berlin)) << u"22:00"_s << u"12:00 AM"_s
        << QTime(2, 30)
        << QByteArray(R"({"silence_on":false,"silence_begin":"22:00","silence_end":"01:30"})");
    // Berlin's autumn day: 01:30 UTC is the second 02:30 and goes back as it is; 02:30 chosen is
    // the first one.
    QTest::newRow("Berlin 10-25")
        << QDateTime(QDate(2026, 10, 25), QTime(12, 0), zone(berlin)) << u"01:30"_s << u"2:30 AM"_s
        << QTime(2, 30)
        << QByteArray(R"({"silence_on":false,"silence_begin":"01:30","silence_end":"00:30"})");
    // New York's spring day: five hours behind on the winter clock.
    QTest::newRow("NY 03-08") << QDateTime(QDate(2026, 3, 8), QTime(12, 0), zone(newYork))
                              << u"03:00"_s << u"10:00 PM"_s << QTime(2, 30)
                              << QByteArray(R"({"silence_on":false,"silence_begin":"03:00",)"
                                            R"("silence_end":"07:30"})");
    // New York's autumn day: the repeated 01:30 chosen is the first.
    QTest::newRow("NY 11-01") << QDateTime(QDate(2026, 11, 1), QTime(12, 0), zone(newYork))
                              << u"06:30"_s << u"1:30 AM"_s << QTime(1, 30)
                              << QByteArray(R"({"silence_on":false,"silence_begin":"06:30",)"
                                            R"("silence_end":"05:30"})");
}

// Repeats the table cases through the real dialog and picker, to show that the window hands its
// clock's date and zone to the conversions in both directions.
void TestSilenceMode::windowOnClockChangeDays()
{
    QFETCH(QDateTime, now);
    QFETCH(QString, storedBegin);
    QFETCH(QString, shownBegin);
    QFETCH(QTime, pickedEnd);
    QFETCH(QByteArray, sent);

    // The stored end of 12:00 UTC shows as a time between 7:00 AM and 2:00 PM in these rows, never
    // as the picked 1:30 or 2:30 AM, so the end counts as changed.
    SilenceScene scene(true, storedBegin, u"12:00"_s, false, now);
    QVERIFY(scene.ready);
    SilenceModeDialog *dialog = scene.open();
    QVERIFY(dialog);
    QCOMPARE(shownTime(dialog->fromField()), shownBegin);

    QTest::mouseClick(dialog->toField(), Qt::LeftButton);
    QTRY_VERIFY(test::topDialog<TimePickerDialog>(scene.page));
    auto *picker = test::topDialog<TimePickerDialog>(scene.page);
    // Turns a 24-hour value into what the 12-hour field takes: 0 and 12 both become 12, and 14
    // becomes 2. AM or PM is chosen separately below.
    picker->hourField()->setValue(pickedEnd.hour() % 12 == 0 ? 12 : pickedEnd.hour() % 12);
    picker->minuteField()->setValue(pickedEnd.minute());
    QTest::mouseClick(pickedEnd.hour() < 12 ? picker->amButton() : picker->pmButton(),
                      Qt::LeftButton);
    QVERIFY(test::clickDialogButton(picker, u"ok"_s));

    QTest::mouseClick(dialog->enableSwitch(), Qt::LeftButton); // off: the times go along
    QVERIFY(test::clickDialogButton(dialog, u"save"_s));
    // The save is asynchronous; the message marks its completion, so the request log is read only
    // after this.
    QTRY_COMPARE(scene.rig.messageBar().currentText(), u"Silence mode disabled"_s);
    QCOMPARE(scene.settingsBodies(), QList<QByteArray>{sent});
}

QTEST_MAIN(TestSilenceMode)
#include "tst_silence_mode.moc"
