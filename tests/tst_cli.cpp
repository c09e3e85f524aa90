// quillora-cli run as a process, as a script would run it: against a simulated frame served by
// this test over loopback, with --demo, and against the mocked BlueZ of the QtBluetooth tests.

#include "bluez_mock.h"
#include "cli_process.h"
#include "imaging/edit_renderer.h"
#include "imaging/image_processor.h"
#include "models/playlist.h"
#include "models/quiet_hours.h"
#include "services/http_service.h"
#include "services/picture_sender.h"
#include "sim/frame_simulator.h"
#include "task_helpers.h"
#include "test_files.h"
#include "test_pictures.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;
using namespace quillora;
using namespace quillora::test;

namespace {

// The path is fixed at compile time by a macro, so PATH is not searched for the tool. Two tests
// pass it as an argument to another program that starts it: script(1) in progressLineOnATerminal
// and faketime in quietHoursOnClockChangeDays.
const QString tool = QStringLiteral(QUILLORA_CLI_PATH);

// The frames of support/bluez_frame_mock.py.
const QString frameUuid = u"00000000-0000-0000-0000-a1b2c3d4e5f6"_s;
// Differs from frameUuid in its last digit, f7 instead of f6. The scan test expects it to be
// listed although it advertises no name.
const QString mfgOnlyUuid = u"00000000-0000-0000-0000-a1b2c3d4e5f7"_s;
// A Bluetooth device that is in range but is no frame: the scan must leave it out, and waking it
// must end with "not found".
const QString headphonesUuid = u"00000000-0000-0000-0000-0a0b0c0d0e0f"_s;
// The object path BlueZ gives a device. Its tail is the last twelve digits of frameUuid written as
// an address: a1b2c3d4e5f6 becomes A1_B2_C3_D4_E5_F6. Change one and the other has to follow.
const QString framePath = u"/org/bluez/hci0/dev_A1_B2_C3_D4_E5_F6"_s;
// The characteristic on which the WiFi tests expect the JSON commands. It is built from framePath
// when the program starts, so it must stay below it: globals of one file are initialised in the
// order they are declared.
const QString writePath = framePath + u"/service0010/char0014"_s;
// The characteristic that takes the wake pulse, on a different service from the one that carries
// the commands. It depends on framePath in the same way as writePath.
const QString wakePath = framePath + u"/service0020/char0021"_s;

/// A failure as the tool prints it: named after the tool, on a line of its own.
QString failure(const QString &message)
{
    // The line break is part of the text, so comparing the whole of standard error with this
    // proves that the tool printed exactly one message and nothing around it.
    return u"quillora-cli: "_s + message + u'\n';
}

// Shortens the waits of the tool in the child process: with a factor of 0.01 a limit of 30 s
// passes in 0.3 s. The environment returned holds this one variable, so a test that also needs the
// temporary folder of ownTemporaryFolder() would have to merge the two.
QProcessEnvironment timeScale(double factor)
{
    QProcessEnvironment environment;
    environment.insert(u"QUILLORA_TEST_TIME_SCALE"_s, QString::number(factor));
    return environment;
}

/// The hex form bluez_frame_mock.py prints for a write without response of `bytes`.
QString commandWrite(const QByteArray &bytes)
{
    // For the single byte 0x01 this gives "01 command". toHex() writes lower-case digits with no
    // separator, which is the form the comparisons with the mock's call log rely on.
    return QString::fromLatin1(bytes.toHex()) + u" command"_s;
}

} // namespace

// Runs the tool as a child process, once or several times per test, and checks its exit code, its
// two output streams and what arrived at the other end. Qt Test calls the private slots in the
// order they are declared, and init() and cleanup() give each of them a new simulated frame and a
// new folder. The mocked BlueZ is different: it is started once, when first needed, and keeps its
// call log from test to test. The expected exit codes are 0 for success, 1 when the frame or the
// work failed, and 2 when the arguments or input files are at fault.
class TestCli : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void cleanupTestCase();

    // REST commands against a simulated frame.
    void infoAsTextAndJson();
    void listsAlbumsAndEveryPageOfImages();
    // A slot whose name ends in _data fills the table for the slot of the same name without the
    // ending. Qt Test then runs that slot once per row, with init() and cleanup() around each row.
    // The column names and types must match the QFETCH lines in the test, or the row aborts.
    void playbackCommandsReachTheFrame_data();
    void playbackCommandsReachTheFrame();
    void refusalsPrintTheUserMessage_data();
    void refusalsPrintTheUserMessage();
    void aFrameThatNeverAnswersEndsTheRun_data();
    void aFrameThatNeverAnswersEndsTheRun();

    // Pictures.
    void sendOnePictureShowsItAtOnce();
    void sendSeveralUploadsThemIntoTheAlbum();
    void sendFailures_data();
    void sendFailures();
    void optimizeWritesWhatTheFrameWouldReceive();
    void editsGoThroughTheEditRenderer();
    void sendIntoAMissingAlbum();
    void albumAndPictureCommands();
    void pullDownloadsTheAlbum();
    // Real WiFi: the simulated frame behind a slow or stalling link.
    void sendOverASlowLink_data();
    void sendOverASlowLink();
    void pullOfAStalledPictureNamesIt();
    void invalidPanelSizeSendsNothing();
    void progressLineOnATerminal();
    void firmwareUpdate();
    void quietHours();
    void quietHoursOnClockChangeDays_data();
    void quietHoursOnClockChangeDays();
    void playlistCommands();

    // The command line itself.
    void unixConventions_data();
    void unixConventions();
    void standardStreamsCarryPictures();
    void bashCompletion_data();
    void bashCompletion();
    void badUsageExitsWith2_data();
    void badUsageExitsWith2();
    void everyCommandHasHelp_data();
    void everyCommandHasHelp();

    // --demo: simulated frames inside the tool.
    void demoRestCommands();
    void demoBluetoothCommands();

    // The real QtBluetooth backend against the mocked BlueZ; in this order, on one mock.
    void bluezScanListsFrames();
    void bluezWakeWritesThePulse();
    void bluezUnknownFrameIsNotFound();
    void bluezWifiSendsCredentialsAndPrintsTheAddress_data();
    void bluezWifiSendsCredentialsAndPrintsTheAddress();
    void bluezWifiGivesUpAfterItsWait();

private:
    // The usual way to run the tool: it gives the process 60 s and returns the exit code with both
    // streams. Tests that need longer, or that start the tool through another program, call runCli
    // directly.
    CliRun cli(const QStringList &arguments, const QByteArray &input = {},
               const QProcessEnvironment &environment = {})
    {
        return runCli(tool, arguments, input, 60000, environment);
    }
    // Inserts --host and the simulated frame's address behind the command words, so tests can
    // write a command as a user would think of it. "clear" becomes "clear --host ADDR", and "album
    // create X" becomes "album create --host ADDR X". A further two-word command group has to be
    // added to the condition, or --host would land between its two words. The list must not be
    // empty, and m_frame must exist.
    QStringList onFrame(const QStringList &arguments) const
    {
        // After the command's word or two ("album create").
        const qsizetype words = arguments.constFirst() == u"album" ||
                                        arguments.constFirst() == u"image" ||
                                        arguments.constFirst() == u"playlist"
                                    ? 2
                                    : 1;
        return arguments.mid(0, words) + QStringList{u"--host"_s, m_frame->address()} +
               arguments.mid(words);
    }
    /// A PNG file of `size` in the test's folder: left half red, right half half-transparent.
    QString picture(const QString &name, QSize size);
    /// The child's temporary folder (where the optimizer writes), and the JPEG files left there.
    QProcessEnvironment ownTemporaryFolder() const;
    // Goes with ownTemporaryFolder(): it has something to find just when the tool was run with
    // that environment. Without it the list is empty whatever the tool left behind.
    QStringList leftJpegs() const;

    /// Starts the mocked BlueZ with an adapter and its frames once; skips where D-Bus cannot run.
    bool bluez();

    // New for each test and data row. Some tests reset it early to show what happens without a
    // frame; after that onFrame() can no longer be used.
    std::unique_ptr<sim::FrameSimulator> m_frame;
    // Holds the pictures, outputs and temporary files of one test. Destroying the object deletes
    // the folder with its contents.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Null until bluez() has started the mock successfully, then shared by the remaining tests up
    // to cleanupTestCase().
    std::unique_ptr<BluezMock> m_bluez;
    // Set at the first attempt, whether or not it succeeded, so that a machine without D-Bus is
    // probed once and not again by each Bluetooth test.
    bool m_bluezTried = false;
};

