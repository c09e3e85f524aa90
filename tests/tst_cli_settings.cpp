// quillora-cli's settings, log and erase commands run as a process against a simulated frame
// served by this test over loopback.

#include "cli_process.h"
#include "services/http_service.h"
#include "sim/frame_simulator.h"
#include "utils/json.h"

#include "task_helpers.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace quillora;
using namespace quillora::test;

namespace {

// Checks the tool from both ends: what the process prints and returns, and what the frame received
// or now holds. A test prepares the frame directly or over HTTP, sends its command line through
// onFrame() and cli(), then compares exit code, text and the frame's state. The tests expect 0 for
// success, 2 for wrong or unconfirmed options and 1 for a command that fails in another way.
// Refusals also check the frame's request list, so a message printed after a request had already
// gone out would not pass.
const QString tool = QStringLiteral(QUILLORA_CLI_PATH);

} // namespace

// Qt Test runs each private slot between init() and cleanup(), and a slot with a _data partner
// once for each row. The helpers are kept out of the slots section, or they would be run as tests
// too.
class TestCliSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void printsTheSettings();
    void setChangesOnlyWhatIsGiven();
    void setTrimsTheName();
    void setRefusals_data();
    void setRefusals();
    void setKeepsTheFramesOwnLongName();
    void setRefusedByTheFrame();
    void logsListNewestFirst();
    void logsGetKeepsTheBytes();
    void logsGetMissingFile();
    void logsConfig();
    void logsConfigRefused();
    void logsDeleteAll();
    void erase();

