// The keyboard's ways through the places where it once came to a dead end: the appearance
// choices by the arrow keys, the time picker's Tab order and typed minutes, Enter on icon buttons
// and links, Escape as back or cancel on every screen (the device screen asks first), and the
// message bar's texts reaching screen readers as they appear.

#include "app/message_bar.h"
#include "kit/time_picker_dialog.h"
#include "kit/upload_box.h"
#include "models/playlist.h"
#include "pictures/picture_grid.h"
#include "providers/theme_provider.h"
#include "screens/albums/create_album_dialog.h"
#include "screens/albums/gallery_section.h"
#include "screens/editor/image_edit_page.h"
#include "screens/playlists/playlist_edit_page.h"
#include "screens/playlists/playlist_section.h"
#include "screens/send/send_image_page.h"
#include "screens/settings/appearance_dialog.h"
#include "screens/settings/settings_dialogs.h"
#include "screens/settings/settings_page.h"
#include "screens/settings/settings_sections.h"
#include "session/albums_session.h"
#include "sim/demo_fleet.h"
#include "utils/async.h"

#include "device_screen.h"

#include <QAccessible>
#include <QApplication>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QMainWindow>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;
using namespace quillora;

namespace {

template <typename D> D *waitForDialog(QWidget *anchor)
{
    return QTest::qWaitFor([&] { return test::topDialog<D>(anchor) != nullptr; }, 5000)
               ? test::topDialog<D>(anchor)
               : nullptr;
}

/// Presses `key` where the keyboard focus is now (the window, when no control has it).
void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget *focus = QApplication::focusWidget();
    if (!focus)
        focus = QApplication::activeWindow();
    // A file dialog that closed may leave no window active offscreen: the main window then.
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (auto it = windows.cbegin(); !focus && it != windows.cend(); ++it)
        if ((*it)->isVisible() && qobject_cast<QMainWindow *>(*it))
            focus = *it;
    QVERIFY(focus);
    QTest::keyClick(focus, key, modifiers);
}

} // namespace

class TestKeyboardPaths : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void appearanceByArrows();
    void timePickerTabAndTyping();
    void enterPressesIconButtonsAndLinks();
    void escapeOnEveryScreen();
    void ctrlSSavesThePlaylist();
    void deviceScreenTabFollowsTheLayout_data();
    void deviceScreenTabFollowsTheLayout();
    void messageBarTextsAreAnnounced();
};

void TestKeyboardPaths::initTestCase()
{
    test::initDeviceScreenTests(u"tst_keyboard_paths"_s);
}

void TestKeyboardPaths::init()
{
    test::resetSettings();
}

void TestKeyboardPaths::appearanceByArrows()
{
    test::AppRig rig(QSize(800, 600));
    rig.start();
    ThemeProvider &theme = rig.registry.get<ThemeProvider>();
    startDetached(theme.setThemeMode(AppThemeMode::System), u"look"_s);
    QTRY_COMPARE(theme.themeMode(), AppThemeMode::System);
    auto *dialog = new AppearanceDialog(rig.page<QWidget>(), theme);
    dialog->show();
    // The chosen one has the focus; Tab leaves the group for "Done" (one stop for the group).
    QTRY_COMPARE(QApplication::focusWidget(), dialog->options().at(0));
    press(Qt::Key_Down);
    QCOMPARE(QApplication::focusWidget(), dialog->options().at(1));
    QTRY_COMPARE(theme.themeMode(), AppThemeMode::Light);
    press(Qt::Key_Right);
    QCOMPARE(QApplication::focusWidget(), dialog->options().at(2));
    QTRY_COMPARE(theme.themeMode(), AppThemeMode::Dark);
    press(Qt::Key_Up);
    QTRY_COMPARE(theme.themeMode(), AppThemeMode::Light);
    // Tab from the group goes on to "Done"; back again it enters the group at its choice.
    press(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), dialog->button(AppearanceDialog::Outcome::Done));
    press(Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), dialog->options().at(1));
    press(Qt::Key_Escape);
    QTRY_VERIFY(!test::topDialog<AppearanceDialog>(rig.page<QWidget>()));
}