// Qt Test calls this before each test function and each data row. If one of the checks here fails,
// the test function itself is not run, so tests may use m_frame and m_dir without checking them.
void TestCli::init()
{
    m_frame = std::make_unique<sim::FrameSimulator>();
    QVERIFY(m_frame->start());
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// Runs after a failed test as well. Resetting a pointer that a test has already reset does
// nothing, so tests are free to drop the frame early.
void TestCli::cleanup()
{
    m_frame.reset();
    m_dir.reset();
}

// PNG keeps the pixels and the alpha channel exactly, so the optimizer in the tool and the one
// called in the test start from the same picture. A failed write is just logged, because QVERIFY
// returns without a value and cannot be used in a function that returns one; the test then fails
// where it uses the file.
QString TestCli::picture(const QString &name, QSize size)
{
    // The right half has an alpha of 128 out of 255, which needs a format with an alpha channel;
    // in an RGB format the transparency would be lost before the file is written.
    const QImage image =
        test::halvesPicture(size, Qt::red, QColor(0, 0, 255, 128), QImage::Format_ARGB32);
    const QString path = m_dir->filePath(name);
    if (!image.save(path, "PNG"))
        qWarning() << "cannot write" << path;
    return path;
}

// On Unix Qt takes its temporary folder from TMPDIR, so the optimizer's files land where
// leftJpegs() looks and not among those of other programs.
QProcessEnvironment TestCli::ownTemporaryFolder() const
{
    // mkdir() returns false when the folder exists already. That result is ignored on purpose,
    // since a test may ask for this environment more than once, as sendIntoAMissingAlbum does.
    QDir(m_dir->path()).mkdir(u"tmp"_s);
    QProcessEnvironment environment;
    environment.insert(u"TMPDIR"_s, m_dir->filePath(u"tmp"_s));
    return environment;
}

// Looks exactly one level down: in the folders inside tmp, not in tmp itself and not deeper. A
// missing tmp folder gives an empty list too, so an empty result has meaning only after a run with
// ownTemporaryFolder().
QStringList TestCli::leftJpegs() const
{
    QStringList found;
    QDir tmp(m_dir->filePath(u"tmp"_s));
    for (const QString &folder : tmp.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        found += QDir(tmp.filePath(folder)).entryList({u"*.jpg"_s}, QDir::Files);
    return found;
}

// Called once after the last test. The mock has to outlive the separate tests, so it is released
// here and not in cleanup().
void TestCli::cleanupTestCase()
{
    m_bluez.reset();
}

// --- REST -----------------------------------------------------------------------------------

void TestCli::infoAsTextAndJson()
{
    // The text form is checked at chosen positions, so a line that moves or disappears fails the
    // test even if the wording stays the same.
    const CliRun text = cli(onFrame({u"info"_s}));
    QCOMPARE(text.exitCode, 0);
    const QStringList lines = text.out.split(u'\n', Qt::SkipEmptyParts);
    // The output ends with a line break, which would add an empty last part to the split; skipping
    // empty parts leaves the twelve lines that carry text.
    QCOMPARE(lines.size(), 12);
    QCOMPARE(lines.at(0), u"Serial Number: QP73-0001"_s);
    QCOMPARE(lines.at(1), u"Bluetooth MAC: A4:C1:38:5E:2F:01"_s);
    QCOMPARE(lines.at(2), u"Name: Quillora Panora"_s);
    QCOMPARE(lines.at(3), u"WiFi IP: "_s + m_frame->address());
    QCOMPARE(lines.at(6), u"Screen Size: 800 x 480"_s);
    QCOMPARE(lines.at(10), u"File System: Ready"_s);
    // Just the label and the total are compared; the free or used amount between them is left
    // open.
    QVERIFY(lines.at(11).startsWith(u"Storage: "_s) && lines.at(11).endsWith(u" / 3.63 GB"_s));
    QVERIFY(text.err.isEmpty());

    // Gives the battery a value chosen by the test, so the 42 in the JSON must have been read from
    // the frame during the second run.
    m_frame->setBattery(42);
    const CliRun json = cli(onFrame({u"info"_s, u"--json"_s}));
    QCOMPARE(json.exitCode, 0);
    // fromJson() returns an empty document for malformed text, and every value read from it would
    // then be a default. Checking the parse error tells broken JSON apart from wrong values.
    QJsonParseError error;
    const QJsonObject object = QJsonDocument::fromJson(json.out.toUtf8(), &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(object.value(u"battery").toInteger(), 42);
    QCOMPARE(object.value(u"width").toInteger(), 800);
    QCOMPARE(object.value(u"sta_ip").toString(), m_frame->address());
    // The keys in the frame's order, as the application writes the record.
    QVERIFY(json.out.startsWith(u"{\"name\":\"Quillora Panora\",\"bt_mac\":"_s));
}

// Uses 23 pictures so that paging is exercised fully: two pages of ten and a last one of three. A
// tool that stopped after its first page would list ten names.
void TestCli::listsAlbumsAndEveryPageOfImages()
{
    QStringList names;
    for (int i = 1; i <= 23; ++i) {
        // Pads the number to two digits, so 1 gives p01.jpg and 23 gives p23.jpg. Sorting by name
        // and counting up then give the same order, and the list can be compared as a whole.
        names.append(u"p%1.jpg"_s.arg(i, 2, 10, QChar(u'0')));
        m_frame->addPicture(u"Summer & Sea"_s, names.last(), QByteArray("jpeg"));
    }
    const CliRun albums = cli(onFrame({u"albums"_s}));
    QCOMPARE(albums.exitCode, 0);
    QCOMPARE(albums.out, u"default\nSummer & Sea\n"_s);

    // Forgets the requests made by the "albums" run, so the loop below sees those of the "images"
    // run alone.
    m_frame->clearRequests();
    const CliRun images = cli(onFrame({u"images"_s, u"--album"_s, u"Summer & Sea"_s}));
    QCOMPARE(images.exitCode, 0);
    QCOMPARE(images.out.split(u'\n', Qt::SkipEmptyParts), names);
    // Pages of ten, as the album browser asks for them; the short third page is the last.
    QStringList offsets;
    for (const sim::ReceivedRequest &request : m_frame->requests()) {
        QCOMPARE(request.path, u"/gallery"_s);
        // The position in the query is fixed: the album first, the offset second. The "&" in the
        // album's name must arrive inside the value; sent unencoded it would split the query at
        // that point.
        QCOMPARE(request.query.at(0).second, u"Summer & Sea"_s);
        offsets.append(request.query.at(1).second);
    }
    // The page at offset 20 brings three names, fewer than ten, so the tool must know it has
    // reached the end and not ask for offset 30.
    QCOMPARE(offsets, (QStringList{u"0"_s, u"10"_s, u"20"_s}));
    QVERIFY(m_frame->protocolErrors().isEmpty());
}

// Each row pairs a command with the one request it must cause and the text it must print. Bodies
// are compared byte by byte, so the order of the JSON members counts as well as their values.
void TestCli::playbackCommandsReachTheFrame_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("printed");

    QTest::newRow("show") << QStringList{u"show"_s, u"--album"_s, u"Trips"_s, u"b_L.jpg"_s}
                          << u"/show"_s
                          << QByteArray(R"({"image":"/gallerys/Trips/b_L.jpg","play_type":0})")
                          << u"Playing image\n"_s;
    QTest::newRow("play")
        << QStringList{u"play"_s, u"--album"_s, u"Trips"_s, u"--duration"_s, u"45"_s} << u"/show"_s
        << QByteArray(R"({"gallery":"Trips","duration":45,"play_type":1,"image":"a.jpg"})")
        << u"Slideshow started\n"_s;
    QTest::newRow("play, one minute by default")
        << QStringList{u"play"_s, u"--album"_s, u"Trips"_s} << u"/show"_s
        << QByteArray(R"({"gallery":"Trips","duration":60,"play_type":1,"image":"a.jpg"})")
        << u"Slideshow started\n"_s;
    QTest::newRow("stop") << QStringList{u"stop"_s} << u"/stop"_s << QByteArray()
                          << u"Slideshow stopped\n"_s;
    QTest::newRow("clear") << QStringList{u"clear"_s} << u"/clearScreen"_s << QByteArray()
                           << u"Screen cleared\n"_s;
    // A successful sleep prints nothing at all, unlike the other commands here. The empty text is
    // compared like the rest, so adding a message would fail this row.
    QTest::newRow("sleep, silent")
        << QStringList{u"sleep"_s} << u"/sleep"_s << QByteArray() << QString();
}

// Prepares one album with two pictures and lets a.jpg be on show, runs the command of the row and
// then looks at the request as the frame received it.
void TestCli::playbackCommandsReachTheFrame()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(QString, printed);

    m_frame->addPicture(u"Trips"_s, u"a.jpg"_s, QByteArray("jpeg"));
    m_frame->addPicture(u"Trips"_s, u"b_L.jpg"_s, QByteArray("jpeg"));
    m_frame->showPicture(u"Trips"_s, u"a.jpg"_s);
    // The frame refuses "stop" while nothing plays, as a row of refusalsPrintTheUserMessage shows,
    // so a slideshow is started first for that row.
    if (arguments.constFirst() == u"stop")
        QVERIFY(cli(onFrame({u"play"_s, u"--album"_s, u"Trips"_s})).exitCode == 0);
    // Starting the slideshow sent requests of its own. They are dropped so that the checks below
    // concern the command under test.
    m_frame->clearRequests();

    const CliRun run = cli(onFrame(arguments));
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, printed);
    QCOMPARE(run.err, QString());
    // When nothing was sent to this path the result has an empty method, so the comparison with
    // POST also proves that the request arrived.
    const sim::ReceivedRequest request = m_frame->lastRequest(path);
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.body, body);
    QVERIFY(m_frame->protocolErrors().isEmpty());
}

// faultPath has three meanings: empty for a frame that behaves normally, the word "busy" for a
// frame whose panel is occupied, and otherwise the path that answers with faultStatus.
void TestCli::refusalsPrintTheUserMessage_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("faultPath");
    QTest::addColumn<int>("faultStatus");
    QTest::addColumn<QString>("message");

    QTest::newRow("stop while nothing plays")
        << QStringList{u"stop"_s} << QString() << 0
        << u"Device is currently not playing. Please try again later."_s;
    QTest::newRow("show while the panel is busy")
        << QStringList{u"show"_s, u"--album"_s, u"Trips"_s, u"a.jpg"_s} << u"busy"_s << 0
        << u"Device is currently playing. Please wait and try again later."_s;
    // The album "default" exists on a new simulated frame but holds no pictures, so the command
    // must fail without asking the frame to play.
    QTest::newRow("play an empty album") << QStringList{u"play"_s, u"--album"_s, u"default"_s}
                                         << QString() << 0 << u"Album is empty"_s;
    QTest::newRow("clear answered 404") << QStringList{u"clear"_s} << u"/clearScreen"_s << 404
                                        << u"Unable to clear screen. Please try again later."_s;
    QTest::newRow("albums answered 500") << QStringList{u"albums"_s} << u"/gallery/list"_s << 500
                                         << u"Unable to get album list. Please try again later."_s;
    QTest::newRow("sleep answered 503") << QStringList{u"sleep"_s} << u"/sleep"_s << 503
                                        << u"Unable to put device to sleep. Please try again "
                                           u"later."_s;
    // The odd one out: here the frame's own answer, "overheated", is passed on to the user. The
    // rows for clear, albums and sleep get the same body but must print their fixed sentence.
    QTest::newRow("info answered 500")
        << QStringList{u"info"_s} << u"/deviceInfo"_s << 500 << u"Bad response: overheated"_s;
}

// Checks the failure from both sides: exit code 1 with exactly one message on standard error, and
// nothing on standard output that a script could take for a result.
void TestCli::refusalsPrintTheUserMessage()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, faultPath);
    QFETCH(int, faultStatus);
    QFETCH(QString, message);

    m_frame->addPicture(u"Trips"_s, u"a.jpg"_s, QByteArray("jpeg"));
    // "busy" is a marker of the table and not a path; it switches the panel state and must not
    // reach setFault().
    if (faultPath == u"busy")
        m_frame->setBusy(true);
    else if (!faultPath.isEmpty())
        m_frame->setFault(faultPath, {.status = faultStatus, .body = "overheated"});
    if (arguments.constFirst() == u"play")
        m_frame->clearRequests();

    const CliRun run = cli(onFrame(arguments));
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.out, QString());
    QCOMPARE(run.err, failure(message));
    if (arguments.constFirst() == u"play") // nothing to play: nothing sent
        QCOMPARE(m_frame->lastRequest(u"/show"_s).method, QByteArray());
}

// The same silence gives different messages: "info" reports the timeout itself, while "clear" and
// "images" print the general sentence of their command.
void TestCli::aFrameThatNeverAnswersEndsTheRun_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("message");

    QTest::newRow("clear") << QStringList{u"clear"_s} << u"/clearScreen"_s
                           << u"Unable to clear screen. Please try again later."_s;
    QTest::newRow("info") << QStringList{u"info"_s} << u"/deviceInfo"_s
                          << u"Receive timeout (30s)"_s;
    QTest::newRow("images") << QStringList{u"images"_s, u"--album"_s, u"default"_s} << u"/gallery"_s
                            << u"Unable to get album images. Please try again later."_s;
}

// Covers two ways of getting no answer: a frame that accepts the request and stays silent, and an
// address where nothing listens. Either must end the run with exit code 1 and a message, so that a
// script does not hang.
void TestCli::aFrameThatNeverAnswersEndsTheRun()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, path);
    QFETCH(QString, message);

    // Its limit is the application's 30 s for an answer, shortened here a hundredfold.
    m_frame->setFault(path, {.delay = std::chrono::minutes(10)});
    // The frame would answer after ten minutes, so the tool's own limit has to end the run. Scaled
    // by 0.01, the 30 s shrink to 0.3 s.
    const CliRun run = cli(onFrame(arguments), {}, timeScale(0.01));
    // Tells a tool that ended by itself from one that used up the 60 s that cli() allows.
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.err, failure(message));
    // The bound of 20 s lies below the unscaled limit of 30 s, so this also fails if the time
    // scale had no effect.
    QVERIFY2(run.elapsedMs < 20000, qPrintable(QString::number(run.elapsedMs)));

    // Nobody listening at all.
    const quint16 port = m_frame->port();
    // The port is read first because the object that knows it is destroyed here. Its server goes
    // with it, and a connection to the port finds no listener.
    m_frame.reset();
    // Puts the command line together by hand, since onFrame() needs a frame. Taking just the first
    // word is enough because the commands in this table consist of one word.
    const CliRun nobody =
        cli(QStringList{arguments.constFirst(), u"--host"_s, u"127.0.0.1:%1"_s.arg(port)} +
            arguments.mid(1));
    QCOMPARE(nobody.exitCode, 1);
    QVERIFY(!nobody.err.isEmpty());
}

// --- Pictures -------------------------------------------------------------------------------

void TestCli::sendOnePictureShowsItAtOnce()
{
    // 400 × 300 has other proportions than the 800 × 480 panel, so the optimizer has to fit the
    // picture and cannot pass it through.
    const QString photo = picture(u"photo.png"_s, QSize(400, 300));
    m_frame->addAlbum(u"Trips"_s);
    const CliRun run = cli(
        onFrame({u"send"_s, u"--album"_s, u"Trips"_s, u"--orientation"_s, u"landscape"_s, photo}),
        {}, ownTemporaryFolder());
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QCOMPARE(run.out, u"Image sent successfully\n"_s);
    QCOMPARE(run.err, u"Sending...\n"_s);

    // One upload, shown at once, named as the optimizer names a landscape cover picture.
    const sim::ReceivedRequest upload = m_frame->lastRequest(u"/upload"_s);
    // Exactly three parameters are expected: the file's name, the request to show it at once, and
    // the album. The name is generated by the tool, so it is read from the request here and used
    // in the checks further down.
    QCOMPARE(upload.query.size(), 3);
    const QString file = upload.query.at(0).second;
    QVERIFY2(QRegularExpression(u"^[0-9]{13}_L\\.jpg$"_s).match(file).hasMatch(), qPrintable(file));
    QCOMPARE(upload.query.at(1), (std::pair(u"show_now"_s, u"1"_s)));
    QCOMPARE(upload.query.at(2), (std::pair(u"gallery"_s, u"Trips"_s)));
    QVERIFY(m_frame->protocolErrors().isEmpty());

    // The frame got exactly what the optimizer makes of the picture for its 800 × 480 panel.
    QFile source(photo);
    QVERIFY(source.open(QIODevice::ReadOnly));
    DisplaySettings landscape;
    landscape.orientation = u"landscape"_s;
    // Runs the optimizer inside the test on the same file bytes and with the same settings.
    // Comparing bytes works because equal input gives equal output; it needs no reference picture
    // that would have to be renewed with each change to the optimizer.
    const QByteArray expected =
        ImageProcessor::optimizeImageNow(source.readAll(), 800, 480, landscape).bytes;
    const QList<sim::StoredPicture> stored = m_frame->pictures(u"Trips"_s);
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored.at(0).name, file);
    QCOMPARE(stored.at(0).bytes, expected);
    QCOMPARE(QImage::fromData(stored.at(0).bytes).size(), QSize(800, 480));
    // The upload asked for the picture to be shown at once, so the frame's current picture must be
    // the file just stored, without a separate show command.
    QCOMPARE(m_frame->currentImage(), u"/gallerys/Trips/"_s + file);
    // The tool's own temporary file is gone once the frame has the picture.
    QCOMPARE(leftJpegs(), QStringList());
}

