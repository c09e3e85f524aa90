// The upload dialog's batch without its widgets, against the simulated frame on loopback: the
// batch send (skips, one request, temporary files removed whatever the frame answers), the
// limit of 99, the filter for drops, the editor's result, reset, the grid's proportions, and an
// upload that outlives its session.

#include "imaging/image_processor.h"
#include "providers/device_provider.h"
#include "services/picture_sender.h"
#include "session/image_upload_session.h"
#include "sim/frame_simulator.h"
#include "utils/async.h"
#include "utils/errors.h"

#include "task_helpers.h"
#include "test_files.h"
#include "test_pictures.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace quillora;

namespace {

// Looks only at .jpg names in the folder the image processor writes to, so a test can compare the
// result with an empty list. cleanup() does this after each test, which makes a leaked file fail
// the test that left it.
QStringList leftTemporaryFiles()
{
    return QDir(ImageProcessor::temporaryFolder()).entryList({u"*.jpg"_s}, QDir::Files);
}

QByteArray png(int width, int height)
{
    return test::encode(test::gradientPicture(width, height), "PNG");
}

/// A picture that compresses the way a photograph does: a gradient with grain.
QByteArray grainyPng(int width, int height, int seed)
{
    QImage image = test::gradientPicture(width, height);
    // Seeded by the caller's number: the same seed gives the same picture on each run, and
    // different seeds give the files of one batch different content.
    QRandomGenerator random{quint32(seed)};
    for (int y = 0; y < height; ++y) {
        // The cast treats each pixel as one 32-bit QRgb, so gradientPicture must hand back an
        // image in a 32-bit format; with a narrower one the loop would write past the line.
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // bounded(64) yields 0 to 63, so the grain runs from -32 to 31.
            const int grain = int(random.bounded(64)) - 32;
            // qRgb keeps only the low eight bits of a channel, so an unclamped 250 + 31 = 281
            // would wrap to 25 and turn a bright pixel dark. The same grain goes to red and green,
            // while blue is a flat 100.
            line[x] = qRgb(std::clamp(qRed(line[x]) + grain, 0, 255),
                           std::clamp(qGreen(line[x]) + grain, 0, 255), 100);
        }
    }
    return test::encode(image, "PNG");
}

// Runs a task to its end and turns a thrown Error into its message. A task that succeeds gives an
// empty string, so comparing the result with a non-empty text also fails when no error came.
// Exceptions of other types pass through to the test.
template <typename T> QString errorOf(QCoro::Task<T> task)
{
    try {
        test::await(std::move(task));
    } catch (const Error &error) {
        return error.message();
    }
    return {};
}

} // namespace

