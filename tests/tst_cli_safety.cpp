// quillora-cli with the things a new user runs into: a full disk, a closed or full standard
// output, hostile names from the frame, Ctrl-C, links, bad input and edits. Each run is the tool
// as a process against a simulated frame over loopback.

#include "cli_process.h"
#include "imaging/image_processor.h"
#include "services/picture_sender.h"
#include "sim/frame_simulator.h"
#include "test_files.h"
#include "test_pictures.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>

#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace quillora;
using namespace quillora::test;

namespace {

const QString tool = QStringLiteral(QUILLORA_CLI_PATH);

/// A name with every kind of control character a hostile frame could send: an OSC title, a
/// screen clear, BEL, a line break, DEL and a C1 control.
const QString hostile = u"ev\u001b]0;owned\u0007il\u001b[2J\nx\u007f\u009b.jpg"_s;
/// How the tool shows it.
const QString hostileShown = u"ev\\x1b]0;owned\\x07il\\x1b[2J\\x0ax\\x7f\\x9b.jpg"_s;

bool hasRawControl(const QString &text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != u'\n' && u != u'\t') || u == 0x7f || (u >= 0x80 && u <= 0x9f))
            return true;
    }
    return false;
}

/// A picture whose bytes are mostly noise, so that even small ones are several KiB.
QByteArray noisyPng(int side)
{
    QImage image(side, side, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            image.setPixel(x, y, random.generate() | 0xff000000u);
    return encode(image, "PNG");
}

} // namespace

class TestCliSafety : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void writeFailuresLeaveNothingBehind_data();
    void writeFailuresLeaveNothingBehind();
    void standardOutputFailures_data();
    void standardOutputFailures();
    void frameTextIsShownSafely_data();
    void frameTextIsShownSafely();
    void jsonPrintsTheFramesValues_data();
    void jsonPrintsTheFramesValues();
    void namesWithoutAnExactAddressAreSkipped();
    void interruptedBatchLeavesNoTemporaryFile_data();
    void interruptedBatchLeavesNoTemporaryFile();
    void optimizeNeverWritesOverItsInput();
    void pullNeverFollowsALink();
    void undecodableInputSendsNothing();
    void editsKeepTheFraming();

private:
    CliRun cli(const QStringList &arguments, const QProcessEnvironment &environment = {})
    {
        return runCli(tool, arguments, {}, 60000, environment);
    }
    QStringList onFrame(QStringList arguments) const
    {
        const qsizetype words = arguments.constFirst() == u"logs" ||
                                        arguments.constFirst() == u"playlist" ||
                                        arguments.constFirst() == u"album"
                                    ? 2
                                    : 1;
        arguments.insert(words, u"--host"_s);
        arguments.insert(words + 1, m_frame->address());
        return arguments;
    }
    QProcessEnvironment ownTemporaryFolder() const
    {
        QDir(m_dir->path()).mkpath(u"tmp"_s);
        QProcessEnvironment environment;
        environment.insert(u"TMPDIR"_s, m_dir->filePath(u"tmp"_s));
        return environment;
    }
    /// Every file under the child's temporary folder.
    QStringList leftTemporaryFiles() const
    {
        QStringList found;
        QDir tmp(m_dir->filePath(u"tmp"_s));
        for (const QString &folder : tmp.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            found += QDir(tmp.filePath(folder)).entryList(QDir::Files | QDir::Hidden);
        return found;
    }

    std::unique_ptr<sim::FrameSimulator> m_frame;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestCliSafety::init()
{
    m_frame = std::make_unique<sim::FrameSimulator>();
    QVERIFY(m_frame->start());
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestCliSafety::cleanup()
{
    m_frame.reset();
    m_dir.reset();
}

void TestCliSafety::writeFailuresLeaveNothingBehind_data()
{
    QTest::addColumn<QString>("writer");
    QTest::newRow("pull") << u"pull"_s;
    QTest::newRow("logs get -o") << u"logs get"_s;
    QTest::newRow("optimize") << u"optimize"_s;
}

void TestCliSafety::writeFailuresLeaveNothingBehind()
{
    QFETCH(QString, writer);

    // Each file written is larger than the limit of 4 KiB the child runs under.
    const QByteArray big = noisyPng(64);
    QVERIFY(big.size() > 8192);
    const QString folder = m_dir->filePath(u"out"_s);
    QVERIFY(QDir().mkpath(folder));
    QStringList arguments;
    QString target;
    if (writer == u"pull") {
        m_frame->addPicture(u"Trips"_s, u"big.png"_s, big);
        arguments = onFrame({u"pull"_s, u"--album"_s, u"Trips"_s, folder});
        target = QDir(folder).filePath(u"big.png"_s);
    } else if (writer == u"logs get") {
        m_frame->addLogFile(u"2026-01-02.log"_s, QByteArray(9000, 'x'));
        target = QDir(folder).filePath(u"frame.log"_s);
        arguments = onFrame({u"logs"_s, u"get"_s, u"2026-01-02.log"_s, u"-o"_s, target});
    } else {
        const QString in = writeFile(*m_dir, u"in.png"_s, big);
        target = QDir(folder).filePath(u"small.jpg"_s);
        arguments = {u"optimize"_s, u"--width"_s, u"300"_s, u"--height"_s, u"200"_s, in, target};
    }
    // The limit a full disk sets, without root: writes past 4 KiB fail ("File too large").
    const CliRun run = runCli(
        u"bash"_s, QStringList{u"-c"_s, u"ulimit -f 4; exec \"$0\" \"$@\""_s, tool} + arguments);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(u"Cannot write '%1': File too large"_s.arg(target)),
             qPrintable(run.err));
    // Nothing empty or partial under the final name, and no temporary file beside it.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList());
    QVERIFY(!run.out.contains(u"Downloaded 1 of 1"_s));

    // Without the limit the same run writes the whole file.
    const CliRun whole = cli(arguments);
    QVERIFY2(whole.exitCode == 0, qPrintable(whole.err));
    QVERIFY(QFileInfo(target).size() > 4096);
}

void TestCliSafety::standardOutputFailures_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("albums") << QStringList{u"albums"_s};
    QTest::newRow("images") << QStringList{u"images"_s, u"--album"_s, u"Trips"_s};
    QTest::newRow("info") << QStringList{u"info"_s};
    QTest::newRow("logs get") << QStringList{u"logs"_s, u"get"_s, u"a.log"_s};
}