// Several pictures take another path than one: they go to /image/uploadMulti, are not shown at
// once, and a file that cannot be decoded is left out instead of ending the run.
void TestCli::sendSeveralUploadsThemIntoTheAlbum()
{
    const QString first = picture(u"first.png"_s, QSize(90, 160));
    // The name says JPEG while the content is text, so the tool can notice it just by trying to
    // decode it. It stands in the middle to show that the pictures on both sides of it still go
    // through.
    const QString notes = test::writeFile(*m_dir, u"notes.jpg"_s, "not a picture");
    const QString third = picture(u"third.png"_s, QSize(160, 90));
    m_frame->addAlbum(u"Summer & Sea"_s);

    const CliRun run = cli(onFrame({u"send"_s, u"--album"_s, u"Summer & Sea"_s, u"--fill"_s,
                                    u"contain"_s, u"--color"_s, u"#000000"_s, first, notes, third}),
                           {}, ownTemporaryFolder());
    // The others are uploaded; the run still fails, naming the picture it skipped.
    QCOMPARE(run.exitCode, 1);
    // The count is that of the pictures stored, not of the files given: two of three.
    QCOMPARE(run.out, u"Successfully uploaded 2 images\n"_s);
    // Progress on standard error; the picture that is none is skipped and named.
    QVERIFY2(run.err.contains(u"Optimizing first.png (1/3)..."_s), qPrintable(run.err));
    QVERIFY(run.err.contains(u"Optimizing notes.jpg (2/3)..."_s));
    QVERIFY(run.err.contains(
        u"quillora-cli: skipped picture 2 of 3, %1: Unable to process this image\n"_s.arg(notes)));
    QVERIFY(run.err.contains(u"Uploading..."_s));
    QVERIFY(run.err.endsWith(failure(u"1 of 3 pictures were skipped: "_s + notes)));

    const sim::ReceivedRequest upload = m_frame->lastRequest(u"/image/uploadMulti"_s);
    QCOMPARE(upload.query, (QList<std::pair<QString, QString>>{{u"gallery"_s, u"Summer & Sea"_s}}));
    // An empty method means that no request came to /upload: the pictures must not also be sent
    // one at a time.
    QCOMPARE(m_frame->lastRequest(u"/upload"_s).method, QByteArray());
    const QList<sim::StoredPicture> stored = m_frame->pictures(u"Summer & Sea"_s);
    QCOMPARE(stored.size(), 2);
    for (const sim::StoredPicture &picture : stored) {
        // The suffix records the fill mode, the colour without its "#" and the orientation. One
        // source is upright and the other is wide, yet both end in _P, because no --orientation
        // was given and the shape of the source does not decide it.
        QVERIFY2(picture.name.endsWith(u"_CONTAIN000000_P.jpg"_s), qPrintable(picture.name));
        QCOMPARE(QImage::fromData(picture.bytes).size(), QSize(800, 480));
    }
    // The two names have the same ending, so the part in front of it has to tell the pictures
    // apart within one upload.
    QVERIFY(stored.at(0).name != stored.at(1).name);
    QCOMPARE(leftJpegs(), QStringList());
}

// Two numbers build the file list: "single" chooses one file or two, and the first "pictures" of
// them are real. With 0 and false both files are broken; with 1 and true there is one good
// picture.
void TestCli::sendFailures_data()
{
    QTest::addColumn<int>("pictures"); // how many real pictures among two files
    QTest::addColumn<bool>("single");
    QTest::addColumn<QString>("faultPath");
    QTest::addColumn<int>("exitCode"); // 2: the files are at fault, 1: the frame
    QTest::addColumn<QString>("message");

    QTest::newRow("one file that is no picture")
        << 0 << true << QString() << 2 << u"p0.gif: Unable to process this image"_s;
    QTest::newRow("one picture, upload refused")
        << 1 << true << u"/upload"_s << 1 << u"Bad response: card full"_s;
    QTest::newRow("no file of several is a picture")
        << 0 << false << QString() << 2
        << u"none of the 2 pictures could be processed; nothing was sent"_s;
    // A refused multi-picture upload prints a fixed sentence, whereas the row for one picture
    // passes on the frame's text "card full".
    QTest::newRow("several, upload refused")
        << 2 << false << u"/image/uploadMulti"_s << 1 << u"Unable to upload images."_s;
}

// After each kind of failure the frame must have no new album and the temporary folder no leftover
// JPEG, whether the run stopped while decoding or while uploading.
void TestCli::sendFailures()
{
    QFETCH(int, pictures);
    QFETCH(bool, single);
    QFETCH(QString, faultPath);
    QFETCH(int, exitCode);
    QFETCH(QString, message);

    QStringList files;
    for (int i = 0; i < (single ? 1 : 2); ++i) {
        if (i < pictures) {
            files.append(picture(u"p%1.png"_s.arg(i), QSize(60, 40)));
        } else {
            // Starts with the signature of a GIF but has no image data behind it. Recognising the
            // file type by its first bytes is therefore not enough; decoding has to fail.
            files.append(test::writeFile(*m_dir, u"p%1.gif"_s.arg(i), "GIF89a, cut short"));
        }
    }
    // The answer has a status of 507 and a body of its own, which lets the table tell messages
    // that quote the frame from those that do not.
    if (!faultPath.isEmpty())
        m_frame->setFault(faultPath, {.status = 507, .body = "card full"});

    const CliRun run = cli(onFrame(QStringList{u"send"_s} + files), {}, ownTemporaryFolder());
    QCOMPARE(run.exitCode, exitCode);
    QCOMPARE(run.out, QString());
    // Progress lines may come first on standard error, so the message is expected at the end and
    // not as the whole text.
    QVERIFY2(run.err.endsWith(message + u'\n'), qPrintable(run.err));
    // Picks the line that holds the message and checks that it names the tool. The check before it
    // has already proved that such a line exists, which constFirst() requires.
    QVERIFY2(run.err.split(u'\n').filter(message).constFirst().startsWith(u"quillora-cli: "_s),
             qPrintable(run.err));
    QVERIFY(m_frame->albumNames() == QStringList{u"default"_s});
    QCOMPARE(leftJpegs(), QStringList());
}

// "optimize" is the part of "send" that works without a frame. Its file must equal, byte for byte,
// what the optimizer called directly gives for the same size and settings.
void TestCli::optimizeWritesWhatTheFrameWouldReceive()
{
    const QString photo = picture(u"photo.png"_s, QSize(300, 200));
    const QString out = m_dir->filePath(u"out.jpg"_s);
    // With the simulated frame gone, the run can succeed just if the command contacts none.
    m_frame.reset(); // no frame at all
    const CliRun run = cli({u"optimize"_s, u"--width"_s, u"120"_s, u"--height"_s, u"160"_s,
                            u"--fill"_s, u"contain"_s, u"--color"_s, u"#000000"_s, photo, out});
    QCOMPARE(run.exitCode, 0);
    // A successful run that writes to a file is silent on both streams.
    QCOMPARE(run.everything(), QString());

    QFile source(photo);
    QVERIFY(source.open(QIODevice::ReadOnly));
    DisplaySettings contain;
    contain.fillMode = u"contain"_s;
    contain.fillColor = u"#000000"_s;
    QFile written(out);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(),
             ImageProcessor::optimizeImageNow(source.readAll(), 120, 160, contain).bytes);

    // Bytes that are no picture: the optimizer's message, and nothing written.
    const QString bogus = test::writeFile(*m_dir, u"bogus.png"_s, "nope");
    const QString none = m_dir->filePath(u"none.jpg"_s);
    // Exit code 2 and not 1: the fault lies with the file the user gave. The message starts with
    // the path so that it can be found when a script handles many files.
    const CliRun refused =
        cli({u"optimize"_s, u"--width"_s, u"120"_s, u"--height"_s, u"160"_s, bogus, none});
    QCOMPARE(refused.exitCode, 2);
    QCOMPARE(refused.err, failure(bogus + u": Unable to process this image"_s));
    // The output must not appear even as an empty file, or a later step of a script could take it
    // for a picture.
    QVERIFY(!QFileInfo::exists(none));
}

// Checks the translation from options to EditOptions: the test fills the structure by hand,
// renders with it and expects the same bytes from the tool, first in a file and then on the frame.
void TestCli::editsGoThroughTheEditRenderer()
{
    const QString photo = picture(u"photo.png"_s, QSize(300, 200));
    QFile source(photo);
    QVERIFY(source.open(QIODevice::ReadOnly));
    const QByteArray bytes = source.readAll();

    // optimize: the picture edited at its own size by the editor's renderer, then fitted as an
    // unedited picture is (the framing is checked in tst_cli_safety).
    const QString out = m_dir->filePath(u"edited.jpg"_s);
    // Two values start with a dash, -10 and -350, and must be read as values of the option before
    // them and not as options of their own.
    const CliRun run =
        cli({u"optimize"_s, u"--width"_s, u"120"_s, u"--height"_s, u"160"_s, u"--filter"_s,
             u"sepia"_s, u"--intensity"_s, u"50"_s, u"--hue"_s, u"45"_s, u"--brightness"_s,
             u"-10"_s, u"--rotate"_s, u"-350"_s, u"--flip-horizontal"_s, photo, out});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    EditOptions edits;
    edits.selectedFilter = u"sepia"_s;
    edits.filterIntensities.insert(u"sepia"_s, 50);
    edits.adjustments.insert(u"hue"_s, 45);
    edits.adjustments.insert(u"brightness"_s, -10);
    // The command line said -350 degrees. A full turn more, -350 + 360, is 10, so both describe
    // the same position and must give the same bytes.
    edits.rotation = 10;
    edits.horizontalFlip = true;
    QFile written(out);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QByteArray got = written.readAll();
    QCOMPARE(got, PictureSender::optimizedNow(bytes, 120, 160, {}, edits));
    // Guards the comparison above: if the edits were dropped on both sides the bytes would still
    // be equal, but they would then also equal those of the unedited picture.
    QVERIFY(got != ImageProcessor::optimizeImageNow(bytes, 120, 160, {}).bytes);

    // send: the same edits reach the frame.
    const CliRun sent =
        cli(onFrame({u"send"_s, u"--flip-vertical"_s, u"--contrast"_s, u"30"_s, photo}), {},
            ownTemporaryFolder());
    QVERIFY2(sent.exitCode == 0, qPrintable(sent.err));
    EditOptions flipped;
    flipped.verticalFlip = true;
    flipped.adjustments.insert(u"contrast"_s, 30);
    // No --album was given, so the picture is expected in the album "default".
    const QList<sim::StoredPicture> stored = m_frame->pictures(u"default"_s);
    QCOMPARE(stored.size(), 1);
    // The edits are the same kind as before, but the size is now that of the simulated panel, 800
    // × 480, which the tool has to learn from the frame.
    QCOMPARE(stored.at(0).bytes, PictureSender::optimizedNow(bytes, 800, 480, {}, flipped));
    QCOMPARE(leftJpegs(), QStringList());
}

// A misspelt album name must not quietly create an album. The same command is run twice, and just
// the one with --create-album may change anything on the frame.
void TestCli::sendIntoAMissingAlbum()
{
    const QString photo = picture(u"photo.png"_s, QSize(60, 40));
    const CliRun refused =
        cli(onFrame({u"send"_s, u"--album"_s, u"Garden"_s, photo}), {}, ownTemporaryFolder());
    QCOMPARE(refused.exitCode, 1);
    QCOMPARE(refused.err,
             failure(u"Album \"Garden\" does not exist on the frame (add --create-album to "
                     u"create it)"_s));
    // The refusal has to come before the upload, so /upload must have received nothing at this
    // point.
    QCOMPARE(m_frame->lastRequest(u"/upload"_s).method, QByteArray());

    const CliRun created =
        cli(onFrame({u"send"_s, u"--album"_s, u"Garden"_s, u"--create-album"_s, photo}), {},
            ownTemporaryFolder());
    QVERIFY2(created.exitCode == 0, qPrintable(created.err));
    QCOMPARE(m_frame->pictures(u"Garden"_s).size(), 1);
}

// Takes one album through its life: created, filled, one picture deleted, then deleted itself.
// After each command the state of the frame is checked as well as the text printed.
void TestCli::albumAndPictureCommands()
{
    // Names go to the frame as typed.
    const QString album = u" Sea & Sun #1"_s;
    // The name starts with a space and contains "&" and "#". Trimming it, or putting it into a URL
    // without encoding, would create an album under another name, and the check on albumNames()
    // would fail.
    const CliRun created = cli(onFrame({u"album"_s, u"create"_s, album}));
    QVERIFY2(created.exitCode == 0, qPrintable(created.err));
    QCOMPARE(created.out, u"\"%1\" created\n"_s.arg(album));
    QVERIFY(m_frame->albumNames().contains(album));

    m_frame->addPicture(album, u"a b.jpg"_s, test::solidJpeg(qRgb(10, 20, 30), 8, 90));
    m_frame->addPicture(album, u"c.jpg"_s, test::solidJpeg(qRgb(10, 20, 30), 8, 90));
    const CliRun deleted =
        cli(onFrame({u"image"_s, u"delete"_s, u"--album"_s, album, u"a b.jpg"_s}));
    QVERIFY2(deleted.exitCode == 0, qPrintable(deleted.err));
    QCOMPARE(deleted.out, u"\"a b.jpg\" deleted\n"_s);
    // Two pictures went in, so one left shows that the delete reached a single file and not the
    // whole album.
    QCOMPARE(m_frame->pictures(album).size(), 1);

    const CliRun gone = cli(onFrame({u"album"_s, u"delete"_s, album}));
    QVERIFY2(gone.exitCode == 0, qPrintable(gone.err));
    QCOMPARE(gone.out, u"\"%1\" deleted\n"_s.arg(album));
    QVERIFY(!m_frame->albumNames().contains(album));

    // The frame's refusal is the message.
    m_frame->setFault(u"/gallery"_s, {.status = 500, .body = "busy"});
    const CliRun refused = cli(onFrame({u"album"_s, u"delete"_s, u"default"_s}));
    QCOMPARE(refused.exitCode, 1);
    QVERIFY(!refused.err.isEmpty());
    QVERIFY(m_frame->albumNames().contains(u"default"_s));
}

