// The frame's log screens driven as a user would, against a simulated frame over loopback.

#include "app/routes.h"
#include "kit/common_app_bar.h"
#include "kit/confirm_dialog.h"
#include "kit/option_picker_dialog.h"
#include "kit/row_button.h"
#include "kit/toggle_switch.h"
#include "screens/logs/device_log_sections.h"
#include "screens/logs/device_logs_page.h"
#include "screens/logs/log_detail_page.h"
#include "session/device_logs_session.h"
#include "sim/frame_simulator.h"
#include "utils/async.h"

#include "device_screen.h"
#include "screen_rig.h"
#include "task_helpers.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>

#include <memory>

using namespace Qt::StringLiterals;
using namespace quillora;

namespace {

/// The log screen on its own in the window, for a frame served by a simulator (with no WiFi
/// address in the record when `onWifi` is false).
struct LogsScene : test::ScreenRig
{
    // The scene is window, simulator and page in one. Build it first, seed the simulator through
    // `rest`, then call open(), because the page reads the configuration and the file list when it
    // opens.
    explicit LogsScene(bool onWifi = true)
        : ScreenRig({900, 760}, {}, onWifi)
    {}

    /// Opens "/device_logs"; with `loaded`, waits until both loads have ended.
    DeviceLogsPage *open(bool loaded = true)
    {
        // The qualified call is needed because this open() hides the one in the base. `page` is
        // set even when the wait below times out, so callers check the returned pointer, not the
        // member.
        page = ScreenRig::open<DeviceLogsPage>(routes::deviceLogs);
        // A null page ends the condition before the lambda can use it, and with `loaded` false
        // nothing is waited for. The wait gives up after five seconds, the Qt Test default, and
        // then null is returned.
        if (!page || (loaded && !QTest::qWaitFor([&] {
                          return !page->session().isLoadingConfig() &&
                                 !page->session().isLoadingList();
                      })))
            return nullptr;
        return page;
    }

    /// Opens the file `name` from the list; its detail screen.
    LogDetailPage *openFile(const QString &name)
    {
        // Only the first row with this title is clicked. If no row has it, nothing is clicked and
        // the wait below runs out, so a wrong name comes back as null and not as a crash.
        for (RowButton *row : page->filesSection()->rows()) {
            if (row->title() == name) {
                QTest::mouseClick(row, Qt::LeftButton);
                break;
            }
        }
        // The detail page opens some time after the click, so it is polled for. Its text may still
        // be loading when this returns; callers wait for the text view themselves.
        if (!QTest::qWaitFor([&] { return rig.page<LogDetailPage>() != nullptr; }))
            return nullptr;
        return rig.page<LogDetailPage>();
    }

    // The titles come in the order of rows(), so comparing with a fixed list checks the sorting as
    // well as the names.
    QStringList shownFiles() const
    {
        QStringList names;
        for (RowButton *row : page->filesSection()->rows())
            names.append(row->title());
        return names;
    }

    // The page reads its configuration from this same path, so the method is checked too and only
    // the writes are kept. The bodies are raw bytes in order of arrival: comparing them checks the
    // number of writes, the key order and the spacing.
    QList<QByteArray> configBodies() const
    {
        QList<QByteArray> bodies;
        for (const auto &request : rest->requests())
            if (request.path == u"/log/config" && request.method == "PUT")
                bodies.append(request.body);
        return bodies;
    }

    // The bar may still hold the text of an earlier action. Tests that wait for an answer from the
    // frame therefore poll this until the expected text appears.
    QString message() { return rig.messageBar().currentText(); }