void TestKeyboardPaths::timePickerTabAndTyping()
{
    test::AppRig rig(QSize(800, 600));
    rig.start();
    QWidget *screen = rig.page<QWidget>();
    QVERIFY(screen);
    auto *picker = new TimePickerDialog(screen, QTime(23, 0), true);
    std::optional<QTime> picked;
    bool ended = false;
    startDetached(
        [](TimePickerDialog *dialog, std::optional<QTime> *out, bool *done) -> QCoro::Task<> {
            *out = co_await dialog->pick();
            *done = true;
        }(picker, &picked, &ended),
        u"time picker"_s);
    auto *hour = picker->findChild<QSpinBox *>(u"timePickerHour"_s);
    auto *minute = picker->findChild<QSpinBox *>(u"timePickerMinute"_s);
    QVERIFY(hour && minute);
    QTRY_COMPARE(QApplication::focusWidget(), hour);
    // Tab: hour, minute, Cancel, OK, and round again.
    press(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), minute);
    press(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), picker->button(TimePickerDialog::Outcome::Cancel));
    press(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), picker->button(TimePickerDialog::Outcome::Ok));
    press(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), hour);
    // Typing fills the field that has the focus, whatever it held.
    press(Qt::Key_Tab);
    QTest::keyClicks(minute, u"30"_s);
    QCOMPARE(minute->value(), 30);
    QCOMPARE(hour->value(), 23);
    press(Qt::Key_Backtab);
    QTest::keyClicks(hour, u"07"_s);
    QCOMPARE(hour->value(), 7);
    QTest::keyClick(hour, Qt::Key_Return);
    QTRY_VERIFY(ended);
    QCOMPARE(picked, std::optional<QTime>(QTime(7, 30)));
}

void TestKeyboardPaths::enterPressesIconButtonsAndLinks()
{
    test::AppRig rig(QSize(1100, 780));
    sim::DemoFleet fleet(*rig.air);
    rig.start();
    DevicePage *page = test::openDevice(rig, u"Panora Living Room"_s);
    QVERIFY(page);
    GallerySection *albums = page->albumsSlot();
    QTRY_VERIFY(albums->tabs().size() == 3 && !page->albumsSession().isLoadingImages());

    // The album header's icon buttons: refresh reloads, plus asks for a name, play asks how.
    const int listings = test::requestCount(fleet.livingRoom().rest(), u"/gallery/list"_s);
    albums->refreshButton()->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Return);
    QTRY_VERIFY(test::requestCount(fleet.livingRoom().rest(), u"/gallery/list"_s) > listings);
    QTRY_VERIFY(!page->albumsSession().isLoadingAlbums());
    albums->createButton()->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Enter, Qt::KeypadModifier);
    auto *create = waitForDialog<CreateAlbumDialog>(page);
    QVERIFY(create);
    press(Qt::Key_Escape);
    QTRY_VERIFY(!test::topDialog<CreateAlbumDialog>(page));
    albums->playButton()->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Return);
    QVERIFY(waitForDialog<OverlayDialog>(page));
    press(Qt::Key_Escape);
    QTRY_VERIFY(!test::topDialog(page));

    // The settings screen's "Erase All Data" link.
    test::clickInView(page->actionsPanel()->button(ActionsPanel::Action::Settings));
    QTRY_VERIFY(rig.page<SettingsPage>());
    auto *settings = rig.page<SettingsPage>();
    QWidget *erase = settings->infoSection()->eraseLink();
    QTRY_VERIFY(erase->isVisible());
    erase->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Return);
    auto *question = waitForDialog<EraseConfirmDialog>(settings);
    QVERIFY(question);
    QVERIFY(test::clickDialogButton(question, u"cancel"_s));
}