// Downloads one album twice into the same folder. The first run shows paging, encoding of names
// and the handling of an existing file; the second adds a name that must not be used as a file
// name.
void TestCli::pullDownloadsTheAlbum()
{
    // Twelve pictures over two pages, one of them with a name that needs encoding; one is in
    // the folder already.
    const QString album = u"Trip & #2"_s;
    m_frame->addAlbum(album);
    QMap<QString, QByteArray> expected;
    // Colour and size both change with the number: red runs from 0 to 200 and the edge from 8 to
    // 18. No two pictures have the same bytes, so one stored under another's name would be
    // noticed.
    for (int i = 0; i < 11; ++i) {
        const QString name = u"p%1.jpg"_s.arg(i, 2, 10, QChar(u'0'));
        expected.insert(name, test::solidJpeg(qRgb(20 * i, 0, 0), 8 + i, 90));
    }
    // Apart from "#", "&", "?" and "%", which have a meaning in URLs, the name has an accented
    // letter, so it also passes through UTF-8 on the way to the frame and back.
    expected.insert(u"a b#&?%\u00e9.jpg"_s, test::solidJpeg(qRgb(0, 200, 0), 5, 90));
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        m_frame->addPicture(album, it.key(), it.value());
    const QString folder = m_dir->filePath(u"pulled"_s);
    QVERIFY(QDir().mkpath(folder));
    // The content differs from the frame's p03.jpg, so the comparison below can tell a file that
    // was kept from one that was overwritten.
    QVERIFY(!test::writeFile(QDir(folder).filePath(u"p03.jpg"_s), "mine").isEmpty());

    const CliRun run = cli(onFrame({u"pull"_s, u"--album"_s, album, folder}));
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    // Twelve pictures are in the album and one name is taken, so eleven are downloaded. A file
    // that is already there does not count as a failure, and the exit code stays 0.
    QCOMPARE(run.out, u"Downloaded 11 of 12 pictures into %1 (1 already there)\n"_s.arg(folder));
    // The position of p03.jpg in the frame's listing is left open by the pattern; just the total
    // of 12 is fixed.
    QVERIFY2(QRegularExpression(u"Skipped p03\\.jpg \\([0-9]+/12\\): already there"_s)
                 .match(run.err)
                 .hasMatch(),
             qPrintable(run.err));
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        QFile file(QDir(folder).filePath(it.key()));
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(it.key()));
        // p03.jpg must still hold the user's text; the other files must match the frame's pictures
        // exactly.
        QCOMPARE(file.readAll(), it.key() == u"p03.jpg" ? QByteArray("mine") : it.value());
    }
    QVERIFY(m_frame->protocolErrors().isEmpty());

    // A name the frame gives that is not a plain file name is never written.
    m_frame->addPicture(album, u".."_s, test::solidJpeg(qRgb(0, 0, 200), 4, 90));
    // The twelve good names are in the folder by now, so the name ".." is the one thing left to
    // deal with. It stands for the parent folder and has to be counted as a failure.
    const CliRun again = cli(onFrame({u"pull"_s, u"--album"_s, album, folder}));
    QCOMPARE(again.exitCode, 1);
    QVERIFY2(again.err.contains(u"quillora-cli: skipped \"..\""_s), qPrintable(again.err));
    QVERIFY(again.err.endsWith(failure(u"1 pictures could not be downloaded"_s)));
    QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 12);
}

/// A picture that compresses the way a photograph does: a gradient with grain.
QString grainyPicture(const QTemporaryDir &dir, const QString &name, int seed)
{
    // The loop below treats the lines as 32-bit pixels, so the picture made here has to be in a
    // format with four bytes per pixel.
    QImage image = test::gradientPicture(800, 480);
    // The seed makes the grain repeatable from run to run, while different seeds give pictures
    // with different content.
    QRandomGenerator random{quint32(seed)};
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // bounded(48) gives 0 to 47, so the grain lies between -24 and 23. This noise keeps
            // JPEG from shrinking the smooth gradient to a few bytes, which a slow link would
            // carry too quickly to matter.
            const int grain = int(random.bounded(48)) - 24;
            // qRgb() keeps the low eight bits of each channel, so a sum beyond the range would
            // wrap: 250 + 23 = 273 would turn into 17, a dark dot in a bright area. The clamp
            // makes it 255 instead.
            line[x] = qRgb(std::clamp(qRed(line[x]) + grain, 0, 255),
                           std::clamp(qGreen(line[x]) + grain, 0, 255), 128);
        }
    }
    const QString path = dir.filePath(name);
    image.save(path, "PNG");
    return path;
}

// One row has many pictures on a moderate link, the other a single picture on a very slow one.
// They cover both upload paths, since the number of files decides which request is used.
void TestCli::sendOverASlowLink_data()
{
    QTest::addColumn<int>("pictures");
    QTest::addColumn<int>("rate"); // bytes per second the frame takes
    QTest::newRow("10 pictures at 100 KB/s") << 10 << 100 * 1000;
    QTest::newRow("one picture at 20 KB/s") << 1 << 20 * 1000;
}

// A transfer that is slow but keeps moving must be allowed to finish. No time scale is set, so the
// tool's limits have their full length here.
void TestCli::sendOverASlowLink()
{
    QFETCH(int, pictures);
    QFETCH(int, rate);
    QStringList files;
    for (int i = 0; i < pictures; ++i)
        files.append(grainyPicture(*m_dir, u"grain%1.png"_s.arg(i), i));
    // Both directions are limited to the same rate, and 40 ms of delay are added, so answers are
    // late as well as uploads slow.
    QVERIFY(m_frame->setLinkProfile(
        {.upRate = rate, .downRate = rate, .latency = std::chrono::milliseconds(40)}));

    // Called directly because 60 s, the limit built into cli(), is too tight for a margin over
    // these rates; this run may take 240 s.
    const CliRun run =
        runCli(tool, onFrame(QStringList{u"send"_s} + files), {}, 240000, ownTemporaryFolder());
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QCOMPARE(run.out, pictures == 1 ? u"Image sent successfully\n"_s
                                    : u"Successfully uploaded 10 images\n"_s);
    QCOMPARE(m_frame->pictures(u"default"_s).size(), pictures);
    // More than the frame takes in a second went through it: the link really was slow.
    QVERIFY(m_frame->linkBytesTaken() > rate);
    // Standard error is no terminal here: no progress line, only the plain lines.
    QVERIFY2(!run.err.contains(u'\r'), qPrintable(run.err));
    QCOMPARE(leftJpegs(), QStringList());
}

// One picture of three starts to arrive and then stops. The tool must give up on that one, name
// it, go on with the next and report the failure in its exit code.
void TestCli::pullOfAStalledPictureNamesIt()
{
    m_frame->addAlbum(u"Trip"_s);
    m_frame->addPicture(u"Trip"_s, u"a.jpg"_s, test::solidJpeg(qRgb(200, 0, 0), 16, 90));
    m_frame->addPicture(u"Trip"_s, u"stalled.jpg"_s, test::solidJpeg(qRgb(0, 200, 0), 64, 90));
    m_frame->addPicture(u"Trip"_s, u"z.jpg"_s, test::solidJpeg(qRgb(0, 0, 200), 16, 90));
    // The answer begins normally and then falls silent, so the failure happens in the middle of a
    // file and not while waiting for the first byte.
    m_frame->setFault(u"/gallerys/Trip/stalled.jpg"_s, {.stallAfter = 20});
    // The folder does not exist yet. The check on z.jpg further down therefore also shows that the
    // tool creates it.
    const QString folder = m_dir->filePath(u"pulled"_s);

    // The silence limit of 30 s, shortened here a hundredfold.
    const CliRun run =
        cli(onFrame({u"pull"_s, u"--album"_s, u"Trip"_s, folder}), {}, timeScale(0.01));
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(u"quillora-cli: Failed to download stalled.jpg"_s),
             qPrintable(run.err));
    QCOMPARE(run.out, u"Downloaded 2 of 3 pictures into %1 (0 already there)\n"_s.arg(folder));
    // z.jpg comes after the stalled picture in name order; finding it shows that the run went on
    // past the failure.
    QVERIFY(QFileInfo::exists(QDir(folder).filePath(u"z.jpg"_s)));
    // The part that did arrive must not stay under the final name, where it would look like a
    // finished download and be skipped next time.
    QVERIFY(!QFileInfo::exists(QDir(folder).filePath(u"stalled.jpg"_s)));
}

// The counterpart of the check in sendOverASlowLink that a redirected standard error has no
// progress line. Here the streams are a terminal, so the line must appear.
void TestCli::progressLineOnATerminal()
{
    // util-linux's script(1) gives the tool a terminal for its standard streams.
    const QString script = QStandardPaths::findExecutable(u"script"_s);
    if (script.isEmpty())
        QSKIP("script(1) is not installed");
    const QString file = grainyPicture(*m_dir, u"grain.png"_s, 1);
    // At 20 KB/s the grainy picture takes long enough for the rate and the time left to be worked
    // out and shown.
    QVERIFY(m_frame->setLinkProfile({.upRate = 20 * 1000, .downRate = 20 * 1000}));
    // script(1) takes the command as one string that a shell reads, so each word has to be quoted.
    // A single quote cannot stand inside single quotes; it closes them, adds an escaped quote and
    // opens them again: it's becomes 'it'\''s'.
    const auto quoted = [](const QString &text) {
        QString word = text;
        word.replace(u"'"_s, u"'\\''"_s);
        word.prepend(u'\'');
        word.append(u'\'');
        return word;
    };
    QStringList words{tool};
    words += onFrame({u"send"_s, file});
    QStringList command;
    for (const QString &word : std::as_const(words))
        command.append(quoted(word));
    // -q leaves out script's own messages, -e passes on the exit code of the tool, and -c names
    // the command. The recording goes to /dev/null, since the same output arrives on standard
    // output.
    const CliRun run = runCli(script, {u"-qec"_s, command.join(u' '), u"/dev/null"_s}, {}, 120000,
                              ownTemporaryFolder());
    // The terminal merges both streams of the tool, so an error message is found in run.out here
    // and not in run.err.
    QVERIFY2(run.exitCode == 0, qPrintable(run.out));
    // One line, rewritten in place: bytes of the total, the rate, the time left.
    QVERIFY2(run.out.contains(u"\rUploading  "_s), qPrintable(run.out));
    // Matches text such as "Uploading  12.5 kB of 180 kB · 20 kB/s · 0:08 left". The numbers are
    // left open because they depend on when the line is drawn.
    QVERIFY2(
        QRegularExpression(u"\\rUploading  [0-9.]+ [kM]?B of [0-9.]+ [kM]?B · [0-9.]+ [kM]?B/s · "
                           u"[0-9]+:[0-9]{2} left"_s)
            .match(run.out)
            .hasMatch(),
        qPrintable(run.out));
    QVERIFY(run.out.contains(u"Image sent successfully"_s));
}

// The frame's answer decides how large a picture the tool makes, so a size that makes no sense
// must end the run before anything is optimized or sent.
void TestCli::invalidPanelSizeSendsNothing()
{
    const QString file = picture(u"photo.png"_s, QSize(90, 160));
    // The values are 2^32 + 1 and 2^32 + 2. Cut down to 32 bits they would become 1 and 2 and pass
    // for a tiny panel, so the range has to be checked on the full 64-bit numbers. The message
    // expected below shows them unshortened.
    m_frame->setReportedPanelSize(4294967297, 4294967298);
    const CliRun run = cli(onFrame({u"send"_s, file}), {}, ownTemporaryFolder());
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.endsWith(
                 failure(u"The frame reported an invalid screen size: 4294967297 × 4294967298"_s)),
             qPrintable(run.err));
    QCOMPARE(m_frame->lastRequest(u"/upload"_s).method, QByteArray());
    QCOMPARE(leftJpegs(), QStringList());
}

