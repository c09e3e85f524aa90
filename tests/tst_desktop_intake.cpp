// Pictures handed to the application from the desktop: "Open With" and a second launch, files
// that wait for a frame, paste and drop.

#include "app/instance_channel.h"
#include "app/routes.h"
#include "device_screen.h"
#include "pictures/waiting_pictures_bar.h"
#include "screens/albums/gallery_section.h"
#include "screens/editor/image_edit_page.h"
#include "screens/send/send_image_page.h"
#include "screens/upload/image_upload_dialog.h"
#include "services/picture_intake.h"
#include "session/albums_session.h"
#include "session/image_upload_session.h"
#include "session/pending_pictures.h"
#include "session/send_image_session.h"
#include "test_files.h"
#include "test_pictures.h"
#include "utils/async.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QLocalSocket>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

using namespace Qt::StringLiterals;
using namespace quillora;

namespace {

// One address is enough for the whole file, because each test that needs a frame builds its own
// rig and adds a single frame to it.
constexpr quint64 frameMac = 0xA4C1385E2F01;

} // namespace

// Qt Test runs the private slots in the order they are declared: initTestCase once, then init and
// cleanup around each test and each of its data rows. A slot ending in _data fills the table for
// the test it is named after. Rigs are local to a test, so what outlives one is the two folders,
// the settings, the clipboard and XDG_RUNTIME_DIR.
class TestDesktopIntake : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void sortsFiles_data();
    void sortsFiles();
    void namesRefusedFiles_data();
    void namesRefusedFiles();

    void secondLaunchHandsItsFilesToTheFirst();
    void channelIgnoresWhatIsNotAListOfFiles();
    void onePictureOpensSendImageAndKeepsWaitingUntilSent();
    void severalPicturesOpenTheUploadDialog();
    void pasteTakesPictureDataAndFileAddresses();

private:
    /// A whole frame on WiFi in range of the rig's air.
    sim::SimulatedFrame *addFrame(test::AppRig &rig)
    {
        sim::FrameIdentity id;
        id.name = u"Hall"_s;
        sim::SimulatedFrame *frame = rig.addWholeFrame(frameMac, id);
        // The callers add the frame before they open its page, so the network is there from the
        // start and the page never has to ask for one.
        frame->joinWifi(u"Home"_s);
        return frame;
    }
    // Builds the name without looking at the disk, so it also serves for files that were never
    // written, such as missing.webp.
    QString path(const QString &name) const { return m_files.filePath(name); }

    // Filled once in initTestCase and read by the tests after it; a test that changed a file here
    // would change it for the later ones. The folder is removed together with the test object.
    QTemporaryDir m_files;
    // Kept apart from the pictures, so that sockets never turn up among the files being sorted.
    QTemporaryDir m_runtime;
};

void TestDesktopIntake::initTestCase()
{
    test::initDeviceScreenTests(u"tst_desktop_intake"_s);
    // A failure here stops the run before the first test, since none of them can work without the
    // two folders.
    QVERIFY(m_files.isValid() && m_runtime.isValid());
    // The socket of "this user session" lives where the test says, for it and its children.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    const QImage picture = test::gradientPicture(96, 64);
    // The files cover one case each: a plain picture, an extension in capitals, a name that is no
    // picture, and a picture's name on plain text.
    test::writeFile(m_files, u"a.jpg"_s, test::encode(picture, "JPEG", 90));
    test::writeFile(m_files, u"b.PNG"_s, test::encode(picture, "PNG"));
    test::writeFile(m_files, u"notes.txt"_s, "shopping list\n");
    test::writeFile(m_files, u"fake.jpg"_s, "not a picture at all\n");
    // A folder with a picture's name passes a check by name and must fail a check by content.
    QVERIFY(QDir(m_files.path()).mkdir(u"folder.png"_s));
}

void TestDesktopIntake::init()
{
    test::resetSettings();
}

void TestDesktopIntake::cleanup()
{
    // The clipboard belongs to the whole process, and cleanup runs after a failed test too, so a
    // picture left by one test cannot be pasted in the next.
    QGuiApplication::clipboard()->clear();
}

