// The demo's frame driven with the keyboard alone: find it, send it a picture (picked with
// Ctrl+O, passed through the editor), go back with Alt+Left and play an album. Not one mouse
// event reaches the application on the way.

#include "pictures/picture_grid.h"
#include "screens/albums/album_dialogs.h"
#include "screens/albums/gallery_section.h"
#include "screens/device/actions_panel.h"
#include "screens/device/device_page.h"
#include "screens/discovery/eink_discovery_page.h"
#include "screens/editor/image_edit_page.h"
#include "screens/send/send_image_page.h"
#include "session/send_image_session.h"
#include "sim/demo_fleet.h"

#include "device_screen.h"

#include <QApplication>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;
using namespace quillora;

namespace {

/// Counts every mouse event the application sees, wherever it goes.
class MouseWatch final : public QObject
{
public:
    MouseWatch() { qApp->installEventFilter(this); }
    ~MouseWatch() override { qApp->removeEventFilter(this); }

    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
            ++count;
            break;
        default:
            break;
        }
        return false;
    }
};

QString describe(const QWidget *widget)
{
    return widget ? QString::fromLatin1(widget->metaObject()->className()) + u' ' +
                        widget->objectName() + u' ' + widget->accessibleName()
                  : u"nothing"_s;
}

/// Presses Tab where the keyboard focus is until it reaches `target` (at most 300 presses).
bool tabTo(QWidget *target)
{
    QStringList path;
    for (int i = 0; i < 300; ++i) {
        if (QApplication::focusWidget() == target)
            return true;
        QWidget *focus = QApplication::focusWidget();
        if (path.size() < 40)
            path.append(describe(focus));
        QTest::keyClick(focus ? focus : target->window(), Qt::Key_Tab);
    }
    if (QApplication::focusWidget() == target)
        return true;
    qWarning("Tab never reached %s; it went through:\n%s", qPrintable(describe(target)),
             qPrintable(path.join(u'\n')));
    return false;
}

/// A key pressed where the keyboard focus is.
void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget *focus = QApplication::focusWidget();
    QVERIFY(focus);
    QTest::keyClick(focus, Qt::Key(key), modifiers);
}

QString lastMessage(test::AppRig &rig)
{
    const QStringList &shown = rig.messageBar().history();
    return shown.isEmpty() ? QString() : shown.last();
}

} // namespace

class TestKeyboardOnly : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void sendAPictureAndPlayAnAlbum();
};

void TestKeyboardOnly::initTestCase()
{
    test::initDeviceScreenTests(u"tst_keyboard_only"_s);
    test::resetSettings();
}

