// Every screen and dialog at the window sizes people use, from the smallest the window allows to a
// large desktop, in both looks: no text cut inside a word, no control cut off by its box or the
// window's edge, dialogs inside the window, picture tiles wide enough to tell pictures apart.

#include "kit/confirm_dialog.h"
#include "kit/option_picker_dialog.h"
#include "kit/row_button.h"
#include "kit/time_picker_dialog.h"
#include "kit/toggle_switch.h"
#include "kit/upload_box.h"
#include "models/playlist.h"
#include "providers/theme_provider.h"
#include "screens/albums/album_dialogs.h"
#include "screens/albums/create_album_dialog.h"
#include "screens/albums/gallery_section.h"
#include "screens/albums/image_viewer_dialog.h"
#include "screens/device/firmware_update_dialog.h"
#include "screens/device/log_prompt_dialog.h"
#include "screens/device/silence_mode_dialog.h"
#include "screens/device/update_dialog.h"
#include "screens/device/wifi_dialogs.h"
#include "screens/editor/image_edit_page.h"
#include "screens/logs/device_log_sections.h"
#include "screens/logs/device_logs_page.h"
#include "screens/logs/log_detail_page.h"
#include "screens/playlists/playlist_dialogs.h"
#include "screens/playlists/playlist_edit_page.h"
#include "screens/playlists/playlist_section.h"
#include "screens/playlists/playlists_page.h"
#include "screens/send/picture_preview.h"
#include "screens/send/send_image_page.h"
#include "screens/settings/about_dialog.h"
#include "screens/settings/appearance_dialog.h"
#include "screens/settings/settings_dialogs.h"
#include "screens/settings/settings_page.h"
#include "screens/settings/settings_sections.h"
#include "screens/upload/image_upload_dialog.h"
#include "session/albums_session.h"
#include "session/image_upload_session.h"
#include "sim/demo_fleet.h"
#include "utils/async.h"

#include "app/main_window.h"
#include "app/routes.h"
#include "device_screen.h"
#include "layout_audit.h"

#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace quillora;

namespace {

/// The window sizes every screen is looked at in: the smallest window, a small laptop, the
/// first-start size and a large desktop.
const QList<QSize> &windowSizes()
{
    // Built on the first call and handed out by reference, so callers share one list. The order
    // matters to lookAt(), which grows the window from the smallest size to 1400 by 900 and has to
    // shrink it again afterwards.
    static const QList<QSize> sizes{MainWindow::minimumWindowSize, QSize(800, 600),
                                    QSize(1100, 780), QSize(1400, 900)};
    return sizes;
}

// Gives the word that lookAt() puts in its failure texts. A value other than Dark reads as
// "light", so a further mode would need its own branch to be told apart.
QString lookName(AppThemeMode look)
{
    return look == AppThemeMode::Dark ? u"dark"_s : u"light"_s;
}

// Polls for up to five seconds while events keep running, then looks the dialog up again because
// qWaitFor() reports just a bool. A timeout gives null instead of failing here: QVERIFY returns
// without a value and cannot be used in a function with a result, so the caller has to check the
// pointer.
template <typename D> D *waitForDialog(QWidget *anchor)
{
    return QTest::qWaitFor([&] { return test::topDialog<D>(anchor) != nullptr; }, 5000)
               ? test::topDialog<D>(anchor)
               : nullptr;
}

/// The demo's frames in one window, in one look.
class SizedWindow
{
public:
    // Sets up the whole demo for one look. The fleet is attached to the rig's air and the theme is
    // requested before rig.start(), so both are in place when the application starts.
    explicit SizedWindow(AppThemeMode look)
        : rig(QSize(1100, 780))
        , fleet(*rig.air)
        , m_look(look)
    {
        // The theme change is started without being waited for; the event loop runs that follow in
        // the tests let it finish if it has work left.
        startDetached(rig.registry.get<ThemeProvider>().setThemeMode(look), u"look"_s);
        rig.start();
    }

    QWidget &window() { return rig.app->window(); }