// Sends one image that is accepted, three files that are refused on the tool's side, and one that
// the frame rejects. The middle group exits with 2, the last with 1.
void TestCli::firmwareUpdate()
{
    const QByteArray image(4096, '\x5a');
    const QString file = test::writeFile(*m_dir, u"frame-1.3.0.bin"_s, image);
    QByteArray received;
    // Copies what the frame received into a local variable, which allows a comparison of the bytes
    // themselves and not just of the tool's report.
    connect(m_frame.get(), &sim::FrameSimulator::firmwareUploaded, this,
            [&received](const QByteArray &firmware) { received = firmware; });
    const CliRun run = cli(onFrame({u"firmware"_s, file}));
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QCOMPARE(run.out, u"Firmware update successful\n"_s);
    QCOMPARE(received, image);

    // No firmware image is empty or over 16 MiB: refused before anything is sent, as the
    // device screen refuses them.
    received.clear();
    const struct
    {
        const char *name;
        // The limit is tested one byte beyond it: 16 × 1024 × 1024 + 1 = 16777217 bytes. The lower
        // end is tested with a file of no bytes.
        qint64 size;
        const char *why;
    } wrongFiles[] = {{"empty.bin", 0, "empty.bin is empty: it is not a firmware image."},
                      {"huge.bin", 16 * 1024 * 1024 + 1,
                       "huge.bin is larger than 16 MiB: it is not a firmware image."},
                      // The name is the user's text: its "%2" stays as it is.
                      {"fw%2.bin", 16 * 1024 * 1024 + 1,
                       "fw%2.bin is larger than 16 MiB: it is not a firmware image."}};
    for (const auto &wrong : wrongFiles) {
        const QString path = test::writeFile(*m_dir, QString::fromLatin1(wrong.name),
                                             QByteArray(wrong.size, '\x5a'));
        const CliRun run = cli(onFrame({u"firmware"_s, path}));
        QCOMPARE(run.exitCode, 2);
        // A single arg() call replaces %1 and leaves the text it inserts alone, so the "%2" in the
        // third file's name also survives on the test's side.
        QCOMPARE(run.err, u"quillora-cli: %1\n"_s.arg(QString::fromLatin1(wrong.why)));
        QCOMPARE(received, QByteArray());
    }

    // The file is the valid one from the start, so the failure can come from nothing but the
    // frame's answer.
    m_frame->setFault(u"/update"_s, {.status = 500, .body = "flash error"});
    const CliRun refused = cli(onFrame({u"firmware"_s, file}));
    QCOMPARE(refused.exitCode, 1);
    QCOMPARE(refused.out, QString());
    QVERIFY(!refused.err.isEmpty());
}

// The user gives times of the local clock, while the frame stores them in UTC. The conversion is
// checked on a zone without clock changes; quietHoursOnClockChangeDays covers the others.
void TestCli::quietHours()
{
    // Local times on a clock two hours ahead of UTC are stored in UTC.
    QProcessEnvironment ahead;
    // The sign in the Etc zones is reversed: "GMT-2" is two hours ahead of UTC. So 22:30 becomes
    // 20:30 and 6:15 becomes 04:15. The missing zero in "6:15" is accepted, and the stored form is
    // padded to two digits.
    ahead.insert(u"TZ"_s, u"Etc/GMT-2"_s);
    const CliRun on =
        cli(onFrame({u"silence"_s, u"--from"_s, u"22:30"_s, u"--to"_s, u"6:15"_s}), {}, ahead);
    QVERIFY2(on.exitCode == 0, qPrintable(on.err));
    QCOMPARE(on.out, u"Silence mode enabled\n"_s);
    QVERIFY(m_frame->silenceOn());
    QCOMPARE(m_frame->silenceBegin(), u"20:30"_s);
    QCOMPARE(m_frame->silenceEnd(), u"04:15"_s);

    // Off keeps the times the frame has.
    const CliRun off = cli(onFrame({u"silence"_s, u"--off"_s}), {}, ahead);
    QVERIFY2(off.exitCode == 0, qPrintable(off.err));
    QCOMPARE(off.out, u"Silence mode disabled\n"_s);
    QVERIFY(!m_frame->silenceOn());
    QCOMPARE(m_frame->silenceBegin(), u"20:30"_s);
    QCOMPARE(m_frame->silenceEnd(), u"04:15"_s);
    QVERIFY(m_frame->protocolErrors().isEmpty());
}

// Uses the two days a year on which a local time is missing or occurs twice, in one zone east and
// one west of UTC. The tool has to pick one meaning for such a time, and the table fixes which.
void TestCli::quietHoursOnClockChangeDays_data()
{
    QTest::addColumn<QString>("zone");
    QTest::addColumn<QString>("day");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    // Worked for Berlin in spring: 02:30 counts at UTC+1 and gives 01:30, while 03:30 is already
    // at UTC+2 and gives 01:30 as well. Two different local times can therefore be sent as the
    // same one.
    QTest::addColumn<QByteArray>("sent");
    // A stored start that converting there and back would change on that day.
    QTest::addColumn<QString>("stored");

    // 02:30 does not exist on a spring day: it counts on the clock before the change.
    QTest::newRow("Berlin, spring")
        << u"Europe/Berlin"_s << u"2026-03-29"_s << u"02:30"_s << u"03:30"_s
        << QByteArray(R"({"silence_on":true,"silence_begin":"01:30",)"
                      R"("silence_end":"01:30"})")
        << u"22:00"_s; // shown 00:00, which is 23:00 on this day
    // 02:30 comes twice on an autumn day: the first one counts.
    QTest::newRow("Berlin, autumn")
        << u"Europe/Berlin"_s << u"2026-10-25"_s << u"02:30"_s << u"03:30"_s
        << QByteArray(R"({"silence_on":true,"silence_begin":"00:30",)"
                      R"("silence_end":"02:30"})")
        << u"01:30"_s; // the second 02:30
    // 02:30 is skipped on this day and counts at UTC-5, which gives 07:30; 01:30 is before the
    // change and gives 06:30. The stored 03:00 is shown as 22:00, and converting that on this day
    // at UTC-4 would give 02:00.
    QTest::newRow("New York, spring")
        << u"America/New_York"_s << u"2026-03-08"_s << u"02:30"_s << u"01:30"_s
        << QByteArray(R"({"silence_on":true,"silence_begin":"07:30","silence_end":"06:30"})")
        << u"03:00"_s; // shown 22:00 of the day before
    // 01:30 occurs twice; the first is at UTC-4 and gives 05:30. 02:30 comes after the change, at
    // UTC-5, and gives 07:30. The stored 06:30 is the second 01:30, which would come back as 05:30
    // if it were converted again.
    QTest::newRow("New York, autumn")
        << u"America/New_York"_s << u"2026-11-01"_s << u"01:30"_s << u"02:30"_s
        << QByteArray(R"({"silence_on":true,"silence_begin":"05:30","silence_end":"07:30"})")
        << u"06:30"_s; // the second 01:30
}

// First switches quiet hours on and compares the UTC times sent, then switches them off twice:
// once with those times and once with a stored start that would not survive being converted to
// local time and back.
void TestCli::quietHoursOnClockChangeDays()
{
    // The tool runs on the day itself: libfaketime starts its clock there, in the zone given.
    QFETCH(QString, zone);
    QFETCH(QString, day);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QByteArray, sent);
    QFETCH(QString, stored);
    const QString faketime = QStandardPaths::findExecutable(u"faketime"_s);
    // Unlike the tests that need bash or script(1), this one fails when its helper is missing
    // instead of being skipped.
    QVERIFY2(!faketime.isEmpty(), "faketime is needed (scripts/setup installs it)");
    QProcessEnvironment clock;
    clock.insert(u"TZ"_s, zone);
    clock.insert(u"FAKETIME_DONT_FAKE_MONOTONIC"_s, u"1"_s); // timers keep the real clock
    // In a sanitizer build the preloaded clock comes before the ASan runtime, which is fine.
    const QString asan = qEnvironmentVariable("ASAN_OPTIONS");
    // Options that are already set are kept in front, with the colon ASan uses between them: "a=1"
    // becomes "a=1:verify_asan_link_order=0". Replacing the variable would lose the settings of
    // the surrounding test run.
    clock.insert(u"ASAN_OPTIONS"_s,
                 (asan.isEmpty() ? QString() : asan + u':') + u"verify_asan_link_order=0"_s);
    // faketime takes the date and time first and the program with its arguments after it. The
    // clock starts at noon, when the change of the day has already taken place in both zones.
    const auto onDay = [&](const QStringList &arguments) {
        return runCli(faketime, QStringList{day + u" 12:00:00"_s, tool} + onFrame(arguments), {},
                      60000, clock);
    };
    // Collects the bodies sent to /settings, oldest first, so the last entry belongs to the run
    // just made. constLast() needs at least one, which a successful run provides.
    const auto settingsSent = [this] {
        QList<QByteArray> bodies;
        for (const auto &request : m_frame->requests())
            if (request.path == u"/settings")
                bodies.append(request.body);
        return bodies;
    };

    const CliRun on = onDay({u"silence"_s, u"--from"_s, from, u"--to"_s, to});
    QVERIFY2(on.exitCode == 0, qPrintable(on.everything()));
    QCOMPARE(settingsSent().constLast(), sent);

    // Off sends back the texts the frame has, whatever the day does to the way there and back.
    const QString end = m_frame->silenceEnd();
    for (const QString &begin : {m_frame->silenceBegin(), stored}) {
        HttpService http(u"http://"_s + m_frame->address());
        // Puts known texts on the frame with quiet hours on, without going through the tool. Each
        // round thus begins from the "on" state and has something to switch off.
        test::await(http.writeSettings(quiet_hours::settingsRecord(begin, end, true)));
        const CliRun off = onDay({u"silence"_s, u"--off"_s});
        QVERIFY2(off.exitCode == 0, qPrintable(off.everything()));
        QCOMPARE(off.out, u"Silence mode disabled\n"_s);
        // The record must hold the same two texts and differ in the switch alone. A tool that
        // converted the times for display and sent those back would fail in the round with
        // "stored".
        QCOMPARE(settingsSent().constLast(),
                 quiet_hours::settingsRecord(begin, end, false).toJson());
        QVERIFY(!m_frame->silenceOn());
        QCOMPARE(m_frame->silenceBegin(), begin);
    }
    QVERIFY(m_frame->protocolErrors().isEmpty());
}

// --- The command line -----------------------------------------------------------------------

namespace {

// Adds the truth value of the condition, 1 or 0, for each request. Method and path must both
// match, so reads of the same path are not counted.
int countPuts(const sim::FrameSimulator &frame, const QString &path)
{
    int count = 0;
    for (const auto &request : frame.requests())
        count += request.method == "PUT" && request.path == path;
    return count;
}

} // namespace