// Each test gets its own simulator, device provider and folder from init(), calls connectFrame()
// if it needs a reachable frame, then drives a session or PictureSender directly and checks both
// sides: what the session reports and what the simulator received. cleanup() adds two checks to
// each test, that the simulator saw no protocol error and that no temporary picture remains, so a
// test must let its uploads end before it returns.
class TestImageUploadSession : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<sim::FrameSimulator> m_frame;
    std::unique_ptr<DeviceProvider> m_devices;
    // Not reset in cleanup(): the next init() replaces it, and the old folder is deleted with the
    // old object.
    std::unique_ptr<QTemporaryDir> m_files;

    QString file(const QString &name, const QByteArray &bytes)
    {
        return test::writeFile(*m_files, name, bytes);
    }
    // Makes the simulator the connected device, with the panel size it was built with, 600 x 448
    // here. Tests that need another size or no address set the device themselves.
    void connectFrame(const std::optional<QString> &ip = std::nullopt)
    {
        m_devices->setConnectedDevice(DeviceModel(u"Frame"_s, u"p-1"_s,
                                                  {.wifiIP = ip.value_or(m_frame->address()),
                                                   .screenWidth = m_frame->width(),
                                                   .screenHeight = m_frame->height()}));
    }
    // Counts the upload requests the simulator has received since init(), including those it
    // answered with an error, so a failed try and its retry make 2.
    int uploads() const
    {
        int count = 0;
        for (const sim::ReceivedRequest &request : m_frame->requests())
            count += request.path == u"/image/uploadMulti";
        return count;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The tests announce debug messages with QTest::ignoreMessage, which fails a test when the
        // message never arrives. These categories therefore have to be switched on, or the
        // expected lines would not be printed.
        QLoggingCategory::setFilterRules(
            u"quillora.batch.debug=true\nquillora.upload.debug=true"_s);
    }
    void init()
    {
        sim::FrameIdentity identity;
        identity.width = 600;
        identity.height = 448;
        m_frame = std::make_unique<sim::FrameSimulator>(identity);
        // The simulator must be running before connectFrame() asks it for its address.
        QVERIFY(m_frame->start());
        // The tests that inspect stored pictures send to this album, so it has to exist before the
        // first upload.
        m_frame->addAlbum(u"Trip"_s);
        m_devices = std::make_unique<DeviceProvider>();
        m_files = std::make_unique<QTemporaryDir>();
    }
    void cleanup()
    {
        // A failed comparison returns from the function at once, so the resets below are then
        // skipped and the next init() replaces the objects instead.
        QCOMPARE(m_frame->protocolErrors(), QStringList());
        QCOMPARE(leftTemporaryFiles(), QStringList());
        // The provider goes first, while the frame its device points at still exists.
        m_devices.reset();
        m_frame.reset();
    }

    void batchSkipsWhatCannotBeProcessed();
    void nothingProcessed();
    void failedRequestKeepsTheBatch();
    void uploadOutlivesItsSession();
    void limit_data();
    void limit();
    void filterDrops();
    void editAndReset();
    void aspectRatio_data();
    void aspectRatio();
    void slowLink_data();
    void slowLink();
    void cancelLeavesNoTemporaryFile();
    void invalidPanelSize_data();
    void invalidPanelSize();
    void fileThatIsNoPictureIsFlagged_data();
    void fileThatIsNoPictureIsFlagged();
};

void TestImageUploadSession::batchSkipsWhatCannotBeProcessed()
{
    connectFrame();
    const QByteArray first = png(320, 200);
    const QByteArray second = png(200, 320);
    // The unreadable entry sits in the middle, so the test also shows that the picture after it is
    // still sent and keeps its place.
    QList<QByteArray> pictures{first, QByteArray("not a picture"), second};
    DisplaySettings settings;
    settings.fillMode = u"contain"_s;

    QList<PictureSender::BatchEvent> events;
    // The callback holds a reference to events, which is fine because sendBatch is awaited to its
    // end within this function.
    PictureSender::BatchProgress progress = [&events](const PictureSender::BatchEvent &event) {
        events.append(event);
    };
    // Has to be registered before the batch runs. The index is zero-based, so image 1 is the
    // second entry.
    QTest::ignoreMessage(QtDebugMsg, "Failed to process image 1: Unable to process this image");
    const int sent = test::await(PictureSender::sendBatch(
        PictureSender::batchThrough(*m_devices), pictures, m_frame->width(), m_frame->height(),
        settings, u"Trip"_s, progress));
    QCOMPARE(sent, 2);

    // One request with both files, in batch order, named as the optimizer names them.
    QCOMPARE(uploads(), 1);
    const sim::ReceivedRequest request = m_frame->lastRequest(u"/image/uploadMulti"_s);
    QCOMPARE(request.query, (QList<std::pair<QString, QString>>{{u"gallery"_s, u"Trip"_s}}));
    const QList<sim::StoredPicture> stored = m_frame->pictures(u"Trip"_s);
    QCOMPARE(stored.size(), 2);
    const QRegularExpression name(u"^([0-9]{13})_CONTAINFFFFFF_P\\.jpg$"_s);
    QVERIFY2(name.match(stored[0].name).hasMatch(), qPrintable(stored[0].name));
    QVERIFY2(name.match(stored[1].name).hasMatch(), qPrintable(stored[1].name));
    // Both names have 13 digits and the same ending, so comparing them as text orders them by
    // number. The strict comparison also proves the names differ, without which one picture could
    // replace the other.
    QVERIFY(stored[0].name < stored[1].name);
    // Optimizing the same input again must give the very same bytes, so this check relies on the
    // optimizer being deterministic and on using the same panel size and settings as the batch.
    QCOMPARE(stored[0].bytes, ImageProcessor::optimizeImageNow(first, 600, 448, settings).bytes);
    QCOMPARE(stored[1].bytes, ImageProcessor::optimizeImageNow(second, 600, 448, settings).bytes);

    // What was told on the way, for a command line to print.
    QStringList told;
    for (const PictureSender::BatchEvent &event : events) {
        switch (event.kind) {
        case PictureSender::BatchEvent::Kind::Optimizing:
            told.append(u"optimizing %1/%2"_s.arg(QString::number(event.index),
                                                  QString::number(event.count)));
            break;
        case PictureSender::BatchEvent::Kind::Skipped:
            told.append(u"skipped %1: %2"_s.arg(QString::number(event.index), event.error));
            break;
        case PictureSender::BatchEvent::Kind::Uploading:
            // Here count is the number of pictures that survived, 2, while the optimizing events
            // carry the size of the whole batch, 3.
            told.append(u"uploading %1"_s.arg(event.count));
            break;
        }
    }
    // The skipped picture is announced as well: the optimizing event comes before it is known
    // whether the picture can be read.
    QCOMPARE(told.filter(u"optimizing"_s),
             (QStringList{u"optimizing 0/3"_s, u"optimizing 1/3"_s, u"optimizing 2/3"_s}));
    QCOMPARE(told.filter(u"skipped"_s), QStringList{u"skipped 1: Unable to process this image"_s});
    QCOMPARE(told.last(), u"uploading 2"_s);
}