void TestCliSafety::standardOutputFailures()
{
    QFETCH(QStringList, arguments);
    m_frame->addPicture(u"Trips"_s, u"a.jpg"_s, solidJpeg(qRgb(1, 2, 3), 8, 90));
    m_frame->addLogFile(u"a.log"_s, "boot\n");

    // A full device: a message and status 1.
    QProcess full;
    full.setStandardOutputFile(u"/dev/full"_s);
    full.start(tool, onFrame(arguments));
    // The frame lives in this process: its event loop turns while the tool runs.
    QTRY_VERIFY_WITH_TIMEOUT(full.state() == QProcess::NotRunning, 30000);
    QCOMPARE(full.exitStatus(), QProcess::NormalExit);
    QCOMPARE(full.exitCode(), 1);
    QCOMPARE(QString::fromUtf8(full.readAllStandardError()),
             u"quillora-cli: Cannot write to standard output: No space left on device\n"_s);

    // A reader that has gone: the tool ends quietly, by the signal, as Unix tools do (also
    // after it has used the network, where SIGPIPE would be ignored).
    int pipe[2];
    QVERIFY(::pipe(pipe) == 0);
    ::close(pipe[0]);
    QProcess closed;
    closed.setChildProcessModifier([end = pipe[1]] { ::dup2(end, STDOUT_FILENO); });
    closed.start(tool, onFrame(arguments));
    QTRY_VERIFY_WITH_TIMEOUT(closed.state() == QProcess::NotRunning, 30000);
    ::close(pipe[1]);
    QCOMPARE(closed.exitStatus(), QProcess::CrashExit);
    QCOMPARE(closed.readAllStandardError(), QByteArray());
}

void TestCliSafety::frameTextIsShownSafely_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("stream"); // where the name shows: out or err

    QTest::newRow("albums") << QStringList{u"albums"_s} << u"out"_s;
    QTest::newRow("images") << QStringList{u"images"_s, u"--album"_s, u"Trips"_s} << u"out"_s;
    QTest::newRow("logs list") << QStringList{u"logs"_s, u"list"_s} << u"out"_s;
    QTest::newRow("playlist list") << QStringList{u"playlist"_s, u"list"_s} << u"out"_s;
    QTest::newRow("playlist show") << QStringList{u"playlist"_s, u"show"_s, u"Mine"_s} << u"out"_s;
    QTest::newRow("settings") << QStringList{u"settings"_s} << u"out"_s;
    QTest::newRow("info") << QStringList{u"info"_s} << u"out"_s;
    QTest::newRow("pull's progress")
        << QStringList{u"pull"_s, u"--album"_s, u"Trips"_s, u"DIR"_s} << u"err"_s;
    QTest::newRow("--verbose") << QStringList{u"albums"_s, u"--verbose"_s} << u"err"_s;
}