void TestDesktopIntake::sortsFiles_data()
{
    QTest::addColumn<int>("check");
    QTest::addColumn<QStringList>("given");
    QTest::addColumn<QStringList>("pictures");
    QTest::addColumn<QStringList>("refused");

    // a.jpg is given first and last to test duplicates, and missing.webp is never created.
    const QStringList all{u"a.jpg"_s,        u"notes.txt"_s,  u"b.PNG"_s, u"fake.jpg"_s,
                          u"missing.webp"_s, u"folder.png"_s, u"a.jpg"_s};
    // Of the seven names two are pictures and four are refused. The seventh is the second a.jpg,
    // which is dropped without being reported as refused.
    QTest::newRow("content: readable pictures only, each once")
        << int(picture_intake::Check::Content) << all << QStringList{u"a.jpg"_s, u"b.PNG"_s}
        << QStringList{u"notes.txt"_s, u"fake.jpg"_s, u"missing.webp"_s, u"folder.png"_s};
    // The name check does not open anything, so the text in fake.jpg, the absent missing.webp and
    // the folder all pass, and notes.txt alone is refused. The repeated a.jpg is still dropped,
    // leaving five.
    QTest::newRow("name: every picture name, as a drop box takes them")
        << int(picture_intake::Check::Name) << all
        << QStringList{u"a.jpg"_s, u"b.PNG"_s, u"fake.jpg"_s, u"missing.webp"_s, u"folder.png"_s}
        << QStringList{u"notes.txt"_s};
    QTest::newRow("nothing") << int(picture_intake::Check::Content) << QStringList{}
                             << QStringList{} << QStringList{};
}

void TestDesktopIntake::sortsFiles()
{
    QFETCH(int, check);
    QFETCH(QStringList, given);
    QFETCH(QStringList, pictures);
    QFETCH(QStringList, refused);
    QStringList paths;
    for (const QString &name : given)
        paths.append(path(name));
    // Accepted pictures come back as full paths but refused files as bare names for the message,
    // so this list alone is converted before comparing.
    QStringList expected;
    for (const QString &name : pictures)
        expected.append(path(name));

    const picture_intake::Intake intake =
        picture_intake::sortFiles(paths, picture_intake::Check(check));
    QCOMPARE(intake.pictures, expected);
    QCOMPARE(intake.refused, refused);
    QVERIFY(intake.error.isEmpty());
}

void TestDesktopIntake::namesRefusedFiles_data()
{
    QTest::addColumn<QStringList>("refused");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << QStringList{} << QString();
    QTest::newRow("one") << QStringList{u"notes.txt"_s} << u"Not a picture: notes.txt"_s;
    QTest::newRow("two") << QStringList{u"a.txt"_s, u"b.pdf"_s} << u"Not pictures: a.txt, b.pdf"_s;
    // Up to three names are written out and the rest are counted: 5 - 3 gives "2 more".
    QTest::newRow("five") << QStringList{u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s}
                          << u"Not pictures: 1, 2, 3 and 2 more"_s;
}

void TestDesktopIntake::namesRefusedFiles()
{
    QFETCH(QStringList, refused);
    QFETCH(QString, text);
    QCOMPARE(picture_intake::refusalText(refused), text);
}

void TestDesktopIntake::secondLaunchHandsItsFilesToTheFirst()
{
    test::AppRig rig;
    rig.start();
    InstanceChannel channel;
    // The channel has to be listening before the second process starts, otherwise that process
    // would find no running application to hand its files to.
    QVERIFY2(channel.listen(InstanceChannel::defaultName(false)),
             qPrintable(channel.errorString()));
    rig.app->acceptLaunches(channel);
    auto *discovery = rig.page<EinkDiscoveryPage>();
    QVERIFY(discovery);
    // Hidden before any file arrives, so its appearance below can be put down to the hand-over.
    QVERIFY(!discovery->waitingPictures()->isVisible());

    // The application started again, as a file manager's "Open With" does, from another folder.
    QProcess second;
    // "a.jpg" is passed as a relative name and has to be resolved against this folder, not against
    // the folder of the receiving process. The comparison with full paths below proves it.
    second.setWorkingDirectory(m_files.path());
    // The copy carries the XDG_RUNTIME_DIR set in initTestCase; without it the child would look
    // for the socket in the real user session.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    second.setProcessEnvironment(environment);
    second.start(QStringLiteral(QUILLORA_APP_PATH), {u"a.jpg"_s, path(u"b.PNG"_s), u"notes.txt"_s});
    // Blocks just until the child runs. The wait for its end has to turn the event loop instead,
    // because the child is waiting for an answer that this thread gives.
    QVERIFY(second.waitForStarted());
    // It hands its files over and ends: one application is left.
    QTRY_VERIFY_WITH_TIMEOUT(second.state() == QProcess::NotRunning, 30000);
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);

    // No retry is needed: the child ends after its files were accepted. notes.txt is not kept, it
    // shows up in the message bar alone.
    QCOMPARE(rig.app->pendingPictures().files(), (QStringList{path(u"a.jpg"_s), path(u"b.PNG"_s)}));
    QTRY_VERIFY(discovery->waitingPictures()->isVisible());
    QCOMPARE(discovery->waitingPictures()->text(),
             u"2 pictures are waiting to be sent. Choose a frame to send them."_s);
    QCOMPARE(rig.messageBar().history().last(), u"Not a picture: notes.txt"_s);
    QVERIFY(rig.app->window().isActiveWindow());

    // A clear way to let them go.
    QTest::mouseClick(discovery->waitingPictures()->clearButton(), Qt::LeftButton);
    QVERIFY(rig.app->pendingPictures().isEmpty());
    QVERIFY(!discovery->waitingPictures()->isVisible());
}