void TestImageUploadSession::nothingProcessed()
{
    connectFrame();
    // One entry has bytes that are no picture, the other has no bytes at all; both must be skipped
    // in the same way and not end the batch early.
    const QList<QByteArray> pictures{QByteArray("x"), QByteArray()};
    QTest::ignoreMessage(QtDebugMsg, "Failed to process image 0: Unable to process this image");
    QTest::ignoreMessage(QtDebugMsg, "Failed to process image 1: Unable to process this image");
    QCOMPARE(errorOf(PictureSender::sendBatch(PictureSender::batchThrough(*m_devices), pictures,
                                              600, 448, DisplaySettings(), u"default"_s)),
             u"No images could be processed"_s);
    QCOMPARE(uploads(), 0);
}

void TestImageUploadSession::failedRequestKeepsTheBatch()
{
    connectFrame();
    ImageUploadSession session(*m_devices, u"Trip"_s);
    test::await(session.loadInitialFiles({file(u"a.png"_s, png(64, 48))}));
    // The count of 1 limits the fault to a single request, so the retry below meets a frame that
    // works again.
    m_frame->setFault(u"/image/uploadMulti"_s, {.status = 500, .body = "full", .count = 1});
    // The log carries a longer text than the error the caller gets, so the two are checked
    // separately.
    QTest::ignoreMessage(
        QtDebugMsg, "Upload error: Exception: Unable to upload images. Please try again later.");
    QCOMPARE(errorOf(session.upload()), u"Unable to upload images."_s);
    QCOMPARE(session.count(), 1);
    QVERIFY(!session.isUploading());
    QVERIFY(session.canUpload());
    QCOMPARE(uploads(), 1);

    // The retry goes through.
    QCOMPARE(test::await(session.upload()).sent, 1);
    QCOMPARE(m_frame->pictures(u"Trip"_s).size(), 1);

    // Without WiFi nothing is tried at all.
    DeviceProvider offline;
    // This device is given no WiFi address. The upload fails with the same general message as
    // before, and the precise cause appears only in the log.
    offline.setConnectedDevice(DeviceModel(u"Frame"_s, u"p-2"_s));
    ImageUploadSession unsent(offline, u"Trip"_s);
    test::await(unsent.loadInitialFiles({file(u"b.png"_s, png(64, 48))}));
    QTest::ignoreMessage(QtDebugMsg, "Upload error: Exception: Device is not connected to WiFi");
    QCOMPARE(errorOf(unsent.upload()), u"Unable to upload images."_s);
    // Still the failed request and its retry from above; the offline session added none.
    QCOMPARE(uploads(), 2);
    QCOMPARE(unsent.count(), 1);
}