// One long scenario on one frame: later steps depend on the playlists, pictures and request count
// left by the earlier ones, so a step added in the middle can change the numbers expected further
// down.
void TestCli::playlistCommands()
{
    // Create, add pictures with two display times, reorder on the frame, read back.
    const QString name = u"Trip\t2026"_s; // a tab in a name stays out of the columns
    const CliRun created = cli(onFrame({u"playlist"_s, u"create"_s, name}));
    QVERIFY2(created.exitCode == 0, qPrintable(created.err));
    QCOMPARE(created.out, u"\"%1\" created\n"_s.arg(name));
    m_frame->addPicture(u"Sea"_s, u"a.jpg"_s, test::solidJpeg(qRgb(10, 20, 30), 8, 90));
    m_frame->addPicture(u"Sea"_s, u"b c.jpg"_s, test::solidJpeg(qRgb(10, 20, 30), 8, 90));
    // Both pictures get the 1800 s given here. The next run adds a.jpg again without a duration,
    // which must append it a second time with 600 s and leave the first entry as it is.
    const CliRun added = cli(onFrame({u"playlist"_s, u"add"_s, name, u"--album"_s, u"Sea"_s,
                                      u"--duration"_s, u"1800"_s, u"a.jpg"_s, u"b c.jpg"_s}));
    QVERIFY2(added.exitCode == 0, qPrintable(added.err));
    QCOMPARE(added.out, u"Saved\n"_s);
    const CliRun more =
        cli(onFrame({u"playlist"_s, u"add"_s, name, u"--album"_s, u"Sea"_s, u"a.jpg"_s}));
    QVERIFY2(more.exitCode == 0, qPrintable(more.err));
    const CliRun shown = cli(onFrame({u"playlist"_s, u"show"_s, name}));
    QVERIFY2(shown.exitCode == 0, qPrintable(shown.err));
    // Three columns: the path on the frame, the seconds, and the same time for a reader. 1800 / 60
    // gives 30 min and 600 / 60 gives 10 min.
    QCOMPARE(shown.out, u"/gallerys/Sea/a.jpg\t1800\t30 min\n"
                        u"/gallerys/Sea/b c.jpg\t1800\t30 min\n"
                        u"/gallerys/Sea/a.jpg\t600\t10 min\n"_s);

    // Items the frame holds keep every member when pictures are added.
    QJsonObject odd = playlist::create(u"Odd"_s);
    odd.insert(u"list"_s, QJsonArray{QJsonObject{{u"name"_s, u"/gallerys/Sea/a.jpg"_s},
                                                 {u"effect"_s, u"fade"_s}}});
    m_frame->addPlaylist(odd);
    const CliRun kept =
        cli(onFrame({u"playlist"_s, u"add"_s, u"Odd"_s, u"--album"_s, u"Sea"_s, u"b c.jpg"_s}));
    QVERIFY2(kept.exitCode == 0, qPrintable(kept.err));
    const CliRun oddShown = cli(onFrame({u"playlist"_s, u"show"_s, u"Odd"_s}));
    // An item without a duration shows "-" in the column of seconds, so a script can tell it from
    // a real number, and 40 sec in the readable column.
    QCOMPARE(oddShown.out,
             u"/gallerys/Sea/a.jpg\t-\t40 sec\n/gallerys/Sea/b c.jpg\t600\t10 min\n"_s);
    const CliRun json = cli(onFrame({u"playlist"_s, u"show"_s, u"Odd"_s, u"--json"_s}));
    const QJsonObject record = QJsonDocument::fromJson(json.out.toUtf8()).object();
    // Compares the whole item, so it fails if "effect" was lost and also if a duration was added
    // while the playlist was written back.
    QCOMPARE(record.value(u"list"_s).toArray().first().toObject(),
             (QJsonObject{{u"name"_s, u"/gallerys/Sea/a.jpg"_s}, {u"effect"_s, u"fade"_s}}));

    const CliRun listed = cli(onFrame({u"playlist"_s, u"list"_s}));
    // The tab in the first name is printed as a space, which keeps each line at three columns:
    // name, kind and number of items. The message after creating the playlist showed the name
    // unchanged.
    QCOMPARE(listed.out, u"Trip 2026\tduration\t3\nOdd\tduration\t2\n"_s);
    const CliRun listedJson = cli(onFrame({u"playlist"_s, u"list"_s, u"--json"_s}));
    QCOMPARE(QJsonDocument::fromJson(listedJson.out.toUtf8()).array().size(), 2);

    // A picture that is not in the album is refused before anything is written.
    const CliRun missing =
        cli(onFrame({u"playlist"_s, u"add"_s, u"Odd"_s, u"--album"_s, u"Sea"_s, u"zzz.jpg"_s}));
    QCOMPARE(missing.exitCode, 1);
    QVERIFY2(missing.err.contains(u"No picture \"zzz.jpg\" in album \"Sea\""_s),
             qPrintable(missing.err));
    // Four writes so far: one create, two adds to the first playlist and one to "Odd". The add
    // that was refused made no fifth, and addPlaylist() changes the frame without a request.
    QCOMPARE(countPuts(*m_frame, u"/playlist"_s), 4);

    // Playing: from the first picture; an empty playlist is not sent.
    const CliRun played = cli(onFrame({u"playlist"_s, u"play"_s, name}));
    QVERIFY2(played.exitCode == 0, qPrintable(played.err));
    QCOMPARE(played.out, u"Playlist started\n"_s);
    QCOMPARE(m_frame->playingPlaylist(), name);
    QCOMPARE(m_frame->currentImage(), u"/gallerys/Sea/a.jpg"_s);
    m_frame->addPlaylist(playlist::create(u"Empty"_s));
    const CliRun empty = cli(onFrame({u"playlist"_s, u"play"_s, u"Empty"_s}));
    QCOMPARE(empty.exitCode, 1);
    QVERIFY(empty.err.contains(u"Playlist is empty"_s));
    // The failed attempt must not disturb what is playing: the first playlist is still the current
    // one.
    QCOMPARE(m_frame->playingPlaylist(), name);

    const CliRun deleted = cli(onFrame({u"playlist"_s, u"delete"_s, u"Odd"_s}));
    QVERIFY2(deleted.exitCode == 0, qPrintable(deleted.err));
    // "Odd" is gone; the first playlist and "Empty" remain.
    QCOMPARE(m_frame->playlists().size(), 2);
    const CliRun gone = cli(onFrame({u"playlist"_s, u"show"_s, u"Odd"_s}));
    QCOMPARE(gone.exitCode, 1);
    QVERIFY(gone.err.contains(u"Unable to get playlist details"_s));
}

// The rows state what a shell script relies on: exit codes, which stream carries the text, "-" for
// standard input, and "--" to end the options.
void TestCli::unixConventions_data()
{
    QTest::addColumn<QStringList>("arguments"); // FRAME: the frame's address, in the test folder
    QTest::addColumn<QByteArray>("input");      // PICTURE: a picture's bytes
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("onStandardOutput");
    QTest::addColumn<QString>("words"); // the first words of a line of that stream

    // A placeholder, because Qt Test fills the table before init() has run for a row: there is no
    // frame yet whose address could be used. The test puts the address in. "PICTURE" stands for
    // picture bytes for the same reason.
    const QStringList host{u"--host"_s, u"FRAME"_s};
    QTest::newRow("unknown option") << QStringList{u"clear"_s, u"--force"_s} + host << QByteArray()
                                    << 2 << false << u"quillora-cli: Unknown option 'force'"_s;
    QTest::newRow("unknown command") << QStringList{u"paint"_s} << QByteArray() << 2 << false
                                     << u"quillora-cli: unknown command 'paint'"_s;
    QTest::newRow("invalid host") << QStringList{u"info"_s, u"--host"_s, u"a b"_s} << QByteArray()
                                  << 2 << false << u"quillora-cli: --host takes a host"_s;
    QTest::newRow("missing input file")
        << QStringList{u"send"_s, u"missing.jpg"_s} + host << QByteArray() << 2 << false
        << u"quillora-cli: cannot read 'missing.jpg'"_s;
    QTest::newRow("undecodable input file")
        << QStringList{u"send"_s, u"notes.jpg"_s} + host << QByteArray() << 2 << false
        << u"quillora-cli: notes.jpg: Unable to process this image"_s;
    QTest::newRow("undecodable standard input")
        << QStringList{u"send"_s, u"-"_s} + host << QByteArray("no picture") << 2 << false
        << u"quillora-cli: standard input: Unable to process this image"_s;
    // Standard input can be consumed once, so the second "-" would find nothing. It has to be
    // rejected as a usage error before reading begins.
    QTest::newRow("standard input twice")
        << QStringList{u"send"_s, u"-"_s, u"-"_s} + host << QByteArray() << 2 << false
        << u"quillora-cli: standard input ('-') can be read only once"_s;
    QTest::newRow("--demo with --host")
        << QStringList{u"--demo"_s, u"info"_s} + host << QByteArray() << 2 << false
        << u"quillora-cli: --demo runs against the simulated frames"_s;
    QTest::newRow("the frame refuses")
        << QStringList{u"stop"_s} + host << QByteArray() << 1 << false
        << u"quillora-cli: Device is currently not playing."_s;
    QTest::newRow("a picture from standard input")
        << QStringList{u"send"_s, u"-"_s} + host << QByteArray("PICTURE") << 0 << true
        << u"Image sent successfully"_s;
    // Without the "--" the file name would be taken for an option because of its leading dash.
    QTest::newRow("-- ends the options")
        << QStringList{u"send"_s} + host + QStringList{u"--"_s, u"-dash.png"_s} << QByteArray() << 0
        << true << u"Image sent successfully"_s;
    QTest::newRow("a command's help") << QStringList{u"send"_s, u"--help"_s} << QByteArray() << 0
                                      << true << u"Usage: quillora-cli [options] send FILE..."_s;
}

// Creates the files the rows mention, fills in the placeholders and checks one stream for the
// expected line. For failures it also checks that standard output stays empty.
void TestCli::unixConventions()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    QFETCH(int, exitCode);
    QFETCH(bool, onStandardOutput);
    QFETCH(QString, words);

    // The tool runs in the test's folder, where its files are.
    const QString previous = QDir::currentPath();
    // The rows use bare file names such as notes.jpg, and the child process starts in the current
    // folder of the test. The folder is process-wide state, so it has to be put back.
    QVERIFY(QDir::setCurrent(m_dir->path()));
    // Restores the folder on every way out of the function, including the early return of a failed
    // QVERIFY or QCOMPARE; otherwise later tests would run in a folder that cleanup() deletes.
    const auto back = qScopeGuard([&previous] { QDir::setCurrent(previous); });
    picture(u"-dash.png"_s, QSize(60, 40));
    test::writeFile(*m_dir, u"notes.jpg"_s, "not a picture");
    arguments.replaceInStrings(u"FRAME"_s, m_frame->address());
    if (input == "PICTURE") {
        QFile file(picture(u"in.png"_s, QSize(60, 40)));
        QVERIFY(file.open(QIODevice::ReadOnly));
        input = file.readAll();
    }

    const CliRun run = cli(arguments, input, ownTemporaryFolder());
    QCOMPARE(run.exitCode, exitCode);
    // Everything goes to one stream: results to standard output, failures to standard error.
    const QString &stream = onStandardOutput ? run.out : run.err;
    if (!onStandardOutput)
        QCOMPARE(run.out, QString());
    const QStringList lines = stream.split(u'\n');
    // The expected line may stand anywhere in the stream, since a progress line such as
    // "Sending..." can come before it, but the words must be at the start of that line.
    QVERIFY2(std::any_of(lines.cbegin(), lines.cend(),
                         [&words](const QString &line) { return line.startsWith(words); }),
             qPrintable(stream));
    // Each failure names the tool; the other lines on standard error are progress.
    if (!onStandardOutput) {
        for (const QString &line : lines)
            QVERIFY2(line.isEmpty() || line.startsWith(u"quillora-cli: "_s) ||
                         line.startsWith(u"Run 'quillora-cli "_s) || line == u"Sending..."_s,
                     qPrintable(line));
    }
}

// Compares the route through pipes with the route through files. Any extra text on standard output
// would end up inside the JPEG and break the comparison.
void TestCli::standardStreamsCarryPictures()
{
    // "-" in and out: the bytes are those of the same picture read from and written to files.
    const QString photo = picture(u"photo.png"_s, QSize(300, 200));
    const QString out = m_dir->filePath(u"out.jpg"_s);
    const QStringList size{u"optimize"_s, u"--width"_s, u"120"_s, u"--height"_s, u"160"_s};
    QCOMPARE(cli(size + QStringList{photo, out}).exitCode, 0);
    QFile written(out);
    QVERIFY(written.open(QIODevice::ReadOnly));

    QFile source(photo);
    QVERIFY(source.open(QIODevice::ReadOnly));
    // Uses QProcess directly because CliRun keeps the output as text, and the bytes of a JPEG
    // would not survive being decoded into a QString.
    QProcess process;
    process.start(tool, size + QStringList{u"-"_s, u"-"_s});
    QVERIFY(process.waitForStarted());
    process.write(source.readAll());
    // Signals the end of the input. Without it the tool would go on waiting for more of the
    // picture until the time limit.
    process.closeWriteChannel();
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(process.readAllStandardOutput(), written.readAll());
    QCOMPARE(process.readAllStandardError(), QByteArray());
}

// The last word of each list is the one being completed; an empty last word means that the cursor
// stands after a space. The replies are listed in sorted order because the test sorts what it
// receives.
void TestCli::bashCompletion_data()
{
    QTest::addColumn<QStringList>("words"); // after the program; the last is being completed
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("commands") << QStringList{u"pl"_s} << QStringList{u"play"_s, u"playlist"_s};
    QTest::newRow("after --demo") << QStringList{u"--demo"_s, u"wa"_s} << QStringList{u"wake"_s};
    QTest::newRow("a group's actions")
        << QStringList{u"playlist"_s, u"c"_s} << QStringList{u"create"_s};
    QTest::newRow("settings or settings set")
        << QStringList{u"settings"_s, u"s"_s} << QStringList{u"set"_s};
    QTest::newRow("a command's options")
        << QStringList{u"send"_s, u"--fi"_s} << QStringList{u"--fill"_s, u"--filter"_s};
    QTest::newRow("an action's options")
        << QStringList{u"settings"_s, u"set"_s, u"--be"_s} << QStringList{u"--beep"_s};
    QTest::newRow("a short option")
        << QStringList{u"logs"_s, u"get"_s, u"-"_s}
        << QStringList{u"--demo"_s,   u"--demo-link"_s, u"--help"_s, u"--host"_s,
                       u"--output"_s, u"--verbose"_s,   u"-o"_s};
    QTest::newRow("a fixed set of values") << QStringList{u"send"_s, u"--orientation"_s, QString()}
                                           << QStringList{u"landscape"_s, u"portrait"_s};
    // An album's name cannot be guessed from the local machine, so nothing is offered. The
    // orientation in the row before has a fixed set of values and offers both.
    QTest::newRow("a free value") << QStringList{u"send"_s, u"--album"_s, QString()}
                                  << QStringList();
    QTest::newRow("local pictures")
        << QStringList{u"send"_s, u"DIR/ph"_s} << QStringList{u"DIR/photo.png"_s};
    // The test folder holds photo.png, and "ph" would match it where local files are wanted. Here
    // a playlist on the frame is meant, so no file may be suggested.
    QTest::newRow("names on the frame")
        << QStringList{u"playlist"_s, u"show"_s, u"ph"_s} << QStringList();
    QTest::newRow("the shell") << QStringList{u"completion"_s, QString()} << QStringList{u"bash"_s};
}