private:
    CliRun cli(const QStringList &arguments) { return runCli(tool, arguments, {}, 60000); }
    /// The arguments with --host of the test's frame after the command's word or two.
    QStringList onFrame(const QStringList &arguments) const
    {
        // The list must not be empty, since constFirst() needs an element. value(1) gives an empty
        // string for a lone "settings", where at(1) would be out of range. So {settings, set,
        // --beep, off} becomes "settings set --host ADDRESS --beep off", and {settings} becomes
        // "settings --host ADDRESS".
        const QString first = arguments.constFirst();
        const qsizetype words =
            first == u"logs" || (first == u"settings" && arguments.value(1) == u"set") ? 2 : 1;
        return arguments.mid(0, words) + QStringList{u"--host"_s, m_frame->address()} +
               arguments.mid(words);
    }
    // The bodies sent to /settings, whatever the method. Callers compare the whole list, so a
    // second, unexpected write fails a test as much as a wrong body does.
    QList<QByteArray> settingsBodies() const
    {
        QList<QByteArray> bodies;
        for (const auto &request : m_frame->requests())
            if (request.path == u"/settings")
                bodies.append(request.body);
        return bodies;
    }

    // Held by pointer so that a test can put a frame with another identity in its place. onFrame()
    // reads the address at each call, so commands run after the swap go to the new frame.
    std::unique_ptr<sim::FrameSimulator> m_frame;
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Runs before each test and each data row, so settings, logs and recorded requests don't carry
// over. Tests that expect an empty request list or an exact list of bodies depend on this.
void TestCliSettings::init()
{
    m_frame = std::make_unique<sim::FrameSimulator>();
    QVERIFY(m_frame->start());
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestCliSettings::cleanup()
{
    m_frame.reset();
    m_dir.reset();
}

void TestCliSettings::printsTheSettings()
{
    // Set over HTTP rather than with the tool, because 45 is a value that "settings set
    // --auto-sleep" refuses. Printing must still cope with it, as "Custom (45)". The name is left
    // out of the write and keeps its first value.
    HttpService http(m_frame->baseUrl());
    test::await(http.writeSettings(json::OrderedObject()
                                       .insert(u"max_idle", qint64(45))
                                       .insert(u"idx_wake_sens", qint64(1))
                                       .insert(u"sleep_duration", qint64(86400))
                                       .insert(u"beep_on", false)));
    const CliRun run = cli(onFrame({u"settings"_s}));
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QCOMPARE(run.out, u"Name: Quillora Panora\n"
                      u"Sound Feedback: Off\n"
                      u"Auto Sleep: Custom (45)\n"
                      u"Wake Sensitivity: Low (1)\n"
                      u"Max Sleep Duration: 1 Day (86400)\n"_s);
}

// The frame gets a full record even when one option is given, so the tool has to fill the rest
// from the frame's present values.
void TestCliSettings::setChangesOnlyWhatIsGiven()
{
    const CliRun run =
        cli(onFrame({u"settings"_s, u"set"_s, u"--auto-sleep"_s, u"-1"_s, u"--beep"_s, u"off"_s}));
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QCOMPARE(run.out, u"Settings saved\n"_s);
    QCOMPARE(m_frame->maxIdle(), qint64(-1));
    QVERIFY(!m_frame->beepOn());
    // The same record the settings screen sends; the others are the frame's own values.
    QCOMPARE(settingsBodies(),
             QList<QByteArray>{"{\"name\":\"Quillora Panora\",\"max_idle\":-1,"
                               "\"idx_wake_sens\":2,\"sleep_duration\":3600,\"beep_on\":false}"});

    // The second run names neither idle time nor beep. They stay at -1 and off only if the tool
    // reads them afresh; filling in defaults would undo the first run.
    const CliRun more = cli(onFrame(
        {u"settings"_s, u"set"_s, u"--wake-sensitivity"_s, u"4"_s, u"--max-sleep"_s, u"604800"_s}));
    QVERIFY2(more.exitCode == 0, qPrintable(more.err));
    QCOMPARE(m_frame->wakeSensitivity(), qint64(4));
    QCOMPARE(m_frame->sleepDuration(), qint64(604800));
    QCOMPARE(m_frame->maxIdle(), qint64(-1));
    QVERIFY(!m_frame->beepOn());
    QVERIFY(m_frame->protocolErrors().isEmpty());
}

void TestCliSettings::setTrimsTheName()
{
    const CliRun run = cli(onFrame({u"settings"_s, u"set"_s, u"--name"_s, u"  Kitchen  "_s}));
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QCOMPARE(m_frame->name(), u"Kitchen"_s);
}

void TestCliSettings::setRefusals_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("complaint");
    // A name's length is checked against the frame's own name, which is read first.
    QTest::addColumn<bool>("readsTheFrame");
    QTest::newRow("nothing to change")
        << QStringList() << u"give at least one of --name, --beep"_s << false;
    QTest::newRow("17 bytes") << QStringList{u"--name"_s, u"ABCDEFGHIJKLMNOPQ"_s}
                              << u"--name: Name too long (17/16 bytes)"_s << true;
    // The limit counts UTF-8 bytes, not characters: 6 characters of 3 bytes make 18, over the 16
    // allowed.
    QTest::newRow("six three-byte characters")
        << QStringList{u"--name"_s, u"\u65e5\u672c\u8a9e\u306e\u540d\u524d"_s}
        << u"--name: Name too long (18/16 bytes)"_s << true;
    // Trimming comes before the check for emptiness, so three spaces count as no name. That needs
    // nothing from the frame, hence no request.
    QTest::newRow("spaces only") << QStringList{u"--name"_s, u"   "_s}
                                 << u"--name: Name cannot be empty"_s << false;
    QTest::newRow("idle outside the table")
        << QStringList{u"--auto-sleep"_s, u"45"_s}
        << u"--auto-sleep takes one of -1, 10, 30, 60, 120, 180, 300, 600"_s << false;
    QTest::newRow("wake 5") << QStringList{u"--wake-sensitivity"_s, u"5"_s}
                            << u"--wake-sensitivity takes one of 0, 1, 2, 3, 4"_s << false;
    // 3600 is what a new simulated frame holds, yet it can't be chosen here. The tables limit what
    // the user gives, not the frame's own values that are sent back unchanged.
    QTest::newRow("sleep of an hour")
        << QStringList{u"--max-sleep"_s, u"3600"_s}
        << u"--max-sleep takes one of 43200, 86400, 172800, 259200, 432000, 604800"_s << false;
    QTest::newRow("beep yes") << QStringList{u"--beep"_s, u"yes"_s} << u"--beep takes on or off"_s
                              << false;
}

void TestCliSettings::setRefusals()
{
    QFETCH(QStringList, options);
    QFETCH(QString, complaint);
    QFETCH(bool, readsTheFrame);
    const CliRun run = cli(onFrame(QStringList{u"settings"_s, u"set"_s} + options));
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains(complaint), qPrintable(run.err));
    // The exact list of paths shows that nothing was written: a name that is too long costs one
    // read of /deviceInfo, and the other refusals reach the frame with nothing at all.
    QStringList asked;
    for (const auto &request : m_frame->requests())
        asked.append(request.path);
    QCOMPARE(asked, readsTheFrame ? QStringList{u"/deviceInfo"_s} : QStringList());
}