void TestCliSafety::frameTextIsShownSafely()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, stream);

    // The same hostile text as an album, a picture, a log file, a playlist and the frame's name.
    sim::FrameIdentity identity;
    identity.name = u"Evil\u001b[2J\u0007"_s;
    m_frame = std::make_unique<sim::FrameSimulator>(identity);
    QVERIFY(m_frame->start());
    m_frame->addPicture(hostile, u"a.jpg"_s, solidJpeg(qRgb(1, 2, 3), 8, 90));
    m_frame->addPicture(u"Trips"_s, hostile, solidJpeg(qRgb(1, 2, 3), 8, 90));
    m_frame->addLogFile(hostile, "boot\n");
    QJsonObject playlist{
        {u"name"_s, hostile}, {u"type"_s, u"duration"_s}, {u"list"_s, QJsonArray{}}};
    m_frame->addPlaylist(playlist);
    QJsonObject item;
    item.insert(u"name"_s, QString(u"/gallerys/Trips/"_s + hostile));
    item.insert(u"duration"_s, 600);
    QJsonObject mine;
    mine.insert(u"name"_s, u"Mine"_s);
    mine.insert(u"type"_s, u"duration"_s);
    mine.insert(u"list"_s, QJsonArray{item});
    m_frame->addPlaylist(mine);
    arguments.replaceInStrings(u"DIR"_s, m_dir->filePath(u"pulled"_s));
    // The log carries the frame's refusals: this one holds the hostile text.
    const bool verbose = arguments.contains(u"--verbose"_s);
    if (verbose)
        m_frame->setFault(u"/gallery/list"_s, {.status = 500, .body = hostile.toUtf8()});

    const CliRun run = cli(onFrame(arguments));
    QVERIFY2(run.exitCode == 0 || arguments.constFirst() == u"pull" || verbose,
             qPrintable(run.err));
    const QString &text = stream == u"out" ? run.out : run.err;
    QVERIFY2(!hasRawControl(run.everything()), qPrintable(run.everything()));
    if (arguments.contains(u"settings"_s) || arguments.contains(u"info"_s))
        QVERIFY2(text.contains(u"Name: Evil\\x1b[2J\\x07\n"_s), qPrintable(text));
    else
        QVERIFY2(text.contains(hostileShown), qPrintable(text));
    // One record, one line.
    if (arguments.constFirst() == u"albums" && stream == u"out")
        QCOMPARE(text.count(u'\n'), 3); // default, Trips and the hostile album
}

void TestCliSafety::jsonPrintsTheFramesValues_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("path"); // where the hostile name is in the JSON

    QTest::newRow("albums") << QStringList{u"albums"_s} << u"[2].name"_s;
    QTest::newRow("images") << QStringList{u"images"_s, u"--album"_s, u"Trips"_s} << u"[0].name"_s;
    QTest::newRow("logs list") << QStringList{u"logs"_s, u"list"_s} << u"[0]"_s;
    QTest::newRow("playlist list") << QStringList{u"playlist"_s, u"list"_s} << u"[0].name"_s;
    QTest::newRow("playlist show") << QStringList{u"playlist"_s, u"show"_s, hostile} << u"name"_s;
    QTest::newRow("settings") << QStringList{u"settings"_s} << u"name"_s;
    QTest::newRow("info") << QStringList{u"info"_s} << u"name"_s;
}