    // Null until open() has run; shownFiles() and openFile() use it without a check.
    DeviceLogsPage *page = nullptr;
};

// A canned reply for one HTTP method. With the default "GET" a fault on "/log/config" concerns
// loading; passing "PUT" or "DELETE" aims it at the change itself. Where the fault applies is
// given separately, as the path in setFault().
sim::Fault answer(int status, QByteArray body, QByteArray method = "GET")
{
    // Fields not set here keep their defaults, and a caller may still add to the result, as
    // refusedChangeSpringsBack() does with a delay.
    sim::Fault fault;
    fault.method = std::move(method);
    fault.status = status;
    fault.body = std::move(body);
    return fault;
}

} // namespace

// Qt Test runs these slots in the order they are declared. A slot ending in `_data` is not a test:
// it fills the table for the slot of the same name, which then runs once for each row. A new table
// must keep that naming or its test finds no data.
class TestDeviceLogs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    // Called before each test function and again before each row of a table.
    void init();

    void displayText_data();
    void displayText();
    void newestFirst();

    void listsFilesNewestFirst();
    void retentionShown_data();
    void retentionShown();
    void loggingOffDisablesRetentionButKeepsIt();
    void retentionPicker();
    void choosingTheCurrentRetentionStillSends();
    void refusedChangeSpringsBack_data();
    void refusedChangeSpringsBack();
    void deleteAllLogs();
    void deleteAllRefused();
    void notOnWifi();
    void configCannotBeRead();
    void listCannotBeRead();
    void detailShowsTheTextAndCopiesIt();
    void detailFailureAndRetry();
    void largeLogFile();
};

void TestDeviceLogs::initTestCase()
{
    test::initDeviceScreenTests(u"tst_device_logs"_s);
}

void TestDeviceLogs::init()
{
    // Starts from fresh settings, so what one test or row stores cannot change the next.
    test::resetSettings();
}

void TestDeviceLogs::displayText_data()
{
    // How a log file's bytes are shown, and the file's own text that "Copy" puts on the
    // clipboard (only bytes that are no UTF-8 replaced).
    QTest::addColumn<QByteArray>("bytes");
    // The two texts differ on purpose: `shown` makes control characters visible and unifies line
    // ends, while `copied` keeps both as they are in the file.
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("copied");
    QTest::newRow("plain") << QByteArray("boot ok\n") << u"boot ok\n"_s << u"boot ok\n"_s;
    QTest::newRow("tab kept") << QByteArray("a\tb") << u"a\tb"_s << u"a\tb"_s;
    // CR LF counts as one break, not two, and a lone CR is a break as well: "a\r\nb\rc" shows as
    // three lines. The copy keeps the CRs.
    QTest::newRow("CRLF and CR are line breaks")
        << QByteArray("a\r\nb\rc") << u"a\nb\nc"_s << u"a\r\nb\rc"_s;
    // A control character is shown by its symbol in the Unicode Control Pictures block, at U+2400
    // plus its code: 0x1b becomes U+241B. The rest of the colour sequence, "[31m", is ordinary
    // text and stays.
    QTest::newRow("escape made visible")
        << QByteArray("\x1b[31mred") << u"\u241b[31mred"_s << u"\u001b[31mred"_s;
    // The length 4 has to be given, because without it both strings would end at the NUL after
    // "a".
    QTest::newRow("NUL and BEL") << QByteArray("a\0b\x07", 4) << u"a\u2400b\u2407"_s
                                 << QString::fromUtf8("a\0b\x07", 4);
    // DEL does not follow the U+2400 sum: 0x7f would give U+247F, but its symbol is U+2421.
    QTest::newRow("DEL") << QByteArray("x\x7f") << u"x\u2421"_s << u"x\u007f"_s;
    // The bytes C2 85 are the UTF-8 form of U+0085. Controls from 0x80 up have no symbol in that
    // block, so the code is shown in hex between angle brackets.
    QTest::newRow("C1 control") << QByteArray("a\xc2\x85z") << u"a<85>z"_s << u"a\u0085z"_s;
    QTest::newRow("UTF-8 text") << QByteArray("caf\xc3\xa9 \xe2\x9c\x93") << u"caf\u00e9 \u2713"_s
                                << u"caf\u00e9 \u2713"_s;
    // The literal is split because "b" is a hex digit: in one piece the compiler would read
    // "\xffb" as a single escape.
    QTest::newRow("invalid byte") << QByteArray("a\xff"
                                                "b")
                                  << u"a\ufffdb"_s << u"a\ufffdb"_s;
    // A file cut short in a character keeps its end visible: a replacement for each byte.
    QTest::newRow("cut sequence at the end")
        << QByteArray("ok\xe2\x9c") << u"ok\ufffd\ufffd"_s << u"ok\ufffd\ufffd"_s;
}