// Takes the completion script the tool prints and runs it in a real bash, with the variables set
// by hand that bash would set when the user presses Tab.
void TestCli::bashCompletion()
{
    QFETCH(QStringList, words);
    QFETCH(QStringList, expected);

    if (QStandardPaths::findExecutable(u"bash"_s).isEmpty())
        QSKIP("bash is not installed");
    const CliRun script = cli({u"completion"_s, u"bash"_s});
    QCOMPARE(script.exitCode, 0);
    const QString file = test::writeFile(*m_dir, u"completion.bash"_s, script.out.toUtf8());
    picture(u"photo.png"_s, QSize(8, 8));
    // The folder exists just while the test runs, so the table names it "DIR" and the real path is
    // filled in for the words and the replies alike.
    words.replaceInStrings(u"DIR"_s, m_dir->path());
    expected.replaceInStrings(u"DIR"_s, m_dir->path());

    // The words as bash hands them to a completion function.
    QString quoted;
    for (const QString &word : std::as_const(words))
        quoted += u" '"_s + word + u'\'';
    // COMP_CWORD is the index of the word being completed. The program's name takes index 0, so
    // the last word has the index words.size(): "send --fi" makes an array of three words with
    // COMP_CWORD=2.
    const QString call = u"source '%1'; COMP_WORDS=(quillora-cli%2); COMP_CWORD=%3; "
                         u"_quillora_cli; printf '%s\\n' \"${COMPREPLY[@]}\""_s.arg(
                             file, quoted, QString::number(words.size()));
    QProcess bash;
    // --norc keeps the user's own bash settings, and completions defined there, out of the test.
    bash.start(u"bash"_s, {u"--norc"_s, u"-c"_s, call});
    QVERIFY(bash.waitForFinished(20000));
    QCOMPARE(bash.readAllStandardError(), QByteArray());
    // With no replies printf still prints one empty line; skipping empty parts turns it into an
    // empty list.
    QStringList replies =
        QString::fromUtf8(bash.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    replies.sort();
    QCOMPARE(replies, expected);
}

// These rows must be refused because of the arguments or local input alone. Hosts such as "h"
// therefore need not exist, and each complaint is the part of the message that tells the user what
// was wrong.
void TestCli::badUsageExitsWith2_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("complaint");

    QTest::newRow("no command") << QStringList() << u"Commands:"_s;
    QTest::newRow("unknown command") << QStringList{u"paint"_s} << u"unknown command 'paint'"_s;
    QTest::newRow("no host") << QStringList{u"clear"_s} << u"--host is required"_s;
    // The host becomes part of a URL, so a path, a query or a user name in it would change which
    // request is sent. This row and the next have to be rejected for that reason.
    QTest::newRow("host with a path")
        << QStringList{u"clear"_s, u"--host"_s, u"10.0.0.5/../erase?x="_s} << u"--host takes"_s;
    QTest::newRow("host with a user")
        << QStringList{u"info"_s, u"--host"_s, u"me@10.0.0.5"_s} << u"--host takes"_s;
    QTest::newRow("unknown option")
        << QStringList{u"clear"_s, u"--host"_s, u"10.0.0.5"_s, u"--force"_s}
        << u"Unknown option 'force'"_s;
    QTest::newRow("no album") << QStringList{u"images"_s, u"--host"_s, u"10.0.0.5"_s}
                              << u"--album is required"_s;
    // 5 s lies below the minimum of 10 for a slideshow. The playlist row further down uses 240 s,
    // which is below that command's own minimum of 300.
    QTest::newRow("duration too short")
        << QStringList{u"play"_s, u"--host"_s,     u"h"_s, u"--album"_s,
                       u"a"_s,    u"--duration"_s, u"5"_s}
        << u"--duration takes seconds from 10 to 300"_s;
    QTest::newRow("show without a file")
        << QStringList{u"show"_s, u"--host"_s, u"h"_s, u"--album"_s, u"a"_s}
        << u"give one picture FILE"_s;
    QTest::newRow("playlist without an action")
        << QStringList{u"playlist"_s}
        << u"'playlist' takes list, show, create, delete, add or play"_s;
    QTest::newRow("playlist add without pictures")
        << QStringList{u"playlist"_s, u"add"_s, u"--host"_s, u"h"_s, u"--album"_s, u"a"_s, u"P"_s}
        << u"give the playlist NAME and at least one PICTURE"_s;
    QTest::newRow("playlist add for four minutes")
        << QStringList{u"playlist"_s, u"add"_s, u"--host"_s,     u"h"_s,   u"--album"_s,
                       u"a"_s,        u"P"_s,   u"--duration"_s, u"240"_s, u"x.jpg"_s}
        << u"--duration takes seconds from 300 to 604800"_s;
    QTest::newRow("playlist show with two names")
        << QStringList{u"playlist"_s, u"show"_s, u"--host"_s, u"h"_s, u"A"_s, u"B"_s}
        << u"give one playlist NAME"_s;
    QTest::newRow("stray argument")
        << QStringList{u"stop"_s, u"--host"_s, u"h"_s, u"now"_s} << u"unexpected argument 'now'"_s;
    // A Bluetooth address is a likely mistake here, as "info" prints one; the option takes the
    // UUID that "scan" prints.
    QTest::newRow("bad id") << QStringList{u"wake"_s, u"--id"_s, u"A4:C1:38:5E:2F:01"_s}
                            << u"--id takes a UUID"_s;
    QTest::newRow("scan too long") << QStringList{u"scan"_s, u"--seconds"_s, u"60"_s}
                                   << u"--seconds takes a whole number from 1 to 10"_s;
    // The password never comes from the command line, where process lists show it.
    QTest::newRow("password on the command line")
        << QStringList{u"wifi"_s, u"--id"_s,       frameUuid,   u"--ssid"_s,
                       u"Home"_s, u"--password"_s, u"hunter2"_s}
        << u"Unknown option 'password'"_s;
    // The expected text stops before the argument itself. The row "stray argument" expects the
    // word to be quoted, but here it is a password, and the test checks that it does not appear in
    // the output.
    QTest::newRow("password as a stray argument")
        << QStringList{u"wifi"_s,   u"--id"_s, frameUuid,
                       u"--ssid"_s, u"Home"_s, u"--password-stdin"_s,
                       u"hunter2"_s}
        << u"unexpected argument"_s;
    QTest::newRow("no password source")
        << QStringList{u"wifi"_s, u"--id"_s, frameUuid, u"--ssid"_s, u"Home"_s}
        << u"exactly one of --password-file FILE and --password-stdin"_s;
    QTest::newRow("unreadable password file")
        << QStringList{u"wifi"_s,           u"--id"_s, frameUuid,
                       u"--ssid"_s,         u"Home"_s, u"--password-file"_s,
                       u"/nonexistent/pw"_s}
        << u"cannot read '/nonexistent/pw'"_s;
    // The run gets no input, so the password read from standard input is empty. It has to be
    // refused even with --demo, where no real frame is involved.
    QTest::newRow("empty password")
        << QStringList{u"wifi"_s, u"--demo"_s, u"--ssid"_s, u"Home"_s, u"--password-stdin"_s}
        << u"Please enter WiFi name and password"_s;
    QTest::newRow("missing picture")
        << QStringList{u"send"_s, u"--host"_s, u"h"_s, u"/nonexistent/photo.jpg"_s}
        << u"cannot read '/nonexistent/photo.jpg'"_s;
    QTest::newRow("bad colour") << QStringList{u"optimize"_s, u"--width"_s, u"8"_s,
                                               u"--height"_s, u"8"_s,       u"--color"_s,
                                               u"#FF0000"_s,  u"a"_s,       u"b"_s}
                                << u"--color takes #FFFFFF or #000000"_s;
    // The image editor's edits: the accepted values are named.
    const QStringList optimize{u"optimize"_s, u"--width"_s, u"8"_s, u"--height"_s, u"8"_s};
    QTest::newRow("unknown filter")
        << optimize + QStringList{u"--filter"_s, u"lomo"_s, u"a"_s, u"b"_s}
        << u"--filter takes one of original, warm, cool, vivid, mono, sepia, vintage, fade, "
           u"chrome, noir"_s;
    QTest::newRow("intensity over 100")
        << optimize +
               QStringList{u"--filter"_s, u"warm"_s, u"--intensity"_s, u"150"_s, u"a"_s, u"b"_s}
        << u"--intensity takes a percentage from 0 to 100"_s;
    // An intensity has no effect on its own, so giving one without a filter is treated as a
    // mistake instead of being ignored.
    QTest::newRow("intensity without a filter")
        << optimize + QStringList{u"--intensity"_s, u"50"_s, u"a"_s, u"b"_s}
        << u"--intensity needs --filter"_s;
    // One step beyond the lower limit of -100. The value starts with a dash, so it must also be
    // recognised as a value for the range to be checked at all.
    QTest::newRow("adjustment out of range")
        << QStringList{u"send"_s, u"--host"_s, u"h"_s, u"--shadows"_s, u"-101"_s, u"a"_s}
        << u"--shadows takes a number from -100 to 100"_s;
    QTest::newRow("adjustment not a number")
        << optimize + QStringList{u"--hue"_s, u"warm"_s, u"a"_s, u"b"_s}
        << u"--hue takes a number from -100 to 100"_s;
    QTest::newRow("rotation out of range")
        << optimize + QStringList{u"--rotate"_s, u"400"_s, u"a"_s, u"b"_s}
        << u"--rotate takes degrees from -360 to 360"_s;
    QTest::newRow("album without what to do")
        << QStringList{u"album"_s} << u"'album' takes create or delete"_s;
    QTest::newRow("album rename") << QStringList{u"album"_s, u"rename"_s, u"a"_s}
                                  << u"'album' takes create or delete"_s;
    QTest::newRow("album create without a name")
        << QStringList{u"album"_s, u"create"_s, u"--host"_s, u"h"_s} << u"give one album NAME"_s;
    QTest::newRow("image delete without an album")
        << QStringList{u"image"_s, u"delete"_s, u"--host"_s, u"h"_s, u"p.jpg"_s}
        << u"--album is required"_s;
    QTest::newRow("silence without times") << QStringList{u"silence"_s, u"--host"_s, u"h"_s}
                                           << u"give --from HH:MM and --to HH:MM, or --off"_s;
    QTest::newRow("silence with only a start")
        << QStringList{u"silence"_s, u"--host"_s, u"h"_s, u"--from"_s, u"22:00"_s}
        << u"give --from HH:MM and --to HH:MM, or --off"_s;
    // The last minute of a day is 23:59; 24:00 is not accepted as another way to write midnight.
    QTest::newRow("silence at a time that is none")
        << QStringList{u"silence"_s, u"--host"_s, u"h"_s,   u"--from"_s,
                       u"24:00"_s,   u"--to"_s,   u"6:00"_s}
        << u"--from and --to take a time of day as HH:MM"_s;
    QTest::newRow("firmware without a file")
        << QStringList{u"firmware"_s, u"--host"_s, u"h"_s} << u"give one firmware FILE"_s;
    // The path exists but is no folder, so a check for existence alone would not catch it.
    QTest::newRow("pull into a file")
        << QStringList{u"pull"_s, u"--host"_s, u"h"_s, u"--album"_s, u"a"_s, u"/dev/null"_s}
        << u"'/dev/null' is not a folder"_s;
    QTest::newRow("optimize without a size")
        << QStringList{u"optimize"_s, u"a"_s, u"b"_s} << u"--width and --height are required"_s;
}

// Passes the arguments as they are, without onFrame(), because the rows bring their own --host or
// leave it out on purpose.
void TestCli::badUsageExitsWith2()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, complaint);

    const CliRun run = cli(arguments);
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains(complaint), qPrintable(run.err));
    QCOMPARE(run.out, QString());
    // Applied to all rows, though just two of them contain the test password: a refused command
    // line must not repeat it in a message.
    QVERIFY(!run.everything().contains(u"hunter2"_s));
}

// Gives a piece of text per command that is typical of its help, either an option with its
// placeholder or the name of its argument.
void TestCli::everyCommandHasHelp_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("option");

    QTest::newRow("scan") << u"scan"_s << u"--seconds <N>"_s;
    QTest::newRow("wake") << u"wake"_s << u"--id <UUID>"_s;
    QTest::newRow("wifi") << u"wifi"_s << u"--password-stdin"_s;
    QTest::newRow("info") << u"info"_s << u"--json"_s;
    QTest::newRow("albums") << u"albums"_s << u"--host <ADDR>"_s;
    QTest::newRow("images") << u"images"_s << u"--album <NAME>"_s;
    QTest::newRow("send") << u"send"_s << u"--orientation"_s;
    QTest::newRow("optimize") << u"optimize"_s << u"--width <W>"_s;
    QTest::newRow("show") << u"show"_s << u"FILE"_s;
    QTest::newRow("play") << u"play"_s << u"--duration <S>"_s;
    QTest::newRow("stop") << u"stop"_s << u"--host <ADDR>"_s;
    QTest::newRow("clear") << u"clear"_s << u"--host <ADDR>"_s;
    QTest::newRow("sleep") << u"sleep"_s << u"--host <ADDR>"_s;
    QTest::newRow("album create") << u"album create"_s << u"NAME"_s;
    QTest::newRow("album delete") << u"album delete"_s << u"NAME"_s;
    QTest::newRow("image delete") << u"image delete"_s << u"--album <NAME>"_s;
    QTest::newRow("pull") << u"pull"_s << u"DIR"_s;
    QTest::newRow("firmware") << u"firmware"_s << u"FILE"_s;
    QTest::newRow("silence") << u"silence"_s << u"--from <HH:MM>"_s;
    QTest::newRow("playlist list") << u"playlist list"_s << u"--json"_s;
    QTest::newRow("playlist show") << u"playlist show"_s << u"NAME"_s;
    QTest::newRow("playlist create") << u"playlist create"_s << u"NAME"_s;
    QTest::newRow("playlist delete") << u"playlist delete"_s << u"NAME"_s;
    QTest::newRow("playlist add") << u"playlist add"_s << u"--duration <S>"_s;
    QTest::newRow("playlist play") << u"playlist play"_s << u"NAME"_s;
}