void TestCliSafety::jsonPrintsTheFramesValues()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, path);

    sim::FrameIdentity identity;
    identity.name = hostile.left(20);
    m_frame = std::make_unique<sim::FrameSimulator>(identity);
    QVERIFY(m_frame->start());
    m_frame->addPicture(u"Trips"_s, hostile, solidJpeg(qRgb(1, 2, 3), 8, 90));
    m_frame->addPicture(hostile, u"a.jpg"_s, solidJpeg(qRgb(1, 2, 3), 8, 90));
    m_frame->addLogFile(hostile, "boot\n");
    m_frame->addPlaylist(
        QJsonObject{{u"name"_s, hostile}, {u"type"_s, u"duration"_s}, {u"list"_s, QJsonArray{}}});

    const CliRun run = cli(onFrame(arguments + QStringList{u"--json"_s}));
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(run.out.toUtf8(), &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    // The value at `path`: "[i]" indexes an array, a word names a member.
    QJsonValue value =
        document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
    for (const QString &step : path.split(u'.')) {
        if (step.startsWith(u'['))
            value = value.toArray().at(step.mid(1, step.size() - 2).toInt());
        else
            value = value.toObject().value(step);
    }
    const QString expected =
        arguments.constFirst() == u"settings" || arguments.constFirst() == u"info"
            ? hostile.left(20)
            : hostile;
    QCOMPARE(value.toString(), expected);
}

void TestCliSafety::namesWithoutAnExactAddressAreSkipped()
{
    // ".." would be another address, and a lone surrogate would be sent as another name.
    m_frame->addPicture(u"Trips"_s, u"ok.jpg"_s, solidJpeg(qRgb(1, 2, 3), 8, 90));
    m_frame->addPicture(u"Trips"_s, u".."_s, solidJpeg(qRgb(1, 2, 3), 8, 90));
    m_frame->addPicture(u"Trips"_s, QString(QChar(0xd800)) + u"x.jpg"_s,
                        solidJpeg(qRgb(1, 2, 3), 8, 90));
    const CliRun listed = cli(onFrame({u"images"_s, u"--album"_s, u"Trips"_s}));
    QCOMPARE(listed.exitCode, 1);
    QCOMPARE(listed.out, u"ok.jpg\n"_s);
    QCOMPARE(listed.err.count(u"the name cannot be used exactly"_s), 2);

    const QString folder = m_dir->filePath(u"pulled"_s);
    m_frame->clearRequests();
    const CliRun pulled = cli(onFrame({u"pull"_s, u"--album"_s, u"Trips"_s, folder}));
    QCOMPARE(pulled.exitCode, 1);
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{u"ok.jpg"_s});
    // Only the exact name was asked for.
    int pictureRequests = 0;
    for (const sim::ReceivedRequest &request : m_frame->requests())
        pictureRequests += request.path.startsWith(u"/gallerys/"_s);
    QCOMPARE(pictureRequests, 1);
}

void TestCliSafety::interruptedBatchLeavesNoTemporaryFile_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("Ctrl-C") << int(SIGINT) << 130;
    QTest::newRow("SIGTERM") << int(SIGTERM) << 143;
}

void TestCliSafety::interruptedBatchLeavesNoTemporaryFile()
{
    QFETCH(int, signal);
    QFETCH(int, exitCode);

    QStringList files;
    for (int i = 0; i < 4; ++i) {
        const QImage image = halvesPicture(QSize(120, 90), Qt::red, Qt::blue);
        files.append(writeFile(*m_dir, u"p%1.png"_s.arg(i), encode(image, "PNG")));
    }
    // A slow frame: the upload takes a minute, so the signal comes while the optimized copies
    // wait in the temporary folder.
    m_frame->setFault(u"/image/uploadMulti"_s, {.delay = std::chrono::minutes(1)});
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"TMPDIR"_s, ownTemporaryFolder().value(u"TMPDIR"_s));
    process.setProcessEnvironment(environment);
    process.start(tool, onFrame(QStringList{u"send"_s} + files));
    QVERIFY(process.waitForStarted());
    QByteArray err;
    QTRY_VERIFY_WITH_TIMEOUT((err += process.readAllStandardError()).contains("Uploading..."),
                             30000);
    QCOMPARE(leftTemporaryFiles().size(), 4); // the copies being uploaded
    ::kill(pid_t(process.processId()), signal);
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), exitCode);
    QCOMPARE(leftTemporaryFiles(), QStringList());
}

void TestCliSafety::optimizeNeverWritesOverItsInput()
{
    const QByteArray photo = encode(halvesPicture(QSize(60, 40), Qt::red, Qt::blue), "PNG");
    const QString in = writeFile(*m_dir, u"a.png"_s, photo);
    const QString link = m_dir->filePath(u"link.jpg"_s);
    QVERIFY(QFile::link(in, link));
    for (const QString &out : QStringList{in, link, m_dir->path() + u"/./a.png"_s}) {
        const CliRun run =
            cli({u"optimize"_s, u"--width"_s, u"30"_s, u"--height"_s, u"20"_s, in, out});
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(u"the input is never written over"_s), qPrintable(run.err));
        QFile file(in);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), photo);
    }
}