void TestDesktopIntake::channelIgnoresWhatIsNotAListOfFiles()
{
    // A socket name of its own keeps this channel away from the default one used by the
    // application.
    const QString name = m_runtime.filePath(u"garbled.socket"_s);
    InstanceChannel channel;
    QVERIFY(channel.listen(name));
    QStringList received;
    // An empty list is both the starting value of received and a valid delivery, so the counter is
    // what tells "never called" from "called without files".
    int calls = 0;
    connect(&channel, &InstanceChannel::filesReceived, this, [&](const QStringList &files) {
        received = files;
        ++calls;
    });
    // Three ways to be wrong: the right key with a number for its value, JSON that is no object,
    // and text that is no JSON.
    for (const QByteArray &garbled :
         {QByteArray("{\"files\": 1}\n"), QByteArray("[1, 2]\n"), QByteArray("not json\n")}) {
        QLocalSocket socket;
        socket.connectToServer(name);
        QVERIFY(socket.waitForConnected(2000));
        socket.write(garbled);
        // The test never closes the socket itself, so this state means the channel has dealt with
        // the line and hung up. Checking the counter earlier could pass too soon.
        QTRY_COMPARE(socket.state(), QLocalSocket::UnconnectedState);
    }
    QCOMPARE(calls, 0);

    // A launch without files only brings the window forward. (The launch waits for the answer,
    // so it runs beside this thread, whose event loop serves the channel.)
    QFuture<bool> launch =
        QtConcurrent::run([name] { return InstanceChannel::handOver(name, {}); });
    // Asking for the result straight away would block the thread that must answer the launch, and
    // both would wait for each other.
    QTRY_VERIFY(launch.isFinished());
    QVERIFY(launch.result());
    QCOMPARE(calls, 1);
    QVERIFY(received.isEmpty());
}