void TestDeviceLogs::displayText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    QFETCH(QString, copied);
    // Both conversions are static, so they are checked on bare bytes with no page or simulator.
    QCOMPARE(LogDetailSession::displayText(bytes), shown);
    QCOMPARE(LogDetailSession::fileText(bytes), copied);
}

void TestDeviceLogs::newestFirst()
{
    // The expected order is that of descending text comparison. The two names of 2024-03-01 first
    // differ after the date, where "_" (0x5f) sorts above "." (0x2e), so the "_2" file comes
    // before the plain one.
    const QStringList names{u"2024-01-05.log"_s, u"2024-03-01.log"_s, u"2023-12-31.log"_s,
                            u"2024-03-01_2.log"_s};
    QCOMPARE(DeviceLogsSession::newestFirst(names),
             (QStringList{u"2024-03-01_2.log"_s, u"2024-03-01.log"_s, u"2024-01-05.log"_s,
                          u"2023-12-31.log"_s}));
}

void TestDeviceLogs::listsFilesNewestFirst()
{
    LogsScene scene;
    // Added as middle, newest, oldest, so neither the order of adding nor its reverse would pass.
    scene.rest->addLogFile(u"2024-01-05.log"_s, "a");
    scene.rest->addLogFile(u"2024-03-01.log"_s, "b");
    scene.rest->addLogFile(u"2023-12-31.log"_s, "c");
    QVERIFY(scene.open());
    QCOMPARE(scene.page->appBar()->title(), u"Device Logs"_s);
    QCOMPARE(scene.shownFiles(),
             (QStringList{u"2024-03-01.log"_s, u"2024-01-05.log"_s, u"2023-12-31.log"_s}));
    QVERIFY(scene.page->deleteAllButton()->isVisible());
    QCOMPARE(scene.page->deleteAllButton()->toolTip(), u"Delete all logs"_s);
    QCOMPARE(scene.page->deleteAllButton()->accessibleName(), u"Delete all logs"_s);
    // Configuration as the frame has it: off by default, 7 days.
    QVERIFY(!scene.page->configSection()->loggingSwitch()->isChecked());
    QCOMPARE(scene.page->configSection()->retentionRow()->subtitleLabel()->text(), u"7 days"_s);
    // The row shows its value while logging is off, but cannot be used.
    QVERIFY(!scene.page->configSection()->retentionRow()->isEnabled());
}

// A missing or null "log_keep_days" falls back to 7 and a missing "log_on" to off, whereas a value
// of the wrong type makes the whole answer count as unreadable.
void TestDeviceLogs::retentionShown_data()
{
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<QString>("subtitle"); // empty: the error state
    QTest::addColumn<bool>("on");
    QTest::newRow("no log_keep_days") << QByteArray("{\"log_on\":true}") << u"7 days"_s << true;
    QTest::newRow("log_keep_days null")
        << QByteArray("{\"log_on\":true,\"log_keep_days\":null}") << u"7 days"_s << true;
    QTest::newRow("0 is forever") << QByteArray("{\"log_on\":true,\"log_keep_days\":0}")
                                  << u"Keep forever"_s << true;
    // The days are read and shown even though logging is off; only the row is disabled, which the
    // last check of the test covers through `on`.
    QTest::newRow("14 days") << QByteArray("{\"log_on\":false,\"log_keep_days\":14}")
                             << u"14 days"_s << false;
    QTest::newRow("nothing at all") << QByteArray("{}") << u"7 days"_s << false;
    // The number 1 is not taken for true, and the valid 3 days beside it do not rescue the answer.
    QTest::newRow("log_on not a boolean")
        << QByteArray("{\"log_on\":1,\"log_keep_days\":3}") << QString() << false;
    QTest::newRow("log_keep_days a text")
        << QByteArray("{\"log_on\":true,\"log_keep_days\":\"3\"}") << QString() << false;
    QTest::newRow("not JSON") << QByteArray("<html>") << QString() << false;
}