void TestCliSafety::pullNeverFollowsALink()
{
    m_frame->addPicture(u"Trips"_s, u"a.jpg"_s, solidJpeg(qRgb(1, 2, 3), 8, 90));
    m_frame->addPicture(u"Trips"_s, u"b.jpg"_s, solidJpeg(qRgb(4, 5, 6), 8, 90));
    const QString folder = m_dir->filePath(u"pulled"_s);
    QVERIFY(QDir().mkpath(folder));
    // A dangling link in the folder, pointing out of it.
    const QString outside = m_dir->filePath(u"outside.jpg"_s);
    QVERIFY(QFile::link(outside, QDir(folder).filePath(u"a.jpg"_s)));

    const CliRun run = cli(onFrame({u"pull"_s, u"--album"_s, u"Trips"_s, folder}));
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(u"a.jpg (1/2): a symbolic link is in its place"_s),
             qPrintable(run.err));
    QVERIFY(!QFileInfo::exists(outside));
    QVERIFY(QFileInfo(QDir(folder).filePath(u"a.jpg"_s)).isSymLink());
    QCOMPARE(QFileInfo(QDir(folder).filePath(u"b.jpg"_s)).size(),
             solidJpeg(qRgb(4, 5, 6), 8, 90).size());
}

void TestCliSafety::undecodableInputSendsNothing()
{
    const QString empty = writeFile(*m_dir, u"empty.jpg"_s, QByteArray());
    const QString notes = writeFile(*m_dir, u"notes.jpg"_s, "not a picture");
    for (const QStringList &files : {QStringList{empty}, QStringList{empty, notes}}) {
        m_frame->clearRequests();
        const CliRun run =
            cli(onFrame(QStringList{u"send"_s, u"--create-album"_s, u"--album"_s, u"X"_s} + files),
                ownTemporaryFolder());
        QCOMPARE(run.exitCode, 2);
        QVERIFY(!m_frame->albumNames().contains(u"X"_s));
        for (const sim::ReceivedRequest &request : m_frame->requests())
            QVERIFY2(request.method == "GET", qPrintable(request.path));
    }
}

void TestCliSafety::editsKeepTheFraming()
{
    // A landscape photo for a portrait panel: turned and fitted, with or without edits. The
    // left half is red and the right half blue, so the turn shows in which half is on top.
    const QByteArray photo =
        encode(halvesPicture(QSize(300, 200), Qt::red, Qt::blue, QImage::Format_RGB32), "PNG");
    const QString in = writeFile(*m_dir, u"photo.png"_s, photo);
    const auto optimized = [&](const QStringList &edits) {
        const QString out = m_dir->filePath(u"out.jpg"_s);
        const CliRun run =
            cli(QStringList{u"optimize"_s, u"--width"_s, u"120"_s, u"--height"_s, u"160"_s} +
                edits + QStringList{in, out});
        return run.exitCode == 0 ? QImage(out) : QImage();
    };
    const QImage plain = optimized({});
    QVERIFY(!plain.isNull());
    for (const QStringList &edits :
         {QStringList{u"--brightness"_s, u"10"_s}, QStringList{u"--hue"_s, u"5"_s},
          QStringList{u"--filter"_s, u"warm"_s, u"--intensity"_s, u"30"_s}}) {
        const QImage edited = optimized(edits);
        QCOMPARE(edited.size(), plain.size());
        // Where each half lies is the same: the same turn and crop.
        for (const QPoint at : {QPoint(60, 20), QPoint(60, 140), QPoint(10, 80), QPoint(110, 80)}) {
            const QColor a = plain.pixelColor(at);
            const QColor b = edited.pixelColor(at);
            QVERIFY2((a.red() > a.blue()) == (b.red() > b.blue()), qPrintable(edits.join(u' ')));
        }
    }
    // A turn of the picture itself still turns it: the halves change places.
    const QImage turned = optimized({u"--rotate"_s, u"180"_s});
    const QColor before = plain.pixelColor(60, 20);
    const QColor after = turned.pixelColor(60, 20);
    QVERIFY((before.red() > before.blue()) != (after.red() > after.blue()));
}

QTEST_GUILESS_MAIN(TestCliSafety)
#include "tst_cli_safety.moc"