void TestCliSettings::setKeepsTheFramesOwnLongName()
{
    // A frame named elsewhere with 18 bytes: its name goes back as it is with a changed setting,
    // and may be given as it is.
    m_frame =
        std::make_unique<sim::FrameSimulator>(sim::FrameIdentity{.name = u"Panora Living Room"_s});
    QVERIFY(m_frame->start());
    const CliRun beep = cli(onFrame({u"settings"_s, u"set"_s, u"--beep"_s, u"off"_s}));
    QVERIFY2(beep.exitCode == 0, qPrintable(beep.err));
    // 18 bytes would exceed the limit of 16, but the name equals the one the frame already has and
    // so is accepted.
    const CliRun named = cli(onFrame(
        {u"settings"_s, u"set"_s, u"--name"_s, u"Panora Living Room"_s, u"--beep"_s, u"on"_s}));
    QVERIFY2(named.exitCode == 0, qPrintable(named.err));
    QCOMPARE(named.out, u"Settings saved\n"_s);
    // The extra parentheses keep the comma between the two bodies from being taken as a separator
    // of macro arguments.
    QCOMPARE(settingsBodies(),
             (QList<QByteArray>{"{\"name\":\"Panora Living Room\",\"max_idle\":180,"
                                "\"idx_wake_sens\":2,\"sleep_duration\":3600,\"beep_on\":false}",
                                "{\"name\":\"Panora Living Room\",\"max_idle\":180,"
                                "\"idx_wake_sens\":2,\"sleep_duration\":3600,\"beep_on\":true}"}));
    QCOMPARE(m_frame->name(), u"Panora Living Room"_s);
}

// The name is short enough to pass the tool's own check, so the failure comes from the frame's
// answer: exit code 1, not 2, and no "Settings saved" on standard output.
void TestCliSettings::setRefusedByTheFrame()
{
    sim::Fault refusal;
    refusal.status = 500;
    m_frame->setFault(u"/settings"_s, refusal);
    const CliRun run = cli(onFrame({u"settings"_s, u"set"_s, u"--name"_s, u"Porch"_s}));
    QCOMPARE(run.exitCode, 1);
    QVERIFY(run.out.isEmpty());
    QVERIFY(run.err.contains(u"Unable to update device settings"_s));
}

void TestCliSettings::logsListNewestFirst()
{
    // Added in an order that is neither the expected one nor its reverse, so printing the files as
    // they were added, or backwards, would fail.
    m_frame->addLogFile(u"2024-01-05.log"_s, "a");
    m_frame->addLogFile(u"2024-03-01.log"_s, "b");
    m_frame->addLogFile(u"2023-12-31.log"_s, "c");
    const CliRun run = cli(onFrame({u"logs"_s, u"list"_s}));
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QCOMPARE(run.out, u"2024-03-01.log\n2024-01-05.log\n2023-12-31.log\n"_s);
}

void TestCliSettings::logsGetKeepsTheBytes()
{
    // The explicit length carries the copy past the NUL, where a plain C string would end. The
    // line break, escape sequence and 0xff would show any conversion of text on the way.
    const QByteArray bytes("boot\r\n\x1b[31m\xff\x00tail", 15);
    m_frame->addLogFile(u"2024-05-01 boot.log"_s, bytes);
    const QString file = m_dir->filePath(u"out.log"_s);
    const CliRun toFile =
        cli(onFrame({u"logs"_s, u"get"_s, u"2024-05-01 boot.log"_s, u"-o"_s, file}));
    QVERIFY2(toFile.exitCode == 0, qPrintable(toFile.err));
    QFile written(file);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), bytes);

    // Run without cli(), whose output is text: 0xff is not valid UTF-8 and would be lost in
    // decoding. The state is polled because the frame answers from this process's event loop,
    // which a blocking wait for the end would hold up.
    QProcess process;
    process.start(tool, onFrame({u"logs"_s, u"get"_s, u"2024-05-01 boot.log"_s}));
    QVERIFY(process.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(process.state() == QProcess::NotRunning, 30000);
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(process.readAllStandardOutput(), bytes);
}

void TestCliSettings::logsGetMissingFile()
{
    const CliRun run = cli(onFrame({u"logs"_s, u"get"_s, u"nope.log"_s}));
    QCOMPARE(run.exitCode, 1);
    QVERIFY(run.out.isEmpty());
    // As part of an address ".." would mean the parent folder, so it has to fail like a missing
    // file and leave the frame no malformed request to record.
    const CliRun dots = cli(onFrame({u"logs"_s, u"get"_s, u".."_s}));
    QCOMPARE(dots.exitCode, 1);
    QVERIFY(m_frame->protocolErrors().isEmpty());
}