void TestDeviceLogs::retentionShown()
{
    QFETCH(QByteArray, config);
    QFETCH(QString, subtitle);
    QFETCH(bool, on);
    LogsScene scene;
    // Status 200 with a body of our own: the request succeeds, so only the reading of the content
    // can lead to the error state.
    scene.rest->setFault(u"/log/config"_s, answer(200, config));
    QVERIFY(scene.open());
    // The return ends only this row of the table. `on` has no meaning for the error rows and is
    // not looked at.
    if (subtitle.isEmpty()) {
        QCOMPARE(scene.page->errorShown(), u"Failed to connect to device"_s);
        return;
    }
    QCOMPARE(scene.page->errorShown(), QString());
    QCOMPARE(scene.page->configSection()->retentionRow()->subtitleLabel()->text(), subtitle);
    QCOMPARE(scene.page->configSection()->loggingSwitch()->isChecked(), on);
    QCOMPARE(scene.page->configSection()->retentionRow()->isEnabled(), on);
}

void TestDeviceLogs::loggingOffDisablesRetentionButKeepsIt()
{
    LogsScene scene;
    scene.rest->setLogConfig(true, 14);
    QVERIFY(scene.open());
    LogConfigSection *config = scene.page->configSection();
    QVERIFY(config->loggingSwitch()->isChecked());
    QVERIFY(config->retentionRow()->isEnabled());
    QCOMPARE(config->loggingSwitch()->accessibleName(), u"Enable Logging"_s);

    QTest::mouseClick(config->loggingSwitch(), Qt::LeftButton);
    // The message appears once the frame has answered, so waiting for it here lets the checks
    // below compare at once.
    QTRY_COMPARE(scene.message(), u"Settings updated"_s);
    QVERIFY(!scene.rest->logOn());
    QCOMPARE(scene.rest->logKeepDays(), qint64(14));
    // One click makes exactly one write, and it carries both settings. The days go along
    // unchanged, which is how the frame still has 14 after logging was switched off.
    QCOMPARE(scene.configBodies(), QList<QByteArray>{"{\"log_on\":false,\"log_keep_days\":14}"});
    QVERIFY(!config->loggingSwitch()->isChecked());
    QVERIFY(!config->retentionRow()->isEnabled());
    QCOMPARE(config->retentionRow()->subtitleLabel()->text(), u"14 days"_s);

    // A disabled row opens nothing.
    QTest::mouseClick(config->retentionRow(), Qt::LeftButton);
    // That something does not appear cannot be polled for, so the event loop is given a fixed 100
    // ms in which a dialog could have opened.
    QTest::qWait(100);
    QVERIFY(!test::topDialog<OptionPickerDialog>(scene.page));
}

