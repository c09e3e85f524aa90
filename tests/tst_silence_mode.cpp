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
#include <QToolButton>

using namespace Qt::StringLiterals;
using namespace quillora;

namespace {

constexpr quint64 frameMac = 0xA4C1385E2F09;

QString shownTime(QPushButton *field)
{
    return field->findChild<QLabel *>(u"timeText"_s)->text();
}

/// A narrow window (the "Silence" action is in the narrow form) on a frame with quiet hours
/// stored as given (none when `begin` is empty).
struct SilenceScene
{
    SilenceScene(bool on, const QString &begin, const QString &end, bool use24HourClock = false)
        : rig({700, 900},
              [&](AppEnvironment &environment) { environment.use24HourClock = use24HourClock; })
    {
        sim::FrameIdentity id;
        id.name = u"Bedroom"_s;
        frame = rig.addWholeFrame(frameMac, id);
        frame->joinWifi(u"Home"_s);
        if (begin.isEmpty()) {
            // Firmware that reports no quiet hours at all.
            frame->rest().setReportsOptionalSettings(false);
        } else {
            HttpService http(frame->rest().baseUrl());
            test::await(http.writeSettings(json::OrderedObject()
                                               .insert(u"silence_on", on)
                                               .insert(u"silence_begin", begin)
                                               .insert(u"silence_end", end)));
            setUpWrites = 1;
        }
        page = test::openConnectedDevice(rig);
        ready = page && QTest::qWaitFor([&] {
                    return rig.devices().connectedDevice()->silenceBegin() == begin;
                });
    }

    /// Opens the dialog from the actions panel.
    SilenceModeDialog *open()
    {
        QTest::mouseClick(page->actionsPanel()->button(ActionsPanel::Action::Silence),
                          Qt::LeftButton);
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
        return bodies.mid(setUpWrites);
    }

    test::AppRig rig;
    sim::SimulatedFrame *frame = nullptr;
    DevicePage *page = nullptr;
    bool ready = false;
    qsizetype setUpWrites = 0;
};

} // namespace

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
};

void TestSilenceMode::initTestCase()
{
    test::initDeviceScreenTests(u"tst_silence_mode"_s);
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
    QTest::addColumn<int>("defaultHour");
    QTest::addColumn<QTime>("local");
    QTest::newRow("21:00 UTC") << u"21:00"_s << 23 << QTime(23, 0);
    QTest::newRow("the next day") << u"22:30"_s << 23 << QTime(0, 30);
    QTest::newRow("early") << u"05:15"_s << 6 << QTime(7, 15);
    QTest::newRow("empty: default, not converted") << QString() << 23 << QTime(23, 0);
    QTest::newRow("no colon") << u"2100"_s << 23 << QTime(23, 0);
    QTest::newRow("two colons") << u"21:00:00"_s << 6 << QTime(6, 0);
    QTest::newRow("hour not a number: default taken as UTC") << u"xx:15"_s << 23 << QTime(1, 15);
    QTest::newRow("minute not a number") << u"04:yy"_s << 6 << QTime(6, 0);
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
    QTest::newRow("midnight") << QTime(0, 0) << false << u"12:00 AM"_s;
    QTest::newRow("24 h") << QTime(7, 5) << true << u"07:05"_s;
}

void TestSilenceMode::timeText()
{
    QFETCH(QTime, time);
    QFETCH(bool, use24HourClock);
    QFETCH(QString, text);
    QCOMPARE(SilenceModeDialog::timeText(time, use24HourClock), text);
}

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
    QTRY_VERIFY(test::topDialog<SilenceModeDialog>(scene.page));
    QCOMPARE(shownTime(dialog->toField()), u"7:00 AM"_s);

    QVERIFY(test::clickDialogButton(dialog, u"save"_s));
    QTRY_COMPARE(scene.rig.messageBar().currentText(), u"Silence mode enabled"_s);
    QVERIFY(OverlayDialog::openDialogs(scene.page).isEmpty());
    const QByteArray sent = R"({"silence_on":true,"silence_begin":"05:30","silence_end":"05:00"})";
    QCOMPARE(scene.settingsBodies(), QList<QByteArray>{sent});
    QCOMPARE(scene.frame->rest().silenceBegin(), u"05:30"_s);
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
    QVERIFY(!picker->amButton());
    QCOMPARE(picker->hourField()->value(), 7);
    picker->hourField()->setValue(13);
    // The arrows count and wrap around.
    QTest::mouseClick(picker->findChild<QToolButton *>(u"timePickerMinuteDown"_s), Qt::LeftButton);
    QCOMPARE(picker->time(), QTime(13, 59));
    QTest::mouseClick(picker->findChild<QToolButton *>(u"timePickerMinuteUp"_s), Qt::LeftButton);
    QVERIFY(test::clickDialogButton(picker, u"ok"_s));
    QTRY_COMPARE(shownTime(dialog->toField()), u"13:00"_s);
    QVERIFY(test::clickDialogButton(dialog, u"save"_s));
    QTRY_COMPARE(scene.frame->rest().silenceEnd(), u"11:00"_s);
}

void TestSilenceMode::failedSaveShowsNothing()
{
    SilenceScene scene(true, u"21:00"_s, u"05:00"_s);
    QVERIFY(scene.ready);
    scene.frame->rest().setFault(u"/settings"_s, {.status = 500});
    SilenceModeDialog *dialog = scene.open();
    QVERIFY(dialog);
    QTest::mouseClick(dialog->enableSwitch(), Qt::LeftButton);
    QVERIFY(test::clickDialogButton(dialog, u"save"_s));
    QTRY_VERIFY(OverlayDialog::openDialogs(scene.page).isEmpty());
    QTest::qWait(300);
    QVERIFY(!scene.rig.messageBar().history().contains(u"Silence mode disabled"_s));
    QVERIFY(scene.rig.devices().connectedDevice()->silenceOn());
}

QTEST_MAIN(TestSilenceMode)
#include "tst_silence_mode.moc"