void TestImageUploadSession::uploadOutlivesItsSession()
{
    connectFrame();
    auto session = std::make_unique<ImageUploadSession>(*m_devices, u"Trip"_s);
    test::await(
        session->loadInitialFiles({file(u"a.png"_s, png(64, 48)), file(u"b.png"_s, png(48, 64))}));
    // Holding back the answer for 300 ms leaves time to destroy the session while its request is
    // under way.
    m_frame->setFault(u"/image/uploadMulti"_s, {.delay = 300ms});
    bool ended = false;
    // Records that the upload ended, whether by result or by exception. The flag is passed as a
    // pointer and not captured, because a coroutine keeps its parameters in its own frame but
    // leaves captures in the lambda object.
    auto watch = [](QCoro::Task<ImageUploadSession::UploadResult> task,
                    bool *done) -> QCoro::Task<> {
        try {
            co_await std::move(task);
        } catch (...) {
        }
        *done = true;
    };
    QCoro::Task<ImageUploadSession::UploadResult> uploading = session->upload();
    QCoro::Task<> watching = watch(std::move(uploading), &ended);
    // True without any wait in between: the task begins to run as soon as upload() is called.
    QVERIFY(session->isUploading());
    // The session may go only after the frame has the request; destroyed earlier, the test would
    // not show that a request in flight is completed.
    QTRY_COMPARE(uploads(), 1);
    session.reset();
    QTRY_VERIFY(ended);
    QCOMPARE(m_frame->pictures(u"Trip"_s).size(), 2);
    test::await(std::move(watching));
}

void TestImageUploadSession::limit_data()
{
    // initial files go in through loadInitialFiles, chosen ones through addFiles. total is the
    // count expected afterwards, and an empty notice means that no signal may come.
    QTest::addColumn<int>("initial");
    QTest::addColumn<int>("chosen");
    QTest::addColumn<int>("total");
    QTest::addColumn<QString>("notice");

    QTest::newRow("120 into an empty batch")
        << 0 << 120 << 99 << u"Maximum 99 images. Added first 99 of 120."_s;
    QTest::newRow("3 more into 99") << 99 << 3 << 99 << u"Maximum 99 images. Added first 0 of 3."_s;
    // The initial load is not cut at 99, so the batch already exceeds the limit. The room would be
    // 99 - 120 = -21, which must count as 0 and must not remove pictures.
    QTest::newRow("1 more into 120 from the start")
        << 120 << 1 << 120 << u"Maximum 99 images. Added first 0 of 1."_s;
    // 98 + 1 fills the batch exactly, which is allowed and gives no notice.
    QTest::newRow("the last room") << 98 << 1 << 99 << QString();
}