void TestDeviceLogs::retentionPicker()
{
    LogsScene scene;
    scene.rest->setLogConfig(true, 7);
    QVERIFY(scene.open());
    QTest::mouseClick(scene.page->configSection()->retentionRow(), Qt::LeftButton);
    QTRY_VERIFY(test::topDialog<OptionPickerDialog>(scene.page));
    auto *picker = test::topDialog<OptionPickerDialog>(scene.page);
    QCOMPARE(picker->title(), u"Retention Period"_s);
    QStringList labels;
    for (RowButton *row : picker->rows())
        labels.append(row->title());
    QCOMPARE(labels,
             (QStringList{u"Forever"_s, u"3 days"_s, u"7 days"_s, u"14 days"_s, u"30 days"_s}));
    // Rows count from 0 in the order above: Forever 0, 3 days 1, 7 days 2. The picker opens on the
    // value the frame holds.
    QCOMPARE(picker->currentRow(), 2);
    // Escape closes it without a change.
    QTest::keyClick(picker, Qt::Key_Escape);
    QTRY_VERIFY(!test::topDialog<OptionPickerDialog>(scene.page));
    // Closing with Escape must not write even the unchanged value, unlike choosing the current
    // row, which does send.
    QVERIFY(scene.configBodies().isEmpty());

    QTest::mouseClick(scene.page->configSection()->retentionRow(), Qt::LeftButton);
    QTRY_VERIFY(test::topDialog<OptionPickerDialog>(scene.page));
    // The picker is a new dialog after the first one closed, so the old pointer must not be used
    // again.
    picker = test::topDialog<OptionPickerDialog>(scene.page);
    QTest::mouseClick(picker->rows().at(0), Qt::LeftButton);
    QTRY_COMPARE(scene.message(), u"Settings updated"_s);
    // "Forever" travels as 0 days. The row then words it as "Keep forever", not with the picker's
    // label.
    QCOMPARE(scene.rest->logKeepDays(), qint64(0));
    QVERIFY(scene.rest->logOn());
    QCOMPARE(scene.page->configSection()->retentionRow()->subtitleLabel()->text(),
             u"Keep forever"_s);
}

void TestDeviceLogs::choosingTheCurrentRetentionStillSends()
{
    LogsScene scene;
    scene.rest->setLogConfig(true, 30);
    QVERIFY(scene.open());
    QTest::mouseClick(scene.page->configSection()->retentionRow(), Qt::LeftButton);
    QTRY_VERIFY(test::topDialog<OptionPickerDialog>(scene.page));
    auto *picker = test::topDialog<OptionPickerDialog>(scene.page);
    // 30 days is the last of the five rows, index 4. Clicking it chooses what is already set.
    QCOMPARE(picker->currentRow(), 4);
    QTest::mouseClick(picker->rows().at(4), Qt::LeftButton);
    // The same value is written again and confirmed like a change. The request arrives after the
    // click returns, hence the polling.
    QTRY_COMPARE(scene.configBodies(), QList<QByteArray>{"{\"log_on\":true,\"log_keep_days\":30}"});
    QTRY_COMPARE(scene.message(), u"Settings updated"_s);
}

void TestDeviceLogs::refusedChangeSpringsBack_data()
{
    QTest::addColumn<int>("status");
    // 204 lies in the 2xx range, yet the page must treat it as a refusal: a check for "any 2xx"
    // would fail this row.
    QTest::newRow("204 is no success here") << 204;
    QTest::newRow("500") << 500;
}

void TestDeviceLogs::refusedChangeSpringsBack()
{
    QFETCH(int, status);
    LogsScene scene;
    scene.rest->setLogConfig(false, 3);
    QVERIFY(scene.open());
    sim::Fault refusal = answer(status, {}, "PUT");
    // Without the delay the refusal could come in before the check after the click, and the moment
    // in which the switch shows the user's choice would be missed.
    refusal.delay = std::chrono::milliseconds(200);
    // Set after open(), and for PUT only, so the page first loads the real state, off and 3 days,
    // to which it must return.
    scene.rest->setFault(u"/log/config"_s, refusal);
    ToggleSwitch *toggle = scene.page->configSection()->loggingSwitch();
    QTest::mouseClick(toggle, Qt::LeftButton);
    QVERIFY(toggle->isChecked()); // the user's move shows while the frame answers
    QTRY_COMPARE(scene.message(), u"Failed to update settings"_s);
    QVERIFY(!toggle->isChecked());
    // The session must fall back along with the switch; otherwise the next write would send a
    // state the frame never took.
    QVERIFY(!scene.page->session().logOn());
    QCOMPARE(scene.page->configSection()->retentionRow()->subtitleLabel()->text(), u"3 days"_s);
}