void TestDesktopIntake::onePictureOpensSendImageAndKeepsWaitingUntilSent()
{
    test::AppRig rig;
    sim::SimulatedFrame *frame = addFrame(rig);
    rig.start();
    // Handed over while no frame is chosen, so the picture can do nothing but wait.
    rig.app->takeFiles({path(u"a.jpg"_s)});
    auto *discovery = rig.page<EinkDiscoveryPage>();
    QTRY_VERIFY(discovery->waitingPictures()->isVisible());
    QCOMPARE(discovery->waitingPictures()->text(),
             u"1 picture is waiting to be sent. Choose a frame to send it."_s);

    DevicePage *page = test::openDevice(rig);
    QVERIFY(page);
    // Once the frame is up, Send Image opens with the picture, straight into the editor.
    QTRY_VERIFY_WITH_TIMEOUT(rig.navigator().routeNames().contains(routes::imageEdit), 15000);
    QCOMPARE(rig.navigator().routeNames(),
             (QStringList{routes::scan, routes::device, routes::sendImage, routes::imageEdit}));
    // The send page lies under the editor now, so the whole stack is searched for it.
    SendImagePage *send = nullptr;
    for (int i = 0; i < rig.navigator().count(); ++i)
        if (auto *candidate = qobject_cast<SendImagePage *>(rig.navigator().widget(i)))
            send = candidate;
    QVERIFY(send);
    QCOMPARE(send->session().pickedFile(), std::optional<QString>(path(u"a.jpg"_s)));
    QCOMPARE(test::requestCount(frame->rest(), u"/upload"_s), 0); // nothing without the user's Send

    // Back out of both screens: the picture still waits, and the frame's screen offers it.
    rig.navigator().pop();
    // The first pop leaves the editor and this one the send page, which brings the device page
    // back on top.
    rig.navigator().pop();
    QTRY_COMPARE(rig.navigator().currentRouteName(), routes::device);
    QCOMPARE(rig.app->pendingPictures().files(), QStringList{path(u"a.jpg"_s)});
    QTRY_VERIFY(page->waitingPictures()->isVisible());
    QCOMPARE(page->waitingPictures()->text(), u"1 picture is waiting to be sent to this frame."_s);

    // "Send" opens it again; sending it lets it go.
    QTest::mouseClick(page->waitingPictures()->sendButton(), Qt::LeftButton);
    ImageEditPage *editor = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((editor = rig.page<ImageEditPage>()), 10000);
    editor->done();
    // The page is looked up again because the earlier pointer belongs to a page that was popped.
    // Waiting for the shown file makes sure the edited picture has arrived before Send is pressed.
    QTRY_VERIFY_WITH_TIMEOUT((send = rig.page<SendImagePage>()) && send->session().shownFile(),
                             10000);
    // Finishing the edit is not sending, so the picture must still be waiting here.
    QCOMPARE(rig.app->pendingPictures().files(), QStringList{path(u"a.jpg"_s)});
    QTest::mouseClick(send->sendButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(test::requestCount(frame->rest(), u"/upload"_s), 1, 15000);
    // Retried because the frame counts the request before the application has handled its answer.
    QTRY_VERIFY(rig.app->pendingPictures().isEmpty());
}

void TestDesktopIntake::severalPicturesOpenTheUploadDialog()
{
    test::AppRig rig;
    sim::SimulatedFrame *frame = addFrame(rig);
    rig.start();
    // Two pictures take the other path: the upload dialog opens instead of the send page and its
    // editor.
    rig.app->takeFiles({path(u"a.jpg"_s), path(u"b.PNG"_s)});
    DevicePage *page = test::openDevice(rig);
    QVERIFY(page);
    ImageUploadDialog *upload = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((upload = test::topDialog<ImageUploadDialog>(page)), 15000);
    QCOMPARE(upload->session().galleryName(), u"default"_s);
    QTRY_COMPARE(upload->session().count(), 2);
    QCOMPARE(test::requestCount(frame->rest(), u"/image/uploadMulti"_s), 0);
    QCOMPARE(rig.app->pendingPictures().files().size(), 2); // until the upload succeeds
}

void TestDesktopIntake::pasteTakesPictureDataAndFileAddresses()
{
    test::AppRig rig;
    addFrame(rig);
    DevicePage *page = test::openConnectedDevice(rig);
    QVERIFY(page);
    GallerySection *albums = page->albumsSlot();
    QTRY_VERIFY(!page->albumsSession().isLoadingAlbums() && albums->state().wifiConnected);

    // File addresses on the album section: the pictures go to the upload dialog, the text file
    // is named.
    auto *data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(path(u"a.jpg"_s)), QUrl::fromLocalFile(path(u"notes.txt"_s)),
                   QUrl::fromLocalFile(path(u"b.PNG"_s))});
    // The clipboard takes ownership of the data, so it is neither deleted nor used again here.
    QGuiApplication::clipboard()->setMimeData(data);
    // The focus sits on a button inside the album section, so the paste has to reach the section
    // from one of its children.
    albums->refreshButton()->setFocus();
    QTest::keyClick(albums->refreshButton(), Qt::Key_V, Qt::ControlModifier);
    ImageUploadDialog *upload = nullptr;
    QTRY_VERIFY((upload = test::topDialog<ImageUploadDialog>(page)));
    QTRY_COMPARE(upload->session().count(), 2);
    QCOMPARE(rig.messageBar().history().last(), u"Not a picture: notes.txt"_s);
    upload->close();
    // Closing with pictures not yet uploaded asks first; the dialog goes away once the question is
    // answered.
    QVERIFY(test::answerDiscardQuestion(page, u"discard"_s));
    QTRY_VERIFY(!test::topDialog<ImageUploadDialog>(page));

    // Picture data on the send screen: stored as a file of its own, opened as a drop would.
    startDetached(rig.navigator().pushNamed(routes::sendImage), routes::sendImage);
    SendImagePage *send = nullptr;
    QTRY_VERIFY((send = rig.page<SendImagePage>()));
    // 64 by 48 differs from the 96 by 64 of the files on disk, so the size check below proves that
    // the pasted picture itself was stored.
    QGuiApplication::clipboard()->setImage(test::gradientPicture(64, 48));
    send->setFocus();
    QTest::keyClick(send, Qt::Key_V, Qt::ControlModifier);
    QTRY_VERIFY(send->session().pickedFile().has_value());
    const QString pasted = *send->session().pickedFile();
    QVERIFY2(pasted.endsWith(u".png"_s), qPrintable(pasted));
    QCOMPARE(QImage(pasted).size(), QSize(64, 48));
    QTRY_COMPARE(rig.navigator().currentRouteName(), routes::imageEdit); // as a chosen file does

    // Text on the clipboard is not a picture.
    rig.navigator().pop();
    QTRY_COMPARE(rig.navigator().currentRouteName(), routes::sendImage);
    QGuiApplication::clipboard()->setText(u"hello"_s);
    send->setFocus();
    QTest::keyClick(send, Qt::Key_V, Qt::ControlModifier);
    QTRY_COMPARE(rig.messageBar().history().last(), u"The clipboard holds no picture"_s);
}

QTEST_MAIN(TestDesktopIntake)
#include "tst_desktop_intake.moc"