void TestImageUploadSession::limit()
{
    QFETCH(int, initial);
    QFETCH(int, chosen);
    QFETCH(int, total);
    QFETCH(QString, notice);

    const QByteArray picture = png(8, 8);
    QStringList first;
    for (int i = 0; i < initial; ++i)
        first.append(file(u"i%1.png"_s.arg(i, 3, 10, QChar(u'0')), picture));
    QStringList more;
    for (int i = 0; i < chosen; ++i)
        more.append(file(u"m%1.png"_s.arg(i, 3, 10, QChar(u'0')), picture));

    ImageUploadSession session(*m_devices, u"default"_s);
    test::await(session.loadInitialFiles(first), 30000);
    QCOMPARE(session.count(), initial);
    QSignalSpy notices(&session, &ImageUploadSession::notice);
    test::await(session.addFiles(more), 30000);
    QCOMPARE(session.count(), total);
    QCOMPARE(notices.size(), notice.isEmpty() ? 0 : 1);
    if (!notice.isEmpty())
        QCOMPARE(notices.first().first().toString(), notice);
    // The first files, in order.
    if (total > initial)
        QCOMPARE(session.entries().at(initial).item.file(), more.first());
    // With 120 chosen for an empty batch this is more.at(98), the 99th file. When nothing was
    // added, the last initial file must still be last; first is empty in the first row, but last()
    // is not evaluated there.
    QCOMPARE(session.entries().last().item.file(),
             total > initial ? more.at(total - initial - 1) : first.last());

    // A file that cannot be read stops the adding with the dialog's words.
    ImageUploadSession fresh(*m_devices, u"default"_s);
    const QString gone = m_files->filePath(u"gone.png"_s);
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(u"^Failed to select images:"_s));
    bool threw = false;
    try {
        // A readable file comes first and a path that was never created second. The count of 1
        // below shows that what was added before the failure stays.
        test::await(fresh.addFiles({more.value(0, first.value(0)), gone}));
    } catch (const Error &error) {
        threw = error.message() == u"Unable to select images.";
    }
    QVERIFY(threw);
    QCOMPARE(fresh.count(), 1);
}

void TestImageUploadSession::filterDrops()
{
    // The last suffix decides, in any letter case: one.PNG passes, while photo.jpg.txt and the
    // .tiff file do not. The order of the accepted files is kept.
    QCOMPARE(ImageUploadSession::filterImageFiles({u"/a/notes.txt"_s, u"/a/one.PNG"_s,
                                                   u"/a/two.png"_s, u"/a/photo.jpg.txt"_s,
                                                   u"/a/three.webp"_s, u"/a/tiff.tiff"_s}),
             (QStringList{u"/a/one.PNG"_s, u"/a/two.png"_s, u"/a/three.webp"_s}));
}

void TestImageUploadSession::editAndReset()
{
    connectFrame();
    ImageUploadSession session(*m_devices, u"default"_s);
    const QByteArray original = png(64, 48);
    test::await(
        session.loadInitialFiles({file(u"a.png"_s, original), file(u"b.png"_s, png(8, 8))}));
    // Pictures are addressed by id and not by position, since positions shift when one is removed.
    const quint64 id = session.entries().at(0).id;

    const std::optional<ImageUploadSession::EditInput> input = session.editInput(id);
    QVERIFY(input);
    QCOMPARE(input->fileBytes, original);
    QCOMPARE(input->deviceWidth, 600);
    QCOMPARE(input->deviceHeight, 448);
    QCOMPARE(input->displaySettings, DisplaySettings());

    EditOptions edits;
    edits.rotation = 90;
    DisplaySettings landscape;
    landscape.orientation = u"landscape"_s;
    session.applyEdit(id, QByteArray("edited"), edits, landscape);
    // The editor's display settings are the whole batch's.
    QCOMPARE(session.displaySettings(), landscape);
    QCOMPARE(session.entries().at(0).item.bytes(), QByteArray("edited"));
    QVERIFY(session.entries().at(0).item.options().hasChanges());
    QVERIFY(!session.entries().at(1).item.options().hasChanges());

    // Reset gives back the picture's original bytes and clears its options, but leaves the display
    // settings alone because they belong to the batch.
    session.resetImage(id);
    QCOMPARE(session.entries().at(0).item.bytes(), original);
    QVERIFY(!session.entries().at(0).item.options().hasChanges());
    QCOMPARE(session.displaySettings(), landscape);

    // An edit of a picture removed meanwhile is dropped.
    session.removeImage(id);
    // The default settings passed here differ from the batch's landscape, so the check below shows
    // that a late edit is dropped whole, including its display settings.
    session.applyEdit(id, QByteArray("late"), edits, DisplaySettings());
    QCOMPARE(session.count(), 1);
    QCOMPARE(session.displaySettings(), landscape);
    QVERIFY(!session.editInput(id));
    session.clear();
    QCOMPARE(session.count(), 0);
    QVERIFY(!session.canUpload());
}