void TestDeviceLogs::deleteAllLogs()
{
    {
        // The inner block ends this scene before the second one is built, so two windows and
        // simulators do not exist side by side.
        LogsScene scene;
        QVERIFY(scene.open());
        // Nothing to delete: no delete button.
        QVERIFY(scene.page->filesSection()->isEmptyShown());
        // isHidden() asks about the button itself, while !isVisible() would also hold if just a
        // parent were hidden.
        QVERIFY(scene.page->deleteAllButton()->isHidden());
    }

    LogsScene withFiles;
    withFiles.rest->addLogFile(u"2024-05-01.log"_s, "x");
    withFiles.rest->addLogFile(u"2024-05-02.log"_s, "y");
    QVERIFY(withFiles.open());
    QToolButton *remove = withFiles.page->deleteAllButton();
    QVERIFY(remove->isVisible());

    // "Cancel" keeps them.
    QTest::mouseClick(remove, Qt::LeftButton);
    QTRY_VERIFY(test::topDialog<DeleteConfirmDialog>(withFiles.page));
    auto *dialog = test::topDialog<DeleteConfirmDialog>(withFiles.page);
    QCOMPARE(dialog->title(), u"Delete All Logs"_s);
    QVERIFY(dialog->findChild<QLabel *>());
    QVERIFY(test::clickDialogButton(dialog, u"cancel"_s));
    QTRY_VERIFY(!test::topDialog<DeleteConfirmDialog>(withFiles.page));
    // Read from the simulator, not from the list on screen: cancelling must leave the frame's
    // files alone.
    QCOMPARE(withFiles.rest->logFileNames().size(), 2);

    QTest::mouseClick(remove, Qt::LeftButton);
    QTRY_VERIFY(test::topDialog<DeleteConfirmDialog>(withFiles.page));
    dialog = test::topDialog<DeleteConfirmDialog>(withFiles.page);
    // The question may be in whichever label of the dialog; `|=` keeps a hit when later labels do
    // not match.
    bool textFound = false;
    for (QLabel *label : dialog->findChildren<QLabel *>())
        textFound |= label->text() ==
                     u"Are you sure you want to delete all log files? This cannot be undone."_s;
    QVERIFY(textFound);
    QVERIFY(test::clickDialogButton(dialog, u"delete"_s));
    QTRY_COMPARE(withFiles.message(), u"All logs deleted"_s);
    QVERIFY(withFiles.rest->logFileNames().isEmpty());
    QVERIFY(withFiles.page->filesSection()->isEmptyShown());
    QVERIFY(withFiles.page->deleteAllButton()->isHidden());
}

void TestDeviceLogs::deleteAllRefused()
{
    LogsScene scene;
    scene.rest->addLogFile(u"2024-05-01.log"_s, "x");
    QVERIFY(scene.open());
    // The fault is set once the list is loaded and only answers DELETE.
    scene.rest->setFault(u"/log"_s, answer(500, "no", "DELETE"));
    QTest::mouseClick(scene.page->deleteAllButton(), Qt::LeftButton);
    QTRY_VERIFY(test::topDialog<DeleteConfirmDialog>(scene.page));
    QVERIFY(test::clickDialogButton(test::topDialog<DeleteConfirmDialog>(scene.page), u"delete"_s));
    QTRY_COMPARE(scene.message(), u"Failed to delete logs"_s);
    // The row goes only when the frame has confirmed, so after a refusal the list still shows the
    // file.
    QCOMPARE(scene.shownFiles(), QStringList{u"2024-05-01.log"_s});
}