    /// Looks at what is on show now at every size, then goes back to the first-start size.
    /// `settled` is waited for after each resize (content that loads or lays itself out).
    QStringList lookAt(const QString &what, const std::function<bool()> &settled = {})
    {
        // Problems are gathered over all the sizes and returned together, so one failing screen
        // reports each size it breaks at instead of stopping at the first.
        QStringList problems;
        for (const QSize &size : windowSizes()) {
            window().resize(size);
            // A resize is followed by layout and paint events. Waiting runs the event loop so the
            // audit measures the new geometry and not the one from the previous size.
            QTest::qWait(30);
            // Builds the prefix that tells failures apart, for example "800x600 dark, the device
            // screen".
            const QString where = QString::number(size.width()) + u'x' +
                                  QString::number(size.height()) + u' ' + lookName(m_look) +
                                  u", "_s + what;
            // An empty std::function counts as false, so without a condition this wait is skipped.
            // A condition that is not met in three seconds is recorded as a problem, and the audit
            // still runs on what is there.
            if (settled && !QTest::qWaitFor(settled, 3000))
                problems.append(where + u": did not settle"_s);
            QCoreApplication::processEvents();
            problems += test::LayoutAudit::problemsOf(window(), where);
        }
        // The loop ends at 1400 by 900. Going back to 1100 by 780 gives the test's next steps the
        // same starting layout whichever screen was looked at before; a test that needs another
        // layout has to resize after this call.
        window().resize(1100, 780);
        QTest::qWait(30);
        return problems;
    }

    // The order of these two members matters: the fleet is constructed from the rig's air, so the
    // rig has to be declared first. It is then also destroyed last.
    test::AppRig rig;
    sim::DemoFleet fleet;

private:
    AppThemeMode m_look;
};

// A macro because QVERIFY2 must return from the test function itself; inside a helper it would
// leave just the helper. The empty literals around `what` join with it into one QString literal,
// so `what` has to be a string literal. __VA_OPT__ adds the comma only when a settled condition is
// passed, and the do-while scope lets one test use the macro many times without `problems`
// clashing.
#define VERIFY_FITS(sized, what, ...)                                                              \
    do {                                                                                           \
        const QStringList problems = (sized).lookAt(u"" what ""_s __VA_OPT__(, ) __VA_ARGS__);     \
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));                            \
    } while (false)

} // namespace

// Walks through the application's screens and dialogs with simulated frames and audits the layout
// at each stop. The slots paired with a `_data` slot run once per row of looks_data(), so once
// light and once dark, each time with a fresh SizedWindow; smallestWindow() has no rows and runs
// once. Within a test the steps build on each other: a dialog has to be closed before the next is
// opened, and a failed check ends that row.
class TestWindowSizes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    // Qt Test does not run a slot whose name ends in `_data` as a test, so this shared table can
    // sit among the slots. A new test that needs both looks has to add its own `_data` slot that
    // forwards here.
    void looks_data();
    void discoveryAndDeviceScreens_data() { looks_data(); }
    void discoveryAndDeviceScreens();
    void deviceDialogs_data() { looks_data(); }
    void deviceDialogs();
    void albumsAndPlaylists_data() { looks_data(); }
    void albumsAndPlaylists();
    void sendAndEditor_data() { looks_data(); }
    void sendAndEditor();
    void uploadDialog_data() { looks_data(); }
    void uploadDialog();
    void settingsAndLogs_data() { looks_data(); }
    void settingsAndLogs();
    void smallestWindow();
};

void TestWindowSizes::initTestCase()
{
    test::initDeviceScreenTests(u"tst_window_sizes"_s);
}

// Qt Test calls this before each test and also before each data row, so settings stored by one
// run, such as the look or the dismissed logging offer, do not carry over into the next.
void TestWindowSizes::init()
{
    test::resetSettings();
}

void TestWindowSizes::looks_data()
{
    // The column name has to match the variable in QFETCH(AppThemeMode, look), which finds the
    // value by that name at run time.
    QTest::addColumn<AppThemeMode>("look");
    QTest::newRow("light") << AppThemeMode::Light;
    QTest::newRow("dark") << AppThemeMode::Dark;
}