void TestImageUploadSession::aspectRatio_data()
{
    QTest::addColumn<bool>("connected");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QString>("orientation");
    QTest::addColumn<double>("ratio");

    // Without a device, or with a side of 0, the ratio falls back to 0.75 whatever the
    // orientation.
    QTest::newRow("no frame") << false << 0 << 0 << u"landscape"_s << 0.75;
    QTest::newRow("0x0 portrait") << true << 0 << 0 << u"portrait"_s << 0.75;
    QTest::newRow("0x0 landscape") << true << 0 << 0 << u"landscape"_s << 0.75;
    // Only one side is missing, yet the fallback must apply: a division would give 0 or divide by
    // zero.
    QTest::newRow("width unknown, landscape") << true << 0 << 1600 << u"landscape"_s << 0.75;
    QTest::newRow("1200x1600 portrait") << true << 1200 << 1600 << u"portrait"_s << 0.75;
    // Landscape puts the long side on top: 1600 / 1200 = 4/3.
    QTest::newRow("1200x1600 landscape") << true << 1200 << 1600 << u"landscape"_s << 4.0 / 3.0;
    // The orientation decides, not the order in which the frame reports its sides: portrait gives
    // short over long, 480 / 800 = 0.6.
    QTest::newRow("800x480 portrait") << true << 800 << 480 << u"portrait"_s << 0.6;
}

void TestImageUploadSession::aspectRatio()
{
    QFETCH(bool, connected);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QString, orientation);
    QFETCH(double, ratio);

    std::optional<DeviceModel> device;
    if (connected)
        device.emplace(u"Frame"_s, u"a"_s,
                       DeviceModel::Changes{.screenWidth = width, .screenHeight = height});
    DisplaySettings settings;
    settings.orientation = orientation;
    QCOMPARE(ImageUploadSession::deviceAspectRatio(device, settings), ratio);
}

// The window's batch over the frame's slow WiFi: it ends, and its progress rises, picture by
// picture, to the whole body.
void TestImageUploadSession::slowLink_data()
{
    QTest::addColumn<int>("pictures");
    QTest::addColumn<int>("rate");
    // The rate is in bytes per second.
    QTest::newRow("10 pictures at 100 KB/s") << 10 << 100 * 1000;
    QTest::newRow("one picture at 20 KB/s") << 1 << 20 * 1000;
}

void TestImageUploadSession::slowLink()
{
    QFETCH(int, pictures);
    QFETCH(int, rate);
    QVERIFY(m_frame->setLinkProfile({.upRate = rate, .downRate = rate, .latency = 40ms}));
    connectFrame();
    ImageUploadSession session(*m_devices, u"Trip"_s);
    QStringList files;
    for (int i = 0; i < pictures; ++i)
        files.append(file(u"grain%1.png"_s.arg(i), grainyPng(600, 448, i)));
    test::await(session.addFiles(files));
    QList<double> ratios;
    int lastPicture = -1;
    // The signal also fires outside the sending phase, and progress may then be empty, so only
    // uploading states are collected.
    connect(&session, &ImageUploadSession::changed, this, [&] {
        const auto &p = session.progress();
        if (p && p->phase == ImageUploadSession::Progress::Phase::Uploading) {
            ratios.append(p->ratio);
            lastPicture = p->picture;
        }
    });
    // The wait is long because the link's rate sets how long the upload takes.
    QCOMPARE(test::await(session.upload(), 120000).sent, pictures);
    QCOMPARE(m_frame->pictures(u"Trip"_s).size(), pictures);
    QVERIFY(!ratios.isEmpty());
    // Equal neighbours are accepted; only a step backwards fails.
    QVERIFY(std::is_sorted(ratios.cbegin(), ratios.cend()));
    QCOMPARE(ratios.last(), 1.0);
    // The picture number in the progress is zero-based, so ten pictures end at 9.
    QCOMPARE(lastPicture, pictures - 1);
    QVERIFY(!session.progress().has_value());
}