void TestDeviceLogs::notOnWifi()
{
    LogsScene scene(false);
    // With no address there is no load to wait for, so the error is polled for instead.
    QVERIFY(scene.open(false));
    QTRY_COMPARE(scene.page->errorShown(), u"Device not connected"_s);
    QCOMPARE(scene.page->retryButton()->text(), u"Retry"_s);
    // Visible is not enough for a click: until the layout has run the button may have no height,
    // and the click would miss it.
    QTRY_VERIFY(scene.page->retryButton()->isVisible() && scene.page->retryButton()->height() > 0);
    QTest::mouseClick(scene.page->retryButton(), Qt::LeftButton);
    // The wording changes after a retry, which also tells the new attempt from the first. Neither
    // one sends a request, as there is no address to send it to.
    QTRY_COMPARE(scene.page->errorShown(), u"Failed to connect to device"_s);
    QVERIFY(scene.rest->requests().isEmpty());
}

void TestDeviceLogs::configCannotBeRead()
{
    LogsScene scene;
    scene.rest->addLogFile(u"2024-05-01.log"_s, "x");
    scene.rest->setFault(u"/log/config"_s, answer(500, "broken"));
    QVERIFY(scene.open());
    // The list request would succeed, but without the configuration the page shows the error.
    QCOMPARE(scene.page->errorShown(), u"Failed to connect to device"_s);
    scene.rest->clearFaults();
    // F5 tries again, as "Retry" does.
    QTRY_VERIFY(scene.page->retryButton()->isVisible());
    scene.page->retryButton()->setFocus();
    QTest::keyClick(scene.page->retryButton(), Qt::Key_F5);
    QTRY_COMPARE(scene.shownFiles(), QStringList{u"2024-05-01.log"_s});
    QCOMPARE(scene.page->errorShown(), QString());
}

void TestDeviceLogs::listCannotBeRead()
{
    LogsScene scene;
    scene.rest->addLogFile(u"2024-05-01.log"_s, "x");
    scene.rest->setFault(u"/log/list"_s, answer(500, "broken"));
    QVERIFY(scene.open());
    // Unlike a failed configuration, a failed list is no page error: the files section just looks
    // empty, even though the frame holds a file.
    QCOMPARE(scene.page->errorShown(), QString());
    QVERIFY(scene.page->filesSection()->isEmptyShown());
}

void TestDeviceLogs::detailShowsTheTextAndCopiesIt()
{
    LogsScene scene;
    // One text with the cases of displayText() mixed together: CR LF, escape sequences, an invalid
    // byte, a C1 control and DEL.
    const QByteArray bytes("[00:01] boot\r\n[00:02] \x1b[1mwifi\x1b[0m ok\n[00:03] bad \xff byte\n"
                           "[00:04] next line\xc2\x85\x7f\n");
    scene.rest->addLogFile(u"2024-05-01 boot.log"_s, bytes);
    QVERIFY(scene.open());
    // The space in the name cannot stand as it is in a request path, so opening this file also
    // checks that the name survives the trip.
    LogDetailPage *detail = scene.openFile(u"2024-05-01 boot.log"_s);
    QVERIFY(detail);
    QCOMPARE(detail->appBar()->title(), u"2024-05-01 boot.log"_s);
    QTRY_VERIFY(detail->textView()->isVisible());
    const QString expected = u"[00:01] boot\n[00:02] \u241b[1mwifi\u241b[0m ok\n[00:03] bad "
                             u"\ufffd byte\n[00:04] next line<85>\u2421\n"_s;
    QCOMPARE(detail->textView()->toPlainText(), expected);
    QVERIFY(detail->textView()->isReadOnly());
    // Read-only alone would not ensure this: the text must stay selectable by keyboard as well as
    // by mouse.
    QVERIFY(detail->textView()->textInteractionFlags() & Qt::TextSelectableByKeyboard);
    QVERIFY(detail->textView()->textInteractionFlags() & Qt::TextSelectableByMouse);

    QCOMPARE(detail->copyButton()->toolTip(), u"Copy"_s);
    QTest::mouseClick(detail->copyButton(), Qt::LeftButton);
    QCOMPARE(scene.message(), u"Copied to clipboard"_s);
    // The copy is the file's own text, as sent to support: its line ends and control characters
    // kept, only bytes that are no UTF-8 replaced.
    QCOMPARE(QGuiApplication::clipboard()->text(),
             u"[00:01] boot\r\n[00:02] \u001b[1mwifi\u001b[0m ok\n[00:03] bad \ufffd byte\n"
             u"[00:04] next line\u0085\u007f\n"_s);
    // The view keeps its visible symbols.
    QCOMPARE(detail->textView()->toPlainText(), expected);

    // Back to the list.
    scene.rig.navigator().maybePop();
    // The same pointer as before: the list page was kept beneath the detail page and not built
    // anew.
    QTRY_COMPARE(scene.rig.page<DeviceLogsPage>(), scene.page);
}