void TestKeyboardPaths::escapeOnEveryScreen()
{
    test::AppRig rig(QSize(1100, 780));
    sim::DemoFleet fleet(*rig.air);
    rig.start();
    DevicePage *page = test::openDevice(rig, u"Panora Living Room"_s);
    QVERIFY(page);
    QTRY_VERIFY(page->isKeepAliveRunning());

    // Settings: Escape is its back arrow.
    test::clickInView(page->actionsPanel()->button(ActionsPanel::Action::Settings));
    QTRY_VERIFY(rig.page<SettingsPage>());
    QTest::keyClick(&rig.app->window(), Qt::Key_Escape);
    QTRY_COMPARE(rig.page<DevicePage>(), page);

    // The send screen and the editor above it: Escape cancels the editor, then leaves.
    QTRY_VERIFY(page->actionsPanel()->sendImageButton()->isEnabled());
    test::clickInView(page->actionsPanel()->sendImageButton());
    QTRY_VERIFY(rig.page<SendImagePage>());
    SendImagePage *send = rig.page<SendImagePage>();
    QTemporaryDir files;
    const QString photo = files.filePath(u"photo.png"_s);
    QVERIFY(QImage(64, 48, QImage::Format_RGB32).save(photo));
    QTest::mouseClick(send->uploadBox(), Qt::LeftButton);
    QFileDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = rig.app->window().findChild<QFileDialog *>(u"sendImageFileDialog"_s)));
    auto *name = dialog->findChild<QLineEdit *>(u"fileNameEdit"_s);
    name->setText(photo);
    QTest::keyClick(name, Qt::Key_Return);
    QTRY_VERIFY(rig.page<ImageEditPage>());
    press(Qt::Key_Escape);
    QTRY_COMPARE(rig.page<SendImagePage>(), send);
    QVERIFY(!send->session().editedBytes()); // cancelled: nothing was made
    press(Qt::Key_Escape);
    QTRY_COMPARE(rig.page<DevicePage>(), page);

    // The device screen asks before it lets the frame go; "Stay" stays.
    page->actionsPanel()->button(ActionsPanel::Action::Wake)->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Escape);
    auto *leave = waitForDialog<OverlayDialog>(page);
    QVERIFY(leave);
    QCOMPARE(leave->objectName(), u"leaveDeviceDialog"_s);
    press(Qt::Key_Escape);
    QTRY_VERIFY(!test::topDialog(page));
    QCOMPARE(rig.page<DevicePage>(), page);
    QVERIFY(page->isKeepAliveRunning());
    press(Qt::Key_Escape);
    leave = waitForDialog<OverlayDialog>(page);
    QVERIFY(leave);
    QVERIFY(test::clickDialogButton(leave, u"disconnect"_s));
    QTRY_VERIFY(rig.page<EinkDiscoveryPage>());
    QVERIFY(rig.messageBar().history().contains(u"Device disconnected"_s));
}

void TestKeyboardPaths::ctrlSSavesThePlaylist()
{
    test::AppRig rig(QSize(1100, 780));
    sim::DemoFleet fleet(*rig.air);
    rig.start();
    DevicePage *page = test::openDevice(rig, u"Panora Living Room"_s);
    QVERIFY(page);
    QTRY_VERIFY(page->isKeepAliveRunning());
    startDetached(PlaylistEditPage::open(rig.app->context(),
                                         Playlist::fromJson(playlist::create(u"Evening"_s))),
                  u"editor"_s);
    auto *editor = rig.page<PlaylistEditPage>();
    QVERIFY(editor);
    QTRY_VERIFY(editor->saveButton()->isEnabled());
    QVERIFY(editor->saveButton()->toolTip().contains(
        QKeySequence(QKeySequence::Save).toString(QKeySequence::NativeText)));
    rig.app->window().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&rig.app->window()));
    editor->chips().at(0)->setFocus(Qt::TabFocusReason);
    sim::FrameSimulator &rest = fleet.livingRoom().rest();
    const auto saves = [&] {
        int count = 0;
        for (const auto &request : rest.requests())
            count += request.path == u"/playlist" && request.method != "GET";
        return count;
    };
    const int before = saves();
    press(Qt::Key_S, Qt::ControlModifier);
    QTRY_COMPARE(saves(), before + 1);
    QTRY_VERIFY(!rig.page<PlaylistEditPage>());
    QTRY_VERIFY(rig.messageBar().history().contains(u"Saved"_s));
}

void TestKeyboardPaths::deviceScreenTabFollowsTheLayout_data()
{
    QTest::addColumn<QSize>("window");
    QTest::newRow("two columns") << QSize(1100, 780);
    QTest::newRow("one column") << QSize(800, 600);
}