void TestImageUploadSession::cancelLeavesNoTemporaryFile()
{
    // Slow enough that the body is still on its way when the test cancels.
    QVERIFY(m_frame->setLinkProfile({.upRate = 10 * 1000, .downRate = 10 * 1000}));
    connectFrame();
    ImageUploadSession session(*m_devices, u"Trip"_s);
    QStringList files;
    for (int i = 0; i < 3; ++i)
        files.append(file(u"grain%1.png"_s.arg(i), grainyPng(600, 448, i)));
    test::await(session.addFiles(files));
    QCoro::Task<ImageUploadSession::UploadResult> upload = session.upload();
    QTRY_VERIFY_WITH_TIMEOUT(session.progress() &&
                                 session.progress()->phase ==
                                     ImageUploadSession::Progress::Phase::Uploading,
                             30000);
    // Proves that temporary files exist at this point; otherwise the empty list after the cancel
    // would show nothing.
    QVERIFY(!leftTemporaryFiles().isEmpty());
    session.cancelUpload();
    QCOMPARE(errorOf(std::move(upload)), u"Upload cancelled"_s);
    QCOMPARE(leftTemporaryFiles(), QStringList());
    QVERIFY(m_frame->pictures(u"Trip"_s).isEmpty());
    QCOMPARE(session.count(), 3);

    // Cancelled while the pictures are still being made: nothing is sent at all.
    // The link may still pass on what it held of the first one; then nothing moves.
    qint64 taken = -1;
    // Reads the counter every 500 ms until two readings agree, for at most 40 rounds or about 20
    // seconds. Readings of 4000, 6000 and 6000 end the loop with taken at 6000. The start value of
    // -1 makes sure that the first round runs.
    for (int i = 0; i < 40 && taken != m_frame->linkBytesTaken(); ++i) {
        taken = m_frame->linkBytesTaken();
        QTest::qWait(500);
    }
    QCoro::Task<ImageUploadSession::UploadResult> again = session.upload();
    // No event loop runs between the two calls, so the cancel arrives before the upload can reach
    // its sending phase.
    session.cancelUpload();
    QCOMPARE(errorOf(std::move(again)), u"Upload cancelled"_s);
    // Gives a request sent by mistake time to show up in the byte count.
    QTest::qWait(500);
    QCOMPARE(m_frame->linkBytesTaken(), taken);
    QCOMPARE(uploads(), 0);
    QCOMPARE(leftTemporaryFiles(), QStringList());
}

void TestImageUploadSession::invalidPanelSize_data()
{
    QTest::addColumn<qint64>("width");
    QTest::addColumn<qint64>("height");
    // These are 2^32 + 1 and 2^32 + 2. Cut to 32 bits they would become 1 and 2, which look like a
    // usable size, so the check has to be made on the 64-bit values.
    QTest::newRow("wraps to 1 x 2") << qint64(4294967297) << qint64(4294967298);
    QTest::newRow("20000 x 20000") << qint64(20000) << qint64(20000);
    // The area, 3,600,000,000, no longer fits a signed 32-bit integer, while 20000 x 20000 =
    // 400,000,000 does; both must be refused.
    QTest::newRow("60000 x 60000") << qint64(60000) << qint64(60000);
}

void TestImageUploadSession::invalidPanelSize()
{
    QFETCH(qint64, width);
    QFETCH(qint64, height);
    // Set by hand because connectFrame() takes the panel size from the simulator.
    m_devices->setConnectedDevice(
        DeviceModel(u"Frame"_s, u"p-1"_s,
                    {.wifiIP = m_frame->address(), .screenWidth = width, .screenHeight = height}));
    ImageUploadSession session(*m_devices, u"Trip"_s);
    test::await(session.addFiles({file(u"a.png"_s, png(64, 48))}));
    // A bad panel size gives an empty result here, whereas a flagged picture makes editInput
    // throw.
    QVERIFY(!session.editInput(session.entries().first().id).has_value());
    QCOMPARE(errorOf(session.upload()), u"The frame reported an invalid screen size: %1 × %2"_s.arg(
                                            QString::number(width), QString::number(height)));
    QCOMPARE(uploads(), 0);
}