void TestDeviceLogs::detailFailureAndRetry()
{
    LogsScene scene;
    scene.rest->addLogFile(u"2024-05-01.log"_s, "line one\n");
    QVERIFY(scene.open());
    // Set after the list has loaded. The path ends in the file's name, so only the reading of this
    // file fails.
    scene.rest->setFault(u"/log/2024-05-01.log"_s, answer(500, "disk error"));
    LogDetailPage *detail = scene.openFile(u"2024-05-01.log"_s);
    QVERIFY(detail);
    QTRY_VERIFY(!detail->errorShown().isEmpty());
    QVERIFY(detail->errorShown().startsWith(u"Exception: "_s));
    // Nothing to copy yet.
    QTest::mouseClick(detail->copyButton(), Qt::LeftButton);
    QVERIFY(scene.message() != u"Copied to clipboard"_s);

    // The fault would answer the retry too, so it has to go before the click.
    scene.rest->clearFaults();
    QTest::mouseClick(detail->retryButton(), Qt::LeftButton);
    QTRY_COMPARE(detail->textView()->toPlainText(), u"line one\n"_s);
    QCOMPARE(detail->errorShown(), QString());
}

void TestDeviceLogs::largeLogFile()
{
    LogsScene scene;
    // Five megabytes of log lines.
    QByteArray bytes;
    const QByteArray line = "2024-05-01 12:00:00.000 [I] sensor: wake sensitivity 2, battery 87%\n";
    // Whole lines are added until the limit is passed. A line has 68 bytes, so this stops at 77102
    // lines, or 5242936 bytes, slightly over 5 MiB (5242880).
    while (bytes.size() < 5 * 1024 * 1024)
        bytes += line;
    scene.rest->addLogFile(u"2024-05-01.log"_s, bytes);
    QVERIFY(scene.open());
    LogDetailPage *detail = scene.openFile(u"2024-05-01.log"_s);
    QVERIFY(detail);
    // Loading and laying out this much text can take longer than the usual five seconds.
    QTRY_VERIFY_WITH_TIMEOUT(detail->textView()->isVisible(), 30000);
    QCOMPARE(detail->session().content()->size(), bytes.size());
    // Each line end closes one block, and the empty block after the last one adds 1: 77102 line
    // ends give 77103 blocks.
    QCOMPARE(detail->textView()->document()->blockCount(), int(bytes.count('\n')) + 1);
    // The view scrolls to the end without trouble.
    detail->textView()->moveCursor(QTextCursor::End);
    // Cursor positions count UTF-16 units, not bytes. The two agree here because the text is plain
    // ASCII and each line end takes one position.
    QCOMPARE(detail->textView()->textCursor().position(), int(bytes.size()));
}

// The pages are widgets, so this needs the main function that creates a full application object.
QTEST_MAIN(TestDeviceLogs)
#include "tst_device_logs.moc"