void TestCliSettings::logsConfig()
{
    const CliRun shown = cli(onFrame({u"logs"_s, u"config"_s}));
    QVERIFY2(shown.exitCode == 0, qPrintable(shown.err));
    QCOMPARE(shown.out, u"Logging: Off\nRetention Period: 7 days\n"_s);

    // 0 is a real choice, shown below as "Keep forever", and must not be taken for an option left
    // out.
    const CliRun on = cli(onFrame({u"logs"_s, u"config"_s, u"--on"_s, u"--keep-days"_s, u"0"_s}));
    QVERIFY2(on.exitCode == 0, qPrintable(on.err));
    QCOMPARE(on.out, u"Settings updated\n"_s);
    QVERIFY(m_frame->logOn());
    QCOMPARE(m_frame->logKeepDays(), qint64(0));

    // Off keeps the retention.
    const CliRun off = cli(onFrame({u"logs"_s, u"config"_s, u"--off"_s}));
    QVERIFY2(off.exitCode == 0, qPrintable(off.err));
    QVERIFY(!m_frame->logOn());
    QCOMPARE(m_frame->logKeepDays(), qint64(0));
    const CliRun again = cli(onFrame({u"logs"_s, u"config"_s}));
    QCOMPARE(again.out, u"Logging: Off\nRetention Period: Keep forever\n"_s);

    // The retention is chosen while logging is on, as on the screen.
    const CliRun daysWhileOff = cli(onFrame({u"logs"_s, u"config"_s, u"--keep-days"_s, u"3"_s}));
    QCOMPARE(daysWhileOff.exitCode, 2);
    QCOMPARE(m_frame->logKeepDays(), qint64(0));

    // --on is given so that the refusal comes from the table of days and not from logging being
    // off.
    const CliRun badDays =
        cli(onFrame({u"logs"_s, u"config"_s, u"--on"_s, u"--keep-days"_s, u"10"_s}));
    QCOMPARE(badDays.exitCode, 2);
    QVERIFY(badDays.err.contains(u"--keep-days takes one of 0, 3, 7, 14, 30"_s));
    QVERIFY(m_frame->protocolErrors().isEmpty());
}

void TestCliSettings::logsConfigRefused()
{
    sim::Fault noContent;
    // Limited to PUT, so reading the configuration still works and only the write gets the odd
    // answer. 204 is a success in HTTP, but the tool must not report the change as saved on it.
    noContent.method = "PUT";
    noContent.status = 204;
    m_frame->setFault(u"/log/config"_s, noContent);
    const CliRun run = cli(onFrame({u"logs"_s, u"config"_s, u"--on"_s}));
    QCOMPARE(run.exitCode, 1);
    QVERIFY(run.err.contains(u"Failed to update settings"_s));
    QVERIFY(!m_frame->logOn());
}

void TestCliSettings::logsDeleteAll()
{
    m_frame->addLogFile(u"2024-05-01.log"_s, "x");
    // Without --yes the command stops before it contacts the frame. The request list is checked
    // before the confirmed run, which adds to it.
    const CliRun refused = cli(onFrame({u"logs"_s, u"delete-all"_s}));
    QCOMPARE(refused.exitCode, 2);
    QVERIFY(refused.err.contains(u"add --yes"_s));
    QCOMPARE(m_frame->logFileNames().size(), 1);
    QVERIFY(m_frame->requests().isEmpty());

    const CliRun run = cli(onFrame({u"logs"_s, u"delete-all"_s, u"--yes"_s}));
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QCOMPARE(run.out, u"All logs deleted\n"_s);
    QVERIFY(m_frame->logFileNames().isEmpty());
}

void TestCliSettings::erase()
{
    m_frame->addAlbum(u"Travel"_s);
    const CliRun refused = cli(onFrame({u"erase"_s}));
    QCOMPARE(refused.exitCode, 2);
    QVERIFY2(refused.err.contains(u"would erase all data on the frame"_s), qPrintable(refused.err));
    QVERIFY(refused.err.contains(u"--yes"_s));
    QVERIFY(m_frame->requests().isEmpty());

    // The battery case comes before the successful erase, while "Travel" still exists to show that
    // a failed erase removed nothing.
    m_frame->setBattery(5);
    const CliRun lowBattery = cli(onFrame({u"erase"_s, u"--yes"_s}));
    QCOMPARE(lowBattery.exitCode, 1);
    QVERIFY(lowBattery.err.contains(u"Unable to erase all data"_s));
    QVERIFY(m_frame->albumNames().contains(u"Travel"_s));

    m_frame->setBattery(80);
    const CliRun run = cli(onFrame({u"erase"_s, u"--yes"_s}));
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QCOMPARE(run.out, u"All data erased successfully\n"_s);
    // An erased frame is not left without albums: "default" remains.
    QCOMPARE(m_frame->albumNames(), QStringList{u"default"_s});
}

QTEST_MAIN(TestCliSettings)
#include "tst_cli_settings.moc"