void TestWindowSizes::smallestWindow()
{
    // The window never gets smaller than the size every screen is checked at.
    test::AppRig rig(QSize(400, 300));
    // The rig is asked for 400 by 300, so the check also covers a start size that may lie below
    // the minimum.
    rig.start();
    QWidget &window = rig.app->window();
    QCOMPARE(window.minimumSize(), MainWindow::minimumWindowSize);
    // windowSizes() takes its first entry from the same constant, so raising the minimum would
    // quietly make the smallest audit easier. These two limits keep it at or below 600 by 500.
    QVERIFY(MainWindow::minimumWindowSize.width() <= 600);
    QVERIFY(MainWindow::minimumWindowSize.height() <= 500);
    // Asks for less than the minimum in both directions; the window has to end up at exactly the
    // minimum size, not merely near it.
    window.resize(300, 200);
    QTRY_COMPARE(window.size(), MainWindow::minimumWindowSize);
}

void TestWindowSizes::discoveryAndDeviceScreens()
{
    QFETCH(AppThemeMode, look);
    SizedWindow sized(look);
    auto *discovery = sized.rig.page<EinkDiscoveryPage>();
    // The demo's three frames show up over time, so the list is waited for. Auditing earlier would
    // pass on a screen with missing rows.
    QTRY_COMPARE(discovery->visibleRows().size(), 3);
    VERIFY_FITS(sized, "the discovery screen");

    DevicePage *page = test::openDevice(sized.rig, u"Panora Living Room"_s);
    QVERIFY(page);
    // No settled condition is passed to the audit below, so all loading has to be over first: the
    // connection, the version line and the nine pictures of the album. Otherwise the audit could
    // measure a half-filled page.
    QTRY_VERIFY(page->isKeepAliveRunning());
    QTRY_VERIFY(!page->versionLine().isEmpty());
    QTRY_VERIFY(page->albumsSlot()->grid()->gridModel()->pictures().size() == 9);
    VERIFY_FITS(sized, "the device screen");
}