void TestKeyboardOnly::sendAPictureAndPlayAnAlbum()
{
    test::AppRig rig(QSize(1100, 780));
    sim::DemoFleet fleet(*rig.air);
    sim::FrameSimulator &frame = fleet.livingRoom().rest();
    QTemporaryDir files;
    const QString photo = files.filePath(u"harbour.png"_s);
    QImage picture(320, 200, QImage::Format_RGB32);
    picture.fill(Qt::darkBlue);
    QVERIFY(picture.save(photo));

    MouseWatch mouse;
    rig.start();
    QVERIFY(QTest::qWaitForWindowActive(&rig.app->window()));

    // The discovery screen: Tab to the frame's row, Enter connects.
    auto *discovery = rig.page<EinkDiscoveryPage>();
    QVERIFY(discovery);
    QWidget *row = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (QWidget *each : discovery->visibleRows()) {
                const auto *name = each->findChild<QLabel *>(u"deviceName"_s);
                if (name && name->text() == u"Panora Living Room")
                    row = each;
            }
            return row != nullptr;
        }(),
        5000);
    QVERIFY(tabTo(row));
    press(Qt::Key_Return);
    QTRY_VERIFY(rig.page<DevicePage>());
    DevicePage *device = rig.page<DevicePage>();
    QTRY_VERIFY(device->isKeepAliveRunning());

    // "Send Image", then Ctrl+O picks the picture: its name typed into the file dialog.
    QPushButton *sendImage = device->actionsPanel()->sendImageButton();
    QTRY_VERIFY(sendImage->isEnabled());
    QVERIFY(tabTo(sendImage));
    press(Qt::Key_Space);
    QTRY_VERIFY(rig.page<SendImagePage>());
    SendImagePage *send = rig.page<SendImagePage>();
    QTRY_VERIFY(!send->session().isLoadingAlbums());
    QTRY_VERIFY(send->isAncestorOf(QApplication::focusWidget()) ||
                QApplication::focusWidget() == send);
    press(Qt::Key_O, Qt::ControlModifier);
    QFileDialog *picker = nullptr;
    QTRY_VERIFY((picker = rig.app->window().findChild<QFileDialog *>(u"sendImageFileDialog"_s)) &&
                picker->isVisible());
    auto *fileName = picker->findChild<QLineEdit *>(u"fileNameEdit"_s);
    QVERIFY(fileName);
    // The file dialog opens with the keyboard in its name field.
    QTRY_COMPARE(QApplication::focusWidget(), fileName);
    QTest::keyClicks(fileName, photo);
    press(Qt::Key_Return);
    // A desktop's window manager hands the activation back to the main window once the file
    // dialog has gone; the offscreen platform leaves that to the application.
    QTRY_VERIFY(!picker || !picker->isVisible());
    rig.app->window().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&rig.app->window()));

    // The editor: Tab to "Done", Space.
    QTRY_VERIFY(rig.page<ImageEditPage>());
    ImageEditPage *editor = rig.page<ImageEditPage>();
    auto *done = editor->findChild<QPushButton *>(u"editDone"_s);
    QVERIFY(done);
    QTRY_VERIFY(done->isEnabled());
    QVERIFY(tabTo(done));
    press(Qt::Key_Space);
    QTRY_COMPARE(rig.page<SendImagePage>(), send);
    QTRY_VERIFY(send->sendButton()->isEnabled());

    // "Send to Panora": the frame shows the picture.
    const QString before = frame.currentImage();
    QVERIFY(tabTo(send->sendButton()));
    press(Qt::Key_Space);
    QTRY_COMPARE_WITH_TIMEOUT(lastMessage(rig), u"Image sent successfully"_s, 20000);
    QVERIFY(frame.currentImage() != before);
    QVERIFY(frame.currentImage().endsWith(u".jpg"_s));

    // Alt+Left back to the device screen, then the "Travel" album plays.
    press(Qt::Key_Left, Qt::AltModifier);
    QTRY_COMPARE(rig.page<DevicePage>(), device);
    GallerySection *albums = device->albumsSlot();
    QLabel *travel = nullptr;
    QTRY_VERIFY([&] {
        for (QLabel *tab : albums->tabs())
            if (tab->text() == u"Travel")
                travel = tab;
        return travel != nullptr;
    }());
    QVERIFY(tabTo(travel));
    press(Qt::Key_Return);
    QTRY_VERIFY(albums->grid()->gridModel()->pictures().size() > 0);
    QToolButton *play = albums->playButton();
    QTRY_VERIFY(play->isEnabled());
    QVERIFY(tabTo(play));
    press(Qt::Key_Space);
    PlayAlbumDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = test::topDialog<PlayAlbumDialog>(device)));
    // The duration slider has the focus: ten seconds more with the arrow key, Enter plays.
    QTRY_COMPARE(QApplication::focusWidget(), dialog->slider());
    for (int i = 0; i < 10; ++i)
        press(Qt::Key_Right);
    press(Qt::Key_Return);
    QTRY_COMPARE(lastMessage(rig), u"Slideshow started"_s);
    QCOMPARE(frame.playingGallery(), u"Travel"_s);
    QCOMPARE(frame.playDuration(), 70);

    QCOMPARE(mouse.count, 0);
}

QTEST_MAIN(TestKeyboardOnly)
#include "tst_keyboard_only.moc"