// The .moc include is needed because the Q_OBJECT class is declared in a .cpp. Tests defined
// further down still run, since their slots are declared in the class.
QTEST_MAIN(TestImageUploadSession)
#include "tst_image_upload_session.moc"

void TestImageUploadSession::fileThatIsNoPictureIsFlagged_data()
{
    QTest::addColumn<bool>("slow");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("text named .jpg") << false << QByteArray("just some notes, not a picture");
    // The first 700 bytes still begin like a real JPEG, so looking at the name or the signature is
    // not enough to flag it.
    QTest::newRow("a JPEG cut short, over the slow link")
        << true << test::encode(test::gradientPicture(320, 240), "JPEG").left(700);
}

void TestImageUploadSession::fileThatIsNoPictureIsFlagged()
{
    // A file that is no picture is flagged as soon as it is in the batch, with the reason; it
    // is left out of the upload, refused by the editor, and named in the result.
    QFETCH(bool, slow);
    QFETCH(QByteArray, bytes);
    if (slow)
        QVERIFY(m_frame->setLinkProfile(sim::LinkProfile::slow()));
    connectFrame();
    ImageUploadSession session(*m_devices, u"Trip"_s);
    QStringList files;
    for (int i = 0; i < 6; ++i) {
        files.append(file(u"p%1.png"_s.arg(i), png(64 + i, 48)));
        // Placed after the third picture, the bad file takes index 3 of 7, with good ones on both
        // sides.
        if (i == 2)
            files.append(file(u"notanimage.jpg"_s, bytes));
    }
    test::await(session.addFiles(files));
    QCOMPARE(session.count(), 7);
    // Files are checked in the background after addFiles has ended, so problem can be relied on
    // only once checked is set.
    QTRY_VERIFY(std::all_of(session.entries().cbegin(), session.entries().cend(),
                            [](const ImageUploadSession::Entry &e) { return e.checked; }));
    // A copy, because its id and file are still used after the upload and the removal.
    const ImageUploadSession::Entry flagged = session.entries().at(3);
    QCOMPARE(QFileInfo(flagged.item.file()).fileName(), u"notanimage.jpg"_s);
    QCOMPARE(flagged.problem, u"Unable to process this image"_s);
    for (const ImageUploadSession::Entry &entry : session.entries())
        QCOMPARE(entry.problem.isEmpty(), entry.id != flagged.id);
    QCOMPARE(session.sendableCount(), 6);
    QVERIFY(session.canUpload());

    QString refusal;
    try {
        session.editInput(flagged.id);
    } catch (const Error &error) {
        refusal = error.message();
    }
    QCOMPARE(refusal, u"notanimage.jpg: Unable to process this image"_s);

    const ImageUploadSession::UploadResult result = test::await(session.upload(), 60000);
    QCOMPARE(result.sent, 6);
    QCOMPARE(result.total, 7);
    QCOMPARE(result.text(),
             u"Uploaded 6 of 7 pictures; skipped notanimage.jpg: Unable to process this image"_s);
    QCOMPARE(m_frame->pictures(u"Trip"_s).size(), 6);
    QCOMPARE(uploads(), 1);
    // The flagged one stays in the batch until it is removed.
    QCOMPARE(session.count(), 7);
    // The flagged picture was not among the six that can be sent, so removing it leaves that
    // number unchanged.
    session.removeImage(flagged.id);
    QCOMPARE(session.sendableCount(), 6);

    // A batch of nothing but such files has nothing to send.
    ImageUploadSession none(*m_devices, u"Trip"_s);
    test::await(none.addFiles({file(u"notes.jpg"_s, QByteArray("notes"))}));
    QTRY_VERIFY(none.entries().first().checked);
    QCOMPARE(none.sendableCount(), 0);
    QVERIFY(!none.canUpload());
}