void TestWindowSizes::deviceDialogs()
{
    QFETCH(AppThemeMode, look);
    SizedWindow sized(look);
    // Published before a frame is opened, since the later part of this test waits for
    // hasAppUpdate() and looks for the update pill.
    sim::DemoFleet::publishUpdates(sized.rig.updates, u"1.2.9"_s);
    QWidget &window = sized.window();

    // The frame without WiFi: its network list opens by itself; then both credential forms.
    DevicePage *page = test::openDevice(sized.rig, u"Panora Studio"_s);
    QVERIFY(page);
    auto *list = waitForDialog<WifiNetworkListDialog>(page);
    QVERIFY(list);
    QTRY_VERIFY(!list->shownNetworks().isEmpty());
    VERIFY_FITS(sized, "the WiFi list");
    // first() needs a list that is not empty, which is why shownNetworks() is waited for before
    // this click.
    QTest::mouseClick(list->findChildren<QWidget *>(u"wifiNetworkRow"_s).first(), Qt::LeftButton);
    auto *password = waitForDialog<WifiPasswordDialog>(page);
    QVERIFY(password);
    VERIFY_FITS(sized, "the WiFi password");
    QVERIFY(test::clickDialogButton(password, u"cancel"_s));
    // Cancelling the password leaves the device page open. The test waits for its keep-alive to
    // run before it uses the page's WiFi action to open a second network list, whose pointer
    // replaces the old one.
    QTRY_VERIFY(page->isKeepAliveRunning());
    test::clickInView(page->actionsPanel()->button(ActionsPanel::Action::Wifi));
    list = waitForDialog<WifiNetworkListDialog>(page);
    QVERIFY(list);
    QTest::mouseClick(list->findChild<QWidget *>(u"wifiManualRow"_s), Qt::LeftButton);
    auto *manual = waitForDialog<WifiPasswordDialog>(page);
    // The manual form and the password form are the same class, so the type alone would not show
    // that the right one opened; isManual() does.
    QVERIFY(manual && manual->isManual());
    VERIFY_FITS(sized, "the manual WiFi form");
    QVERIFY(test::clickDialogButton(manual, u"cancel"_s));
    // Unlinking brings the discovery screen back, which is where the next frame is opened from.
    test::clickInView(page->actionsPanel()->button(ActionsPanel::Action::Unlink));
    QTRY_VERIFY(sized.rig.page<EinkDiscoveryPage>());

    // The frame on WiFi: the logging offer, quiet hours and the time picker, the updates.
    QSettings().setValue(u"log_prompt_dismissed"_s, false);
    sized.fleet.livingRoom().rest().setLogConfig(false, 3);
    page = test::openDevice(sized.rig, u"Panora Living Room"_s);
    QVERIFY(page);
    auto *prompt = waitForDialog<LogPromptDialog>(page);
    QVERIFY(prompt);
    VERIFY_FITS(sized, "the logging offer");
    QVERIFY(test::clickDialogButton(prompt, u"cancel"_s));
    // Quiet hours are offered by the one-column layout's actions.
    window.resize(MainWindow::minimumWindowSize);
    // The audit before left the window at 1100 by 780, so it was made small again, and the switch
    // to one column has to have happened before the button is looked for and clicked.
    QTRY_VERIFY(!page->isWideLayout());
    QTRY_VERIFY(page->actionsPanel()->button(ActionsPanel::Action::Silence)->isEnabled());
    test::clickInView(page->actionsPanel()->button(ActionsPanel::Action::Silence));
    auto *silence = waitForDialog<SilenceModeDialog>(page);
    QVERIFY(silence);
    // A click flips the switch, so it is sent only when the switch is off. The audit then sees
    // quiet hours turned on, and the start time field can be clicked next.
    if (!silence->enableSwitch()->isChecked())
        QTest::mouseClick(silence->enableSwitch(), Qt::LeftButton);
    VERIFY_FITS(sized, "quiet hours");
    QTest::mouseClick(silence->fromField(), Qt::LeftButton);
    auto *picker = waitForDialog<TimePickerDialog>(page);
    QVERIFY(picker);
    VERIFY_FITS(sized, "the time picker");
    QVERIFY(test::clickDialogButton(picker, u"cancel"_s));
    // The time picker was opened on top of the quiet hours dialog. Once the picker is cancelled
    // the dialog below is on top again, so it is waited for and then closed too.
    QVERIFY(test::clickDialogButton(waitForDialog<SilenceModeDialog>(page), u"cancel"_s));

    QTRY_VERIFY(page->hasAppUpdate());
    test::clickInView(page->actionsPanel()->button(ActionsPanel::Action::Update));
    auto *firmware = waitForDialog<FirmwareUpdateDialog>(page);
    QVERIFY(firmware);
    // Puts the dialog in the state it has after a file was picked, without going through a file
    // dialog. The update is not started: the dialog is audited and cancelled.
    firmware->setSelectedFile(u"/tmp/panora.bin"_s);
    VERIFY_FITS(sized, "the firmware update");
    QVERIFY(test::clickDialogButton(firmware, u"cancel"_s));
    // The pill belongs to the window behind the dialog, so the dialog has to be gone before the
    // pill is clicked.
    QTRY_VERIFY(!test::topDialog<FirmwareUpdateDialog>(page));
    auto *pill = window.findChild<QPushButton *>(u"updatePill"_s);
    QVERIFY(pill);
    test::clickInView(pill);
    auto *update = waitForDialog<UpdateDialog>(page);
    QVERIFY(update);
    VERIFY_FITS(sized, "the application update");
    QVERIFY(test::clickDialogButton(update, u"later"_s));
}