void TestKeyboardPaths::deviceScreenTabFollowsTheLayout()
{
    QFETCH(QSize, window);
    test::AppRig rig(window);
    sim::DemoFleet fleet(*rig.air);
    rig.start();
    DevicePage *page = test::openDevice(rig, u"Panora Living Room"_s);
    QVERIFY(page);
    GallerySection *albums = page->albumsSlot();
    QTRY_VERIFY(albums->tabs().size() == 3 && !page->albumsSession().isLoadingImages());
    QTRY_COMPARE(page->playlistsSlot()->rows().size(), 2);
    QTRY_VERIFY(page->actionsPanel()->sendImageButton()->isEnabled());
    // Once round the screen from "Send Image", noting where the focus goes.
    page->actionsPanel()->sendImageButton()->setFocus(Qt::TabFocusReason);
    QList<QWidget *> visited{QApplication::focusWidget()};
    for (int i = 0; i < 60; ++i) {
        press(Qt::Key_Tab);
        if (QApplication::focusWidget() == visited.first())
            break;
        visited.append(QApplication::focusWidget());
    }
    const auto at = [&](QWidget *w) { return visited.indexOf(w); };
    const QString trail = [&] {
        QStringList names;
        for (QWidget *w : std::as_const(visited))
            names.append(w->objectName());
        return names.join(u", "_s);
    }();
    // Actions, then the playlists (header, rows), then the albums (tabs, buttons, pictures).
    QVERIFY2(at(page->actionsPanel()->button(ActionsPanel::Action::Unlink)) >= 0,
             qPrintable(trail));
    QVERIFY2(at(page->actionsPanel()->button(ActionsPanel::Action::Unlink)) <
                 at(page->playlistsSlot()->createButton()),
             qPrintable(trail));
    QVERIFY2(at(page->playlistsSlot()->createButton()) < at(page->playlistsSlot()->rows().first()),
             qPrintable(trail));
    QVERIFY2(at(page->playlistsSlot()->rows().last()) < at(albums->tabs().first()),
             qPrintable(trail));
    QVERIFY2(at(albums->tabs().first()) < at(albums->tabs().last()), qPrintable(trail));
    QVERIFY2(at(albums->tabs().last()) < at(albums->refreshButton()), qPrintable(trail));
    QVERIFY2(at(albums->refreshButton()) < at(albums->grid()), qPrintable(trail));
    // Shift+Tab walks the same way back.
    albums->grid()->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), albums->refreshButton());
}

void TestKeyboardPaths::messageBarTextsAreAnnounced()
{
    test::AppRig rig(QSize(800, 600));
    rig.start();
    const QStringList texts{u"Settings saved"_s, u"Unable to configure WiFi"_s,
                            u"Max 99 images. Selected first 99 of 120."_s};
    // Each text, also one that replaces a text still on show, is what a screen reader finds:
    // an alert on show, named by the text. (The events that tell it so are dropped by Qt while
    // no assistive technology listens, as offscreen, so the bar is read as a reader would.)
    const QList<MessageBar::Tone> tones{MessageBar::Tone::Default, MessageBar::Tone::Red,
                                        MessageBar::Tone::Orange};
    for (qsizetype i = 0; i < texts.size(); ++i) {
        rig.messageBar().showMessage(texts.at(i), tones.at(i));
        QAccessibleInterface *shown = QAccessible::queryAccessibleInterface(&rig.messageBar());
        QVERIFY(shown);
        QCOMPARE(shown->role(), QAccessible::AlertMessage);
        QCOMPARE(shown->text(QAccessible::Name), texts.at(i));
        QVERIFY(!shown->state().invisible);
    }
    // The bar itself is an alert named by its text, with nothing more inside to read twice.
    QAccessibleInterface *bar = QAccessible::queryAccessibleInterface(&rig.messageBar());
    QCOMPARE(bar->role(), QAccessible::AlertMessage);
    QCOMPARE(bar->text(QAccessible::Name), texts.at(2));
    QCOMPARE(bar->childCount(), 0);
}

QTEST_MAIN(TestKeyboardPaths)
#include "tst_keyboard_paths.moc"