// Checks two ways to the same text, "COMMAND --help" and "help COMMAND". They must match exactly,
// so neither can fall behind when an option is added.
void TestCli::everyCommandHasHelp()
{
    QFETCH(QString, command);
    QFETCH(QString, option);

    // A name such as "album create" has to be passed as two arguments; as one it would be an
    // unknown command.
    const QStringList words = command.split(u' ');
    const CliRun run = cli(words + QStringList{u"--help"_s});
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.out.contains(option), qPrintable(run.out));
    QVERIFY(run.out.contains(u"--demo"_s));
    QVERIFY(run.err.isEmpty());
    QCOMPARE(cli(QStringList{u"help"_s} + words).out, run.out);
}

// --- --demo ---------------------------------------------------------------------------------

void TestCli::demoRestCommands()
{
    const CliRun info = cli({u"info"_s, u"--demo"_s});
    QCOMPARE(info.exitCode, 0);
    QVERIFY2(info.out.contains(u"Name: Panora Living Room\n"_s), qPrintable(info.out));
    QVERIFY(info.out.contains(u"Screen Size: 1200 x 1600\n"_s));

    const CliRun albums = cli({u"--demo"_s, u"albums"_s});
    QCOMPARE(albums.exitCode, 0);
    QCOMPARE(albums.out, u"default\nTravel\nFamily\n"_s);

    const CliRun send = cli({u"send"_s, u"--demo"_s, picture(u"photo.png"_s, QSize(64, 48))}, {},
                            ownTemporaryFolder());
    QCOMPARE(send.exitCode, 0);
    QCOMPARE(send.out, u"Image sent successfully\n"_s);

    // Without a size, the demo frame's panel.
    const QString out = m_dir->filePath(u"out.jpg"_s);
    // Uses the photo.png that picture() wrote for the send above. Neither --width nor --height is
    // given, which without --demo is a usage error.
    QCOMPARE(cli({u"optimize"_s, u"--demo"_s, m_dir->filePath(u"photo.png"_s), out}).exitCode, 0);
    QCOMPARE(QImage(out).size(), QSize(1200, 1600));
}

// Runs the three Bluetooth commands without an adapter. The waits are shortened to a tenth.
void TestCli::demoBluetoothCommands()
{
    const QProcessEnvironment fast = timeScale(0.1);
    const CliRun scan = cli({u"scan"_s, u"--demo"_s}, {}, fast);
    QCOMPARE(scan.exitCode, 0);
    const QStringList lines = scan.out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    // Sorted by name, as the discovery screen lists them.
    QVERIFY(
        lines.at(0).startsWith(u"00000000-0000-0000-0000-a4c1385e2f01\tPanora Living Room\t"_s));
    QVERIFY(lines.at(1).startsWith(u"00000000-0000-0000-0000-a4c1385e2f02\tPanora Studio\t"_s));
    // Just the beginning of the third name is compared; the rest of the line is left open.
    QVERIFY(lines.at(2).startsWith(u"00000000-0000-0000-0000-a4c1385e2f03\tPanora in the Guest"_s));

    const CliRun wake = cli({u"wake"_s, u"--demo"_s}, {}, fast);
    QCOMPARE(wake.exitCode, 0);
    QCOMPARE(wake.out, u"Device wakeup sent\n"_s);

    // The studio frame is fresh from the box: it joins and its greeting brings the address.
    const QByteArray password = "correct horse\n";
    const CliRun wifi = cli({u"wifi"_s, u"--demo"_s, u"--verbose"_s, u"--ssid"_s, u"Home Network"_s,
                             u"--password-stdin"_s},
                            password, fast);
    QCOMPARE(wifi.exitCode, 0);
    // The port is left open because it is chosen when the simulated frame starts.
    QVERIFY2(wifi.out.startsWith(u"127.0.0.1:"_s), qPrintable(wifi.everything()));
    QVERIFY(wifi.err.contains(u"WiFi configuration sent"_s));
    // --verbose logs the command that was sent, with asterisks in place of the password.
    QVERIFY(wifi.err.contains(u"\"pwd\":\"******\""_s));
    QVERIFY(!wifi.everything().contains(u"correct horse"_s));
}

// --- Mocked BlueZ ---------------------------------------------------------------------------

bool TestCli::bluez()
{
    if (!m_bluezTried) {
        // Set before the start is attempted, so a failure counts as an attempt too and later tests
        // are skipped at once.
        m_bluezTried = true;
        auto mock = std::make_unique<BluezMock>();
        QString why;
        const BluezMock::Outcome outcome =
            mock->start(QFINDTESTDATA("support/bluez_frame_mock.py"), &why);
        if (outcome == BluezMock::Outcome::Failed)
            qWarning().noquote() << "mocked BlueZ:" << why;
        // The adapter has to exist before frames can be added to it, and && keeps that order. An
        // empty answer means success for both. If either fails, m_bluez stays null and the mock
        // ends with the local pointer.
        if (outcome == BluezMock::Outcome::Started && mock->run({u"adapter"_s}) == QStringList() &&
            mock->run({u"frames"_s}) == QStringList())
            m_bluez = std::move(mock);
        else if (outcome == BluezMock::Outcome::NoDbus)
            qInfo().noquote() << why;
    }
    return m_bluez != nullptr;
}

// The lines hold the UUID, the name and the signal strength, separated by tabs. The UUID is what
// the other Bluetooth commands take as --id.
void TestCli::bluezScanListsFrames()
{
    if (!bluez())
        QSKIP("the mocked BlueZ cannot run here");
    const CliRun run = cli({u"scan"_s}, {}, timeScale(0.2));
    QCOMPARE(run.exitCode, 0);
    // The frame without a name first, under the product's name; the headphones not at all.
    QCOMPARE(run.out,
             u"%1\tQuillora Panora\t-71\n%2\tKitchen\t-58\n"_s.arg(mfgOnlyUuid, frameUuid));
}

void TestCli::bluezWakeWritesThePulse()
{
    if (!bluez())
        QSKIP("the mocked BlueZ cannot run here");
    // The mock's log also holds the calls of earlier tests, such as the scan before this one, so
    // the number of disconnects is noted first and must have grown afterwards.
    const qsizetype disconnects = m_bluez->run({u"calls"_s, framePath, u"Disconnect"_s}).size();
    // The UUID is given in capitals while the scan prints small letters; the tool has to find the
    // frame regardless of case.
    const CliRun run = cli({u"wake"_s, u"--id"_s, frameUuid.toUpper()}, {}, timeScale(0.2));
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, u"Device wakeup sent\n"_s);
    // The pulse is a 1 followed by a 0, both written without response. The whole log is compared,
    // so this holds as long as no earlier test has woken this frame on the same mock.
    QCOMPARE(m_bluez->run({u"calls"_s, wakePath, u"WriteValue"_s}),
             (QStringList{u"01 command"_s, u"00 command"_s}));
    // Disconnected again before the end.
    QVERIFY(m_bluez->run({u"calls"_s, framePath, u"Disconnect"_s}).size() > disconnects);
}

// A UUID that belongs to a device in range is still not enough: the tool must look for it among
// the frames and refuse to write to anything else.
void TestCli::bluezUnknownFrameIsNotFound()
{
    if (!bluez())
        QSKIP("the mocked BlueZ cannot run here");
    // The headphones are in range but are no frame.
    const CliRun run = cli({u"wake"_s, u"--id"_s, headphonesUuid}, {}, timeScale(0.2));
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.err, failure(u"Device not found in scan results"_s));
}

// The three ways to hand over a password without showing it in the process list. The last one uses
// "-" as a file name, which means standard input.
void TestCli::bluezWifiSendsCredentialsAndPrintsTheAddress_data()
{
    QTest::addColumn<QString>("source");
    QTest::newRow("password from standard input") << u"--password-stdin"_s;
    QTest::newRow("password from a file") << u"--password-file"_s;
    QTest::newRow("password from the file '-'") << u"--password-file -"_s;
}

// Follows the credentials to the mocked frame and back: the two commands written, the address from
// the greeting on standard output, and a log that hides the password.
void TestCli::bluezWifiSendsCredentialsAndPrintsTheAddress()
{
    QFETCH(QString, source);
    if (!bluez())
        QSKIP("the mocked BlueZ cannot run here");

    // Spaces are part of a password; the line break after it is not.
    const QByteArray password = " p@ss \"w0rd\" ";
    QTemporaryDir dir;
    QStringList arguments{u"wifi"_s, u"--verbose"_s, u"--id"_s, frameUuid, u"--ssid"_s, u"Home"_s};
    QByteArray input;
    if (source == u"--password-file") {
        // The file ends with a Windows line break and the input below with a plain one. Both have
        // to be removed, while the space in front of them stays.
        arguments << u"--password-file"_s << test::writeFile(dir, u"pw"_s, password + "\r\n");
    } else {
        // Splits "--password-file -" into two arguments; "--password-stdin" stays a single one.
        arguments << source.split(u' ');
        input = password + '\n';
    }
    // The three rows share one mock and its log, so the writes made so far are counted here and
    // cut off below.
    const QStringList before = m_bluez->run({u"calls"_s, writePath, u"WriteValue"_s});

    const CliRun run = cli(arguments, input, timeScale(0.2));
    QCOMPARE(run.exitCode, 0);
    // The mocked frame greets with this address.
    QCOMPARE(run.out, u"127.0.0.1:8123\n"_s);

    // What reached the frame: the credentials, then the request for the greeting.
    const QStringList writes =
        m_bluez->run({u"calls"_s, writePath, u"WriteValue"_s}).mid(before.size());
    QVERIFY(writes.size() >= 2);
    // Compares the exact bytes: the member order, the escaped quotes, both outer spaces and the
    // line break that ends a command.
    QCOMPARE(writes.at(0),
             commandWrite(R"({"cmd":"connWiFi","ssid":"Home","pwd":" p@ss \"w0rd\" "})"
                          "\r\n"));
    QCOMPARE(writes.at(1), commandWrite("{\"cmd\":\"getInfo\"}\r\n"));

    // The log went to standard error (--verbose) with the password masked, and no output holds
    // it in any form.
    QVERIFY2(run.err.contains(u"CMD: connWiFi"_s), qPrintable(run.err));
    QVERIFY(run.err.contains(u"\"pwd\":\"******\""_s));
    // The hexadecimal form is searched as well, because a log of the bytes written could give the
    // password away even with the text masked.
    for (const QString &form : {u"p@ss"_s, u"w0rd"_s, QString::fromLatin1(password.toHex())})
        QVERIFY2(!run.everything().contains(form), qPrintable(form));
}

// The frame goes on answering but reports another network than the one requested. The tool must
// not take such an answer for success and print an address.
void TestCli::bluezWifiGivesUpAfterItsWait()
{
    if (!bluez())
        QSKIP("the mocked BlueZ cannot run here");
    const QStringList before = m_bluez->run({u"calls"_s, writePath, u"WriteValue"_s});
    // The mocked frame stays on "Home": it never reports the network it was given. 30 s,
    // shortened twentyfold.
    const CliRun run =
        cli({u"wifi"_s, u"--id"_s, frameUuid, u"--ssid"_s, u"Office"_s, u"--password-stdin"_s},
            "secret", timeScale(0.05));
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.out, QString());
    QVERIFY2(run.err.endsWith(u"Unable to configure WiFi\n"_s), qPrintable(run.err));
    // Asked again and again meanwhile: once at once, then on every second poll.
    const QStringList writes =
        m_bluez->run({u"calls"_s, writePath, u"WriteValue"_s}).mid(before.size());
    // A lower bound and not an exact number, since the polls that fit into the shortened wait
    // depend on how fast the machine is. It still shows that the tool kept asking and did not wait
    // for a single answer.
    QVERIFY2(writes.count(commandWrite("{\"cmd\":\"getInfo\"}\r\n")) >= 10,
             qPrintable(writes.join(u'\n')));
}

// Starts the tests with a QCoreApplication, so no display is needed. The line after it includes
// the code moc generates for TestCli, which is necessary because the Q_OBJECT class is defined in
// this source file and not in a header.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