void TestWindowSizes::albumsAndPlaylists()
{
    QFETCH(AppThemeMode, look);
    SizedWindow sized(look);
    DevicePage *page = test::openDevice(sized.rig, u"Panora Living Room"_s);
    QVERIFY(page);
    GallerySection *section = page->albumsSlot();
    // Tabs and pictures load separately, so both are waited for: three tabs, no loading in
    // progress, and then nine pictures in the grid.
    QTRY_VERIFY(section->tabs().size() == 3 && !page->albumsSession().isLoadingImages());
    QTRY_COMPARE(section->grid()->gridModel()->pictures().size(), 9);

    // Opens the viewer by keyboard. The grid needs the focus to get the key, and Return acts on
    // the current index; rows count from zero, so index 1 is the second picture.
    section->grid()->setFocus();
    section->grid()->setCurrentIndex(section->grid()->gridModel()->index(1));
    QTest::keyClick(section->grid(), Qt::Key_Return);
    QVERIFY(waitForDialog<ImageViewerDialog>(page));
    VERIFY_FITS(sized, "the picture viewer");
    QTest::keyClick(test::topDialog(page), Qt::Key_Escape);
    QTRY_VERIFY(!test::topDialog<ImageViewerDialog>(page));

    test::clickInView(section->createButton());
    auto *create = waitForDialog<CreateAlbumDialog>(page);
    QVERIFY(create);
    VERIFY_FITS(sized, "the Create Album dialog");
    QVERIFY(test::clickDialogButton(create, u"cancel"_s));
    QTRY_VERIFY(!test::topDialog<CreateAlbumDialog>(page));
    test::clickInView(section->playButton());
    auto *play = waitForDialog<PlayAlbumDialog>(page);
    QVERIFY(play);
    VERIFY_FITS(sized, "the Play Album dialog");
    QVERIFY(test::clickDialogButton(play, u"cancel"_s));
    QTRY_VERIFY(!test::topDialog<PlayAlbumDialog>(page));
    // The question is built here with fixed texts instead of through the album's own delete
    // action, and it is closed with Cancel, so the demo's album stays as it is.
    auto *confirm =
        new DeleteConfirmDialog(page, u"Delete Album"_s, u"Delete \"Travel\" and all images?"_s);
    confirm->show();
    VERIFY_FITS(sized, "the Delete Album dialog");
    confirm->closeWith(DeleteConfirmDialog::Outcome::Cancel);

    PlaylistSection *playlists = page->playlistsSlot();
    QTRY_COMPARE(playlists->rows().size(), 2);
    test::clickInView(playlists->createButton());
    auto *createPlaylist = waitForDialog<CreatePlaylistDialog>(page);
    QVERIFY(createPlaylist);
    VERIFY_FITS(sized, "the Create Playlist dialog");
    QVERIFY(test::clickDialogButton(createPlaylist, u"cancel"_s));
    QTRY_VERIFY(!test::topDialog<CreatePlaylistDialog>(page));

    // The editor is opened on a playlist made in memory and runs detached, because the test has to
    // carry on while the editor is open.
    startDetached(PlaylistEditPage::open(sized.rig.app->context(),
                                         Playlist::fromJson(playlist::create(u"Evening"_s))),
                  u"editor"_s);
    auto *editor = sized.rig.page<PlaylistEditPage>();
    QVERIFY(editor);
    // Three separate signs of a loaded editor: saving is possible, the item rows exist, and the
    // loading notice for the images is gone.
    QTRY_VERIFY(editor->saveButton()->isEnabled());
    QTRY_VERIFY(!editor->itemRows().isEmpty());
    QTRY_VERIFY(!editor->isLoadingImagesShown());
    VERIFY_FITS(sized, "the playlist editor");
    editor->openCustomDialog();
    auto *custom = waitForDialog<CustomDurationDialog>(editor);
    QVERIFY(custom);
    VERIFY_FITS(sized, "the Custom Duration dialog");
    QVERIFY(test::clickDialogButton(custom, u"cancel"_s));
    QTRY_VERIFY(!test::topDialog<CustomDurationDialog>(editor));
    sized.rig.navigator().maybePop();
    QTRY_VERIFY(!sized.rig.page<PlaylistEditPage>());

    startDetached(sized.rig.navigator().pushNamed(routes::playlists), routes::playlists);
    auto *screen = sized.rig.page<PlaylistsPage>();
    QVERIFY(screen);
    // Still the two playlists seen on the device page: the create dialog was cancelled and the
    // editor was left without saving "Evening".
    QTRY_COMPARE(screen->cards().size(), 2);
    VERIFY_FITS(sized, "the playlists screen");
}

void TestWindowSizes::sendAndEditor()
{
    QFETCH(AppThemeMode, look);
    SizedWindow sized(look);
    test::AppRig &rig = sized.rig;
    DevicePage *device = test::openDevice(rig, u"Panora Living Room"_s);
    QVERIFY(device);
    QTRY_VERIFY(device->actionsPanel()->sendImageButton()->isEnabled());
    test::clickInView(device->actionsPanel()->sendImageButton());
    QTRY_VERIFY(rig.page<SendImagePage>());
    SendImagePage *page = rig.page<SendImagePage>();
    QTRY_VERIFY(!page->session().isLoadingAlbums());
    VERIFY_FITS(sized, "the send-image screen");

    // The picture has to exist as a real file because it is chosen through a file dialog. The
    // directory is deleted when this object goes out of scope, so it lives until the test ends.
    QTemporaryDir files;
    const QString photo = files.filePath(u"photo.png"_s);
    QImage picture(640, 480, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QVERIFY(picture.save(photo));
    QTest::mouseClick(page->uploadBox(), Qt::LeftButton);
    QFileDialog *dialog = nullptr;
    // The assignment inside the condition is repeated on each poll, so `dialog` is set as soon as
    // the file dialog appears.
    QTRY_VERIFY((dialog = sized.window().findChild<QFileDialog *>(u"sendImageFileDialog"_s)));
    // "fileNameEdit" is the name field of Qt's own file dialog; a native platform dialog has no
    // such child widget to type into.
    auto *name = dialog->findChild<QLineEdit *>(u"fileNameEdit"_s);
    name->setText(photo);
    QTest::keyClick(name, Qt::Key_Return);
    QTRY_VERIFY(rig.page<ImageEditPage>());
    ImageEditPage *editor = rig.page<ImageEditPage>();
    // Each name completes a button's object name, for example "editTab_adjust". The panel name is
    // put together at run time, so lookAt() is called directly; VERIFY_FITS accepts literals only.
    for (const QString &tab : {u"adjust"_s, u"filter"_s, u"transform"_s}) {
        auto *button = editor->findChild<QPushButton *>(u"editTab_"_s + tab);
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
        const QStringList problems = sized.lookAt(u"the image editor's "_s + tab + u" panel"_s);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
    }
    editor->done();
    // Comparing with the earlier pointer shows that finishing the edit returns to the same send
    // page, now with its preview visible, and not to a new one.
    QTRY_VERIFY(rig.page<SendImagePage>() == page && page->preview()->isVisible());
    VERIFY_FITS(sized, "the send-image screen with a picture");
}

void TestWindowSizes::uploadDialog()
{
    QFETCH(AppThemeMode, look);
    SizedWindow sized(look);
    DevicePage *device = test::openDevice(sized.rig, u"Panora Living Room"_s);
    QVERIFY(device);
    QTRY_VERIFY(device->isKeepAliveRunning());
    // Keeps the three pictures on disk for as long as the dialog may read them; they are removed
    // when the test function ends.
    QTemporaryDir files;
    QStringList batch;
    for (const QString &name : {u"beach.png"_s, u"hills.png"_s, u"lake.png"_s}) {
        batch.append(files.filePath(name));
        QImage picture(96, 64, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        QVERIFY(picture.save(batch.last()));
    }
    startDetached(showImageUploadDialog(sized.rig.app->context(), device, u"Holidays"_s, batch),
                  u"upload dialog"_s);
    auto *dialog = waitForDialog<ImageUploadDialog>(device);
    QVERIFY(dialog);
    // One entry for each path in the batch, so the audit sees the dialog with all three pictures.
    QTRY_COMPARE(dialog->session().count(), 3);
    VERIFY_FITS(sized, "the upload dialog");
    QTest::mouseClick(dialog->settingButton(u"contain"_s), Qt::LeftButton);
    VERIFY_FITS(sized, "the upload dialog with its fill colours");
    // Closing a batch with pictures in it asks first; the question fits too.
    QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
    QVERIFY(waitForDialog<DiscardChangesDialog>(device));
    VERIFY_FITS(sized, "the question before a batch is discarded");
    // Cancelling the question keeps the batch and leaves the upload dialog open, which the click
    // on its clear button needs.
    QVERIFY(test::answerDiscardQuestion(device, u"cancel"_s));
    QTest::mouseClick(dialog->clearButton(), Qt::LeftButton);
    VERIFY_FITS(sized, "the empty upload dialog");
}

void TestWindowSizes::settingsAndLogs()
{
    QFETCH(AppThemeMode, look);
    SizedWindow sized(look);
    test::AppRig &rig = sized.rig;
    DevicePage *page = test::openDevice(rig, u"Panora Living Room"_s);
    QVERIFY(page);
    QTRY_VERIFY(page->isKeepAliveRunning());
    QWidget *settingsAction = page->actionsPanel()->button(ActionsPanel::Action::Settings);
    test::clickInView(settingsAction);
    QTRY_VERIFY(rig.page<SettingsPage>());
    auto *settings = rig.page<SettingsPage>();
    // The option's text is empty until the setting is known, so waiting for it keeps the audit
    // from measuring blank rows.
    QTRY_VERIFY(!settings->session().optionText(SettingsSession::Setting::AutoSleep).isEmpty());
    VERIFY_FITS(sized, "the settings screen");
    test::clickInView(settings->configSection()->optionRow(SettingsSession::Setting::AutoSleep));
    QVERIFY(waitForDialog<OptionPickerDialog>(settings));
    VERIFY_FITS(sized, "the option picker");
    QTest::keyClick(test::topDialog(settings), Qt::Key_Escape);
    QTRY_VERIFY(!test::topDialog<OptionPickerDialog>(settings));
    test::clickInView(settings->infoSection()->eraseLink());
    auto *erase = waitForDialog<EraseConfirmDialog>(settings);
    QVERIFY(erase);
    VERIFY_FITS(sized, "the erase question");
    // Answered with Cancel, so the frame is not erased and can still be used for the log screens
    // below.
    QVERIFY(test::clickDialogButton(erase, u"cancel"_s));
    QTRY_VERIFY(!test::topDialog<EraseConfirmDialog>(settings));
    // This dialog and the About box are created directly, not through a control on the settings
    // page. Each has to be closed by hand and waited for before the next step.
    auto *appearance = new AppearanceDialog(settings, rig.registry.get<ThemeProvider>());
    appearance->show();
    VERIFY_FITS(sized, "the appearance dialog");
    appearance->closeWith(AppearanceDialog::Outcome::Done);
    QTRY_VERIFY(!test::topDialog<AppearanceDialog>(settings));
    auto *about = new AboutDialog(settings, u"1.2.9"_s, u"042"_s);
    about->show();
    VERIFY_FITS(sized, "the About box");
    about->closeWith(std::nullopt);
    QTRY_VERIFY(!test::topDialog<AboutDialog>(settings));
    rig.navigator().maybePop();
    // The device page has to be the same object as before, because the test goes on using `page`
    // to reach the logs.
    QTRY_COMPARE(rig.page<DevicePage>(), page);

    test::clickInView(page->actionsPanel()->button(ActionsPanel::Action::Logs));
    QTRY_VERIFY(rig.page<DeviceLogsPage>());
    auto *logs = rig.page<DeviceLogsPage>();
    // constFirst() needs at least one row, and the rows arrive only after the file list has
    // loaded.
    QTRY_VERIFY(!logs->filesSection()->rows().isEmpty());
    VERIFY_FITS(sized, "the log screen");
    QTest::mouseClick(logs->filesSection()->rows().constFirst(), Qt::LeftButton);
    QTRY_VERIFY(rig.page<LogDetailPage>());
    auto *detail = rig.page<LogDetailPage>();
    // The page opens before its text is there; without this wait the audit could look at an empty
    // log.
    QTRY_VERIFY(detail->session().content().has_value());
    VERIFY_FITS(sized, "a log file");
}

// Supplies main() with a QApplication and runs the slots. The class is declared with Q_OBJECT in a
// .cpp file, so the moc output has to be included after it.
QTEST_MAIN(TestWindowSizes)
#include "tst_window_sizes.moc"
