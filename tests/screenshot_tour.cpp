// Walks the demo through its screens and saves a picture of each, for the documentation.
// Usage: screenshot_tour OUTPUT_DIR   (run it under xvfb-run, or with QT_QPA_PLATFORM=offscreen)

#include "app/app_environment.h"
#include "app/main_window.h"
#include "app/navigator.h"
#include "app/quillora_app.h"
#include "app/routes.h"
#include "kit/common_app_bar.h"
#include "kit/confirm_dialog.h"
#include "kit/overlay_dialog.h"
#include "kit/row_button.h"
#include "kit/time_picker_dialog.h"
#include "kit/toggle_switch.h"
#include "kit/transfer_progress.h"
#include "kit/upload_box.h"
#include "pictures/picture_grid.h"
#include "providers/bluetooth_provider.h"
#include "providers/provider_registry.h"
#include "providers/theme_provider.h"
#include "screens/albums/album_dialogs.h"
#include "screens/albums/create_album_dialog.h"
#include "screens/albums/gallery_section.h"
#include "screens/albums/image_viewer_dialog.h"
#include "screens/device/device_page.h"
#include "screens/device/firmware_update_dialog.h"
#include "screens/device/silence_mode_dialog.h"
#include "screens/device/wifi_dialogs.h"
#include "screens/discovery/eink_discovery_page.h"
#include "screens/editor/image_edit_page.h"
#include "screens/logs/device_log_sections.h"
#include "screens/logs/device_logs_page.h"
#include "screens/logs/log_detail_page.h"
#include "screens/playlists/playlist_dialogs.h"
#include "screens/playlists/playlist_edit_page.h"
#include "screens/playlists/playlist_section.h"
#include "screens/playlists/playlists_page.h"
#include "screens/send/send_image_page.h"
#include "screens/settings/about_dialog.h"
#include "screens/settings/settings_dialogs.h"
#include "screens/settings/settings_page.h"
#include "screens/settings/settings_sections.h"
#include "screens/upload/image_upload_dialog.h"
#include "session/image_upload_session.h"
#include "sim/demo_fleet.h"
#include "sim/sample_pictures.h"
#include "sim/update_info_server.h"
#include "utils/async.h"
#include "utils/time_scale.h"

#include <QApplication>
#include <QBuffer>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadialGradient>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTransform>

using namespace Qt::StringLiterals;
using namespace quillora;

namespace {

// Set once by main() before the first save(). It lives at file scope so that code without
// captures, such as the timer callback for the settings menu, can save a picture too.
QString g_outputDir;

// Waits, renders the widget with its children and writes the result as a PNG. Dialogs drawn inside
// the window are therefore in the picture, while a popup is a window of its own and has to be
// passed in itself. A name used twice overwrites the earlier picture, and a failed write ends the
// tour.
void save(QWidget &window, const QString &name)
{
    QTest::qWait(400); // animations and loads settle
    const QString path = QDir(g_outputDir).filePath(name + u".png"_s);
    if (!window.grab().save(path))
        qFatal("cannot write %s", qPrintable(path));
    qInfo("%s", qPrintable(path));
}

/// The window at the two small sizes a laptop gives it, saved as `name`-800x600 and -600x500,
/// then back at `back`.
void saveSmall(QWidget &window, const QString &name, QSize back)
{
    // With the name "device" this writes device-800x600.png and device-600x500.png.
    for (const QSize size : {QSize(800, 600), QSize(600, 500)}) {
        window.resize(size);
        save(window,
             name + u'-' + QString::number(size.width()) + u'x' + QString::number(size.height()));
    }
    // Later steps click and take pictures at the size the caller names. The short wait lets the
    // layout follow, since no save() with its own wait comes after it here.
    window.resize(back);
    QTest::qWait(200);
}

// The change is started but not awaited. The 100 ms give the event loop time to apply it, and the
// 400 ms in save() come on top before a picture is taken.
void setTheme(ProviderRegistry &registry, AppThemeMode mode)
{
    startDetached(registry.get<ThemeProvider>().setThemeMode(mode), u"theme"_s);
    QTest::qWait(100);
}

// Polls `find` until it returns something, so callers get a pointer that is not null. The limit
// counts steps of 100 ms: the default 100 is about 10 seconds, 600 about a minute. Where a caller
// waits for a condition and not for an object, it returns an object it already has once the
// condition holds. T has to be written out, as it cannot be deduced from a lambda.
template <typename T> T *waitFor(const std::function<T *()> &find, int tenthsOfSeconds = 100)
{
    for (int i = 0; i < tenthsOfSeconds; ++i) {
        // Asked before the first wait, so something that is already there costs no time.
        if (T *found = find())
            return found;
        // qWait runs the event loop. Without it the application could not make the progress being
        // waited for.
        QTest::qWait(100);
    }
    // qFatal does not return, which is why no return statement follows it.
    qFatal("the tour did not find what it waited for");
}

// Waits until the last of the open dialogs is a D. A dialog of another type on top counts as "not
// yet", so this also waits for a dialog above the wanted one to close. With OverlayDialog itself
// as D, whichever dialog is on top will do.
template <typename D> D *topDialog(QWidget &window)
{
    return waitFor<D>([&]() -> D * {
        const QList<OverlayDialog *> open = OverlayDialog::openDialogs(&window);
        return open.isEmpty() ? nullptr : qobject_cast<D *>(open.last());
    });
}

// The loop goes through all ancestors, so a widget inside nested scroll areas is revealed in each
// of them. The click lands in the middle of the widget, and `widget` must not be null.
void click(QWidget *widget)
{
    // Scrolled into view first, as a user would.
    for (QWidget *w = widget->parentWidget(); w; w = w->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(w))
            area->ensureWidgetVisible(widget);
    QTest::mouseClick(widget, Qt::LeftButton);
}

/// Presses `key` where the keyboard focus is.
void press(Qt::Key key)
{
    // Without a focused widget the key press is dropped silently. Focus needs an active window, so
    // main() waits for activation before its first press().
    if (QWidget *focus = QApplication::focusWidget())
        QTest::keyClick(focus, key);
}

// Finds the button by its object name: the id "cancel" looks for "dialogButton_cancel". The dialog
// must have such a button, as click() uses the pointer unchecked.
void clickButton(OverlayDialog *dialog, const QString &resultId)
{
    click(dialog->findChild<QPushButton *>(u"dialogButton_"_s + resultId));
}

// Needs the device screen to be the current page, since the result of the cast is used directly.
// Steps that open another page have to leave it again before they call this.
ActionButton *action(Navigator &navigator, ActionsPanel::Action which)
{
    return qobject_cast<DevicePage *>(navigator.currentPage())->actionsPanel()->button(which);
}

// Goes from the discovery screen to the device screen of the frame with exactly this name. Each of
// the three stages has its own limit of about 10 seconds, and a stage that runs out of time ends
// the tour.
void connectTo(Navigator &navigator, const QString &name)
{
    auto *discovery = waitFor<EinkDiscoveryPage>(
        [&] { return qobject_cast<EinkDiscoveryPage *>(navigator.currentPage()); });
    // The rows are read anew on each poll, so a frame that the scan finds late is still picked up.
    QWidget *row = waitFor<QWidget>([&]() -> QWidget * {
        for (QWidget *candidate : discovery->visibleRows())
            if (candidate->findChild<QLabel *>(u"deviceName"_s)->text() == name)
                return candidate;
        return nullptr;
    });
    click(row);
    waitFor<DevicePage>([&] { return qobject_cast<DevicePage *>(navigator.currentPage()); });
}

/// A landscape to send: an evening sky over hills and a lake, painted as a camera would see it.
QImage scenicPicture()
{
    // The format has no alpha channel, and a new QImage holds uninitialised pixels. The sky below
    // fills the whole rectangle, so no pixel stays undefined.
    QImage image(1600, 1200, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The gradient ends at y = 760, and below that its last colour carries on. The lake and the
    // near shore cover most of that part.
    QLinearGradient sky(0, 0, 0, 760);
    sky.setColorAt(0, QColor(0x2b, 0x4c, 0x8c));
    sky.setColorAt(0.55, QColor(0xf2, 0x9e, 0x6b));
    sky.setColorAt(1, QColor(0xfb, 0xd8, 0x8e));
    p.fillRect(image.rect(), sky);
    QRadialGradient sun(QPointF(1080, 610), 170);
    sun.setColorAt(0, QColor(0xff, 0xf4, 0xc8));
    sun.setColorAt(0.45, QColor(0xff, 0xd0, 0x7a));
    // The same colour as the stop before, but fully transparent. The glow fades out into the sky,
    // and filling the whole image leaves everything outside the radius of 170 as it was.
    sun.setColorAt(1, QColor(0xff, 0xd0, 0x7a, 0));
    p.fillRect(image.rect(), sun);
    // Draws one ridge: from the bottom left corner up, along two added sine waves in steps of 20
    // pixels, then down to the bottom right corner. The two waves together move the ridge by less
    // than 1.5 times `wave`, so hill(700, 40, ...) stays between y = 640 and 760. At x = 0 both
    // sines are zero and the ridge is at `top`.
    const auto hill = [&p](double top, double wave, QColor colour) {
        QPainterPath path(QPointF(0, 1200));
        for (int x = 0; x <= 1600; x += 20)
            path.lineTo(x, top + wave * std::sin(x / 230.0) + wave * 0.5 * std::sin(x / 77.0));
        path.lineTo(1600, 1200);
        p.fillPath(path, colour);
    };
    // Painted from back to front, each layer over the one before: two ranges of hills, the lake
    // that cuts them off at y = 860, and the dark shore around y = 1010.
    hill(700, 40, QColor(0x6b, 0x4e, 0x71));
    hill(780, 30, QColor(0x3e, 0x3b, 0x5c));
    QLinearGradient lake(0, 860, 0, 1200);
    lake.setColorAt(0, QColor(0xe8, 0xa8, 0x7c));
    lake.setColorAt(1, QColor(0x23, 0x2f, 0x52));
    p.fillRect(QRect(0, 860, 1600, 340), lake);
    hill(1010, 25, QColor(0x1d, 0x2b, 0x22));
    // Ends painting before the image is handed out, so that no painter is active on it any more.
    p.end();
    return image;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // QSettings() finds its store by these two names, so they have to be set before the first use
    // below. The clear() calls then touch the tour's own settings and not those of the
    // application.
    QApplication::setOrganizationName(u"QuilloraScreenshots"_s);
    QApplication::setApplicationName(u"screenshot_tour"_s);
    QApplication::setApplicationVersion(QStringLiteral(QUILLORA_VERSION));
    if (argc < 2)
        qFatal("usage: screenshot_tour OUTPUT_DIR");
    g_outputDir = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(g_outputDir);
    // Each run starts from empty settings, so a theme or a choice left by an earlier run does not
    // show in the pictures. The value written next has to come after the clear, or it would be
    // lost.
    QSettings().clear();
    QSettings().setValue(u"log_prompt_dismissed"_s, true);
    TimeScale::setForTesting(0.3);

    // Objects declared later are destroyed first, so the window goes before the update service,
    // the fleet and this registry that it was built on.
    ProviderRegistry registry;
    std::unique_ptr<sim::DemoFleet> fleet;
    sim::DemoFleet::provideBluetooth(registry, fleet, [](sim::DemoFleet &demo) {
        // Behind a link that passes everything until the uploads below slow it down.
        demo.livingRoom().rest().setLinkProfile({});
    });
    // Uploads over slow WiFi, shot half-way (their connections are new ones, so they get it).
    const auto slowLink = [&fleet] {
        // `fleet` is captured by reference and followed when the lambda runs, so the lambda can be
        // defined early but must be called after the fleet exists.
        fleet->livingRoom().rest().setLinkProfile(
            {.upRate = 60 * 1000, .downRate = 60 * 1000, .latency = std::chrono::milliseconds(80)});
    };
    // Sets the same default profile as the set-up callback above, which undoes slowLink.
    const auto fastLink = [&fleet] { fleet->livingRoom().rest().setLinkProfile({}); };
    // As in the demo: update information from a service of its own, and no browser.
    sim::UpdateInfoServer updates;
    // The service has to be listening before its baseUrl() goes into the environment below.
    if (!updates.start())
        qFatal("the update-information service cannot listen");
    AppEnvironment environment = AppEnvironment::fromPlatform();
    // Replaces what the platform reported, so times appear in the 12-hour form whatever the
    // machine is set to.
    environment.use24HourClock = false;
    sim::DemoFleet::publishUpdates(updates, environment.version);
    environment.updateServiceHost = updates.baseUrl();
    environment.openUrl = [](const QUrl &) { return true; };
    // The environment is moved into the application here, so changes to it belong above this line.
    QuilloraApp root(registry, std::move(environment));
    // The wide size that the tour returns to after its small and narrow pictures. The narrow
    // layout is shown at 720 x 900.
    root.window().resize(1200, 820);
    root.start();
    if (!QTest::qWaitForWindowExposed(&root.window()))
        qFatal("the window did not show");
    MainWindow &window = root.window();
    BluetoothProvider &bluetooth = registry.get<BluetoothProvider>();

    // Gives the scan time to fill the list. The two pictures after it have to be taken while it
    // still runs: 1500 ms, then twice 100 ms for the theme and 400 ms for the picture, makes about
    // 2.5 seconds.
    QTest::qWait(1500);
    setTheme(registry, AppThemeMode::Light);
    save(window, u"discovery-scanning-light"_s);
    setTheme(registry, AppThemeMode::Dark);
    save(window, u"discovery-scanning-dark"_s);
    // The wait inside the loop runs the event loop, which the scan needs in order to finish.
    while (bluetooth.isScanning())
        QTest::qWait(100);
    save(window, u"discovery-idle-dark"_s);
    setTheme(registry, AppThemeMode::Light);
    save(window, u"discovery-idle-light"_s);

    // The keyboard's way through the list: the ring shows where the focus is.
    if (!QTest::qWaitForWindowActive(&window))
        qFatal("the window did not become active");
    // The search field is the starting point: Tab moves the focus on from it and Down goes on from
    // there. Setting the focus with the Tab reason makes it count as keyboard focus.
    window.findChild<QLineEdit *>(u"searchField"_s)->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Tab);
    press(Qt::Key_Down);
    save(window, u"discovery-keyboard-light"_s);
    setTheme(registry, AppThemeMode::Dark);
    save(window, u"discovery-keyboard-dark"_s);
    setTheme(registry, AppThemeMode::Light);

    // Connect to the frame on WiFi.
    auto *discovery = qobject_cast<EinkDiscoveryPage *>(root.navigator().currentPage());
    // Takes the first row on show, so the scan above must have found at least one frame.
    QTest::mouseClick(discovery->visibleRows().at(0), Qt::LeftButton);
    for (int i = 0; i < 100 && !qobject_cast<DevicePage *>(root.navigator().currentPage()); ++i)
        QTest::qWait(100);
    QTest::qWait(2500);
    save(window, u"device-wide"_s);
    // The current size is read before the call resizes the window, so the window comes back to
    // what it was.
    saveSmall(window, u"device"_s, window.size());
    window.resize(720, 900);
    save(window, u"device-narrow"_s);
    // This scroll area belongs to the narrow layout, so the window has to be resized before it is
    // looked up.
    if (auto *column = window.findChild<QScrollArea *>(u"narrowColumn"_s)) {
        column->verticalScrollBar()->setValue(column->verticalScrollBar()->maximum());
        save(window, u"device-narrow-actions"_s);
        // Back to the top, so that the dark picture below shows the same part as the first narrow
        // one.
        column->verticalScrollBar()->setValue(0);
    }
    setTheme(registry, AppThemeMode::Dark);
    save(window, u"device-narrow-dark"_s);
    window.resize(1200, 820);
    save(window, u"device-wide-dark"_s);
    // An action reached by keyboard, in both looks.
    qobject_cast<DevicePage *>(root.navigator().currentPage())
        ->actionsPanel()
        ->sendImageButton()
        ->setFocus(Qt::TabFocusReason);
    // Two tab stops on from the send button, so the focus ring in the pictures is on a later
    // control and not on the button focused above.
    press(Qt::Key_Tab);
    press(Qt::Key_Tab);
    save(window, u"device-keyboard-dark"_s);
    setTheme(registry, AppThemeMode::Light);
    save(window, u"device-keyboard-light"_s);
    setTheme(registry, AppThemeMode::Dark);
    Navigator &navigator = root.navigator();

    // The album section: an album's pictures, the viewer and the album dialogs.
    {
        setTheme(registry, AppThemeMode::Light);
        auto *device = qobject_cast<DevicePage *>(navigator.currentPage());
        GallerySection *albums = device->albumsSlot();
        QLabel *travel = waitFor<QLabel>([&]() -> QLabel * {
            for (QLabel *tab : albums->tabs())
                if (tab->text() == u"Travel"_s)
                    return tab;
            return nullptr;
        });
        // Choosing the tab rebuilds the tab row, so `travel` must not be used after this click
        // until it is looked up again.
        click(travel);
        QTest::qWait(3000); // the thumbnails come one at a time
        save(window, u"albums-wide"_s);
        setTheme(registry, AppThemeMode::Dark);
        save(window, u"albums-wide-dark"_s);
        PictureGrid *grid = albums->grid();
        // The cells are not widgets of their own. The click goes to the grid's viewport, at the
        // middle of the rectangle the grid reports for cell 3.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->cellRect(3).center());
        // Called for its wait alone: the viewer must be on top before the pictures are taken and
        // before Escape is pressed.
        topDialog<ImageViewerDialog>(window);
        QTest::qWait(1500);
        save(window, u"album-viewer-dark"_s);
        setTheme(registry, AppThemeMode::Light);
        save(window, u"album-viewer"_s);
        // Goes to whatever has the focus, which has to be inside the viewer for it to close.
        press(Qt::Key_Escape);
        QTest::qWait(300);

        // A picture this application sent is named for people by when it was sent, its file
        // name beneath. Laid out for a landscape panel, it is stored turned a quarter clockwise,
        // as the optimizer turns it.
        const QImage landscape = QImage::fromData(
            sim::makeSamplePicture({800, 480}, QColor(0x3B, 0x6E, 0x8F), u"sent"_s));
        QByteArray turned;
        QBuffer turnedBuffer(&turned);
        turnedBuffer.open(QIODevice::WriteOnly);
        // Turning the 800 x 480 picture by 90 degrees makes it 480 x 800. QTransform turns
        // clockwise for positive angles, because y grows downwards.
        landscape.transformed(QTransform().rotate(90)).save(&turnedBuffer, "JPEG", 90);
        // Put straight into the simulated frame's album, before "Family" is chosen below, so that
        // it can be there when the grid loads.
        fleet->livingRoom().rest().addPicture(u"Family"_s, u"1797524400000_CONTAIN000000_L.jpg"_s,
                                              turned);
        QLabel *family = waitFor<QLabel>([&]() -> QLabel * {
            for (QLabel *tab : albums->tabs())
                if (tab->text() == u"Family"_s)
                    return tab;
            return nullptr;
        });
        click(family);
        QTest::qWait(2500);
        PictureGrid *familyGrid = albums->grid();
        // The place of the picture depends on the album's order, so it is looked up by file name.
        // The model's row number is then used as the cell number for the click.
        int sentRow = 0;
        for (int row = 0; row < familyGrid->gridModel()->rowCount(); ++row)
            if (familyGrid->gridModel()->index(row).data(PictureGridModel::NameRole).toString() ==
                u"1797524400000_CONTAIN000000_L.jpg"_s)
                sentRow = row;
        QTest::mouseClick(familyGrid->viewport(), Qt::LeftButton, {},
                          familyGrid->cellRect(sentRow).center());
        topDialog<ImageViewerDialog>(window);
        QTest::qWait(1500);
        save(window, u"album-viewer-caption"_s);
        press(Qt::Key_Escape);
        QTest::qWait(300);

        // The dialog is filled in and then cancelled, so no album is created and the tabs stay the
        // same for the pictures that follow.
        click(albums->createButton());
        auto *create = topDialog<CreateAlbumDialog>(window);
        QTest::keyClicks(create->nameField(), u"Holidays 2025"_s);
        save(window, u"album-create"_s);
        clickButton(create, u"cancel"_s);
        click(albums->playButton());
        auto *play = topDialog<PlayAlbumDialog>(window);
        // Sets the value directly instead of dragging. The dialog is cancelled afterwards, so the
        // frame does not start to play.
        play->slider()->setValue(120);
        save(window, u"album-play"_s);
        setTheme(registry, AppThemeMode::Dark);
        save(window, u"album-play-dark"_s);
        clickButton(play, u"cancel"_s);
        // The tabs were made anew when "Travel" was chosen.
        travel = waitFor<QLabel>([&]() -> QLabel * {
            for (QLabel *tab : albums->tabs())
                if (tab->text() == u"Travel"_s)
                    return tab;
            return nullptr;
        });
        // A simulated right click does not bring a context menu event with it, because that
        // normally comes from the platform. The event is built by hand, with the same point in the
        // tab's own and in screen coordinates.
        QContextMenuEvent secondary(QContextMenuEvent::Mouse, QPoint(4, 4),
                                    travel->mapToGlobal(QPoint(4, 4)));
        QCoreApplication::sendEvent(travel, &secondary);
        auto *menu = waitFor<QMenu>([&] { return window.findChild<QMenu *>(u"albumMenu"_s); });
        QTest::qWait(200);
        // Return triggers the current entry of the menu, and the next line expects the delete
        // question to come from it.
        QTest::keyClick(menu, Qt::Key_Return);
        auto *remove = topDialog<DeleteConfirmDialog>(window);
        save(window, u"album-delete-dark"_s);
        setTheme(registry, AppThemeMode::Light);
        save(window, u"album-delete"_s);
        // Cancelled, so the "Travel" album stays on the frame.
        clickButton(remove, u"cancel"_s);

        window.resize(720, 900);
        QTest::qWait(500);
        // Scrolls until the section starts 20 pixels below the top edge: a section at y = 900 of
        // the column gives a scroll value of 880. The position is right only after the narrow
        // layout has settled, hence the wait before it. The scroll bar keeps the value within its
        // range.
        if (auto *column = window.findChild<QScrollArea *>(u"narrowColumn"_s))
            column->verticalScrollBar()->setValue(
                albums->mapTo(column->widget(), QPoint(0, 0)).y() - 20);
        QTest::qWait(2500);
        save(window, u"albums-narrow"_s);
        setTheme(registry, AppThemeMode::Dark);
        save(window, u"albums-narrow-dark"_s);
        window.resize(1200, 820);
        setTheme(registry, AppThemeMode::Light);
    }

    // Playlists: the section, the editor with its display times, and the playlists screen.
    {
        setTheme(registry, AppThemeMode::Light);
        auto *device = qobject_cast<DevicePage *>(navigator.currentPage());
        PlaylistSection *playlists = device->playlistsSlot();
        QWidget *evening = waitFor<QWidget>([&]() -> QWidget * {
            for (QWidget *row : playlists->rows())
                if (static_cast<QAbstractButton *>(row)->text() == u"Evening"_s)
                    return row;
            return nullptr;
        });
        click(evening);
        auto *editor = waitFor<PlaylistEditPage>(
            [&] { return qobject_cast<PlaylistEditPage *>(navigator.currentPage()); });
        // The save button becoming enabled is taken as the sign that the editor is ready. The
        // editor is returned just to have something that is not null.
        waitFor<QWidget>(
            [&]() -> QWidget * { return editor->saveButton()->isEnabled() ? editor : nullptr; });
        for (QAbstractButton *chip : editor->chips())
            if (chip->text() == u"1 hour"_s)
                click(chip);
        QTest::qWait(3000); // the thumbnails come one at a time
        save(window, u"playlist-editor"_s);
        setTheme(registry, AppThemeMode::Dark);
        save(window, u"playlist-editor-dark"_s);
        // Opened by a direct call, without a click on a control. The dialog is cancelled after its
        // two pictures.
        editor->openCustomDialog();
        auto *custom = topDialog<CustomDurationDialog>(window);
        save(window, u"playlist-custom-duration-dark"_s);
        setTheme(registry, AppThemeMode::Light);
        save(window, u"playlist-custom-duration"_s);
        clickButton(custom, u"cancel"_s);
        QTest::qWait(200);
        navigator.maybePop();
        QTest::qWait(500);

        // Started without waiting for a result. The loops below watch for the page to arrive and
        // then for its first card.
        startDetached(navigator.pushNamed(routes::playlists), routes::playlists);
        auto *screen = waitFor<PlaylistsPage>(
            [&] { return qobject_cast<PlaylistsPage *>(navigator.currentPage()); });
        waitFor<QWidget>([&]() -> QWidget * {
            return screen->cards().isEmpty() ? nullptr : screen->cards().first();
        });
        QTest::qWait(300);
        save(window, u"playlists-screen"_s);
        setTheme(registry, AppThemeMode::Dark);
        save(window, u"playlists-screen-dark"_s);
        setTheme(registry, AppThemeMode::Light);
        navigator.maybePop();
        QTest::qWait(500);

        window.resize(720, 900);
        QTest::qWait(500);
        if (auto *column = window.findChild<QScrollArea *>(u"narrowColumn"_s))
            column->verticalScrollBar()->setValue(
                playlists->mapTo(column->widget(), QPoint(0, 0)).y() - 20);
        QTest::qWait(500);
        save(window, u"playlists-narrow"_s);
        setTheme(registry, AppThemeMode::Dark);
        save(window, u"playlists-narrow-dark"_s);
        window.resize(1200, 820);
        setTheme(registry, AppThemeMode::Light);
        QTest::qWait(500);
    }

    // A picture sent from the send-image screen, shaped in the image editor.
    setTheme(registry, AppThemeMode::Light);
    click(qobject_cast<DevicePage *>(navigator.currentPage())->actionsPanel()->sendImageButton());
    auto *send = waitFor<SendImagePage>(
        [&] { return qobject_cast<SendImagePage *>(navigator.currentPage()); });
    save(window, u"send-image-empty"_s);
    // Lives until the end of main(), because the "Open With" step near the end puts its picture
    // here too. The directory is deleted with this object.
    QTemporaryDir pictures;
    const QString photo = pictures.filePath(u"lake-evening.jpg"_s);
    if (!scenicPicture().save(photo, "JPEG", 92))
        qFatal("cannot write the picture to send");
    click(send->uploadBox());
    auto *photoPicker = waitFor<QFileDialog>(
        [&] { return window.findChild<QFileDialog *>(u"sendImageFileDialog"_s); });
    // "fileNameEdit" is the name field of Qt's own file dialog, so this needs that dialog and not
    // the platform's native one. With the full path in the field, Return accepts the file without
    // any browsing.
    photoPicker->findChild<QLineEdit *>(u"fileNameEdit"_s)->setText(photo);
    QTest::keyClick(photoPicker->findChild<QLineEdit *>(u"fileNameEdit"_s), Qt::Key_Return);
    auto *editor = waitFor<ImageEditPage>(
        [&] { return qobject_cast<ImageEditPage *>(navigator.currentPage()); });
    // Contrast is picked first, as the single slider then acts on the adjustment that is selected.
    click(editor->findChild<QWidget *>(u"adjust_contrast"_s));
    editor->findChild<QSlider *>(u"adjustSlider"_s)->setValue(20);
    save(window, u"editor-adjust"_s);
    click(editor->findChild<QPushButton *>(u"editTab_filter"_s));
    click(editor->findChild<QWidget *>(u"filter_vintage"_s));
    save(window, u"editor-filter"_s);
    setTheme(registry, AppThemeMode::Dark);
    save(window, u"editor-filter-dark"_s);
    click(editor->findChild<QPushButton *>(u"editTab_transform"_s));
    save(window, u"editor-transform-dark"_s);
    setTheme(registry, AppThemeMode::Light);
    save(window, u"editor-transform"_s);
    // Back to the first tab, so that the small pictures show the adjustments and not the transform
    // tools.
    click(editor->findChild<QPushButton *>(u"editTab_adjust"_s));
    saveSmall(window, u"editor"_s, window.size());
    click(editor->findChild<QPushButton *>(u"editDone"_s));
    // Two things have to be true: the same send page as before is current again, and its session
    // holds the edited picture. Waiting for the page alone could photograph it without the
    // picture.
    waitFor<SendImagePage>([&]() -> SendImagePage * {
        return navigator.currentPage() == send && send->session().editedBytes() ? send : nullptr;
    });
    save(window, u"send-image"_s);
    setTheme(registry, AppThemeMode::Dark);
    save(window, u"send-image-dark"_s);
    window.resize(720, 900);
    save(window, u"send-image-narrow-dark"_s);
    window.resize(1200, 820);
    setTheme(registry, AppThemeMode::Light);
    // Has to come before the click that opens the upload's connection.
    slowLink();
    click(send->sendButton());
    waitFor<SendImagePage>(
        [&]() -> SendImagePage * {
            // There may be no progress yet, so it is checked before its ratio is read. The picture
            // is taken once more than 30 percent is through, and the limit is about a minute
            // because the link is slow.
            const auto taken = send->session().uploadProgress();
            return taken && taken->ratio() > 0.3 ? send : nullptr;
        },
        600);
    save(window, u"send-image-uploading"_s);
    click(send->sendProgress()->cancelButton());
    // Cancelling takes a moment, so the link is made fast again only when the session no longer
    // sends. Otherwise the rest of the upload could rush through.
    waitFor<SendImagePage>(
        [&]() -> SendImagePage * { return send->session().isSending() ? nullptr : send; }, 300);
    fastLink();
    QTest::qWait(4500); // the message bar has gone
    click(send->appBar()->findChild<QWidget *>(u"appBarBack"_s));
    waitFor<DevicePage>([&] { return qobject_cast<DevicePage *>(navigator.currentPage()); });

    // The batch upload dialog over the device screen: four evening pictures for one album.
    {
        // Belongs to this block and is deleted at its end. The dialog that reads these files is
        // closed before that.
        QTemporaryDir batch;
        QStringList batchFiles;
        const QImage evening = scenicPicture();
        // All four lie inside the 1600 x 1200 picture, for example 700 + 700 = 1400 across and 300
        // + 900 = 1200 down for the second. They mix landscape and portrait shapes.
        const QList<QRect> crops{QRect(0, 0, 1600, 1200), QRect(700, 300, 700, 900),
                                 QRect(200, 500, 1200, 600), QRect(900, 100, 600, 800)};
        for (qsizetype i = 0; i < crops.size(); ++i) {
            const QString path = batch.filePath(u"evening-%1.jpg"_s.arg(i + 1));
            // The second and fourth pictures are mirrored (i = 1 and 3), so that the crops of one
            // scene look less alike. The file names count from 1.
            if (!evening.copy(crops.at(i)).mirrored(i % 2 == 1, false).save(path, "JPEG", 90))
                qFatal("cannot write a picture for the batch");
            batchFiles.append(path);
        }
        auto *device = qobject_cast<DevicePage *>(navigator.currentPage());
        // Not awaited, so the tour can go on and work the dialog while it is open.
        startDetached(showImageUploadDialog(root.context(), device, u"Evenings"_s, batchFiles),
                      u"upload dialog"_s);
        // Finding the dialog is not enough here: its session must also have taken in all four
        // files.
        auto *upload = waitFor<ImageUploadDialog>([&]() -> ImageUploadDialog * {
            auto *open = qobject_cast<ImageUploadDialog *>(OverlayDialog::topDialog(&window));
            return open && open->session().count() == batchFiles.size() ? open : nullptr;
        });
        QTest::qWait(800); // the thumbnails are drawn
        save(window, u"upload-dialog"_s);
        saveSmall(window, u"upload-dialog"_s, window.size());
        click(upload->settingButton(u"contain"_s));
        setTheme(registry, AppThemeMode::Dark);
        QTest::qWait(400);
        save(window, u"upload-dialog-dark"_s);
        setTheme(registry, AppThemeMode::Light);
        slowLink();
        click(upload->uploadButton());
        // Waits for the uploading phase as well as the ratio, so that progress made in another
        // phase does not count. The limit is about 90 seconds on the slow link.
        waitFor<ImageUploadDialog>(
            [&]() -> ImageUploadDialog * {
                const auto &p = upload->session().progress();
                return p && p->phase == ImageUploadSession::Progress::Phase::Uploading &&
                               p->ratio > 0.35
                           ? upload
                           : nullptr;
            },
            900);
        save(window, u"upload-dialog-uploading"_s);
        click(upload->uploadProgress()->cancelButton());
        waitFor<ImageUploadDialog>([&]() -> ImageUploadDialog * {
            return upload->session().isUploading() ? nullptr : upload;
        });
        fastLink();
        // A file that is no picture joins the batch: flagged at once with the reason.
        const QString notPicture = batch.filePath(u"notanimage.jpg"_s);
        {
            // The inner block closes the file at its end, so its content is written out before the
            // dialog reads it.
            QFile notes(notPicture);
            if (!notes.open(QIODevice::WriteOnly) || notes.write("shopping list") < 0)
                qFatal("cannot write the file that is no picture");
        }
        // Hands the file over through the drop handler directly, without simulating a drag.
        upload->handleDroppedFiles({notPicture});
        waitFor<ImageUploadDialog>([&]() -> ImageUploadDialog * {
            // The batch must have grown from four entries to five, and the new last one must have
            // been checked. Before that its flag and reason would not be in the picture.
            const auto &entries = upload->session().entries();
            return entries.size() == batchFiles.size() + 1 && entries.last().checked ? upload
                                                                                     : nullptr;
        });
        // The new entry is the last one, so it may lie below the part of the grid on show.
        upload->grid()->scrollToBottom();
        QTest::qWait(400);
        save(window, u"upload-dialog-unreadable"_s);
        // Closing a batch with pictures in it asks first.
        click(upload->closeButton());
        auto *question = waitFor<DiscardChangesDialog>([&] {
            return qobject_cast<DiscardChangesDialog *>(OverlayDialog::topDialog(&window));
        });
        QTest::qWait(300);
        save(window, u"upload-discard"_s);
        saveSmall(window, u"upload-discard"_s, window.size());
        // Discarding closes the upload dialog too, which has to happen before the block ends and
        // takes the pictures with it.
        click(question->button(DiscardChangesDialog::Outcome::Discard));
        QTest::qWait(200);
    }

    // The desktop update notice and its dialog.
    setTheme(registry, AppThemeMode::Light);
    // The notice has to be on show by now. It rests on the update published to the local service
    // before the application started.
    click(window.findChild<QPushButton *>(u"updatePill"_s));
    auto *update = topDialog<OverlayDialog>(window);
    save(window, u"update-dialog"_s);
    clickButton(update, u"later"_s);

    // The firmware dialog, with a file chosen.
    QTemporaryDir files;
    const QString firmware = files.filePath(u"panora-1.3.0.bin"_s);
    {
        // The block closes the file, so all 1024 bytes are on disk before the dialog opens it.
        QFile file(firmware);
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write the firmware file");
        file.write(QByteArray(1024, '\x17'));
    }
    click(action(navigator, ActionsPanel::Action::Update));
    auto *firmwareDialog = topDialog<FirmwareUpdateDialog>(window);
    save(window, u"firmware-update"_s);
    click(firmwareDialog->selectFileButton());
    auto *picker = waitFor<QFileDialog>(
        [&] { return window.findChild<QFileDialog *>(u"firmwareFileDialog"_s); });
    picker->findChild<QLineEdit *>(u"fileNameEdit"_s)->setText(firmware);
    QTest::keyClick(picker->findChild<QLineEdit *>(u"fileNameEdit"_s), Qt::Key_Return);
    setTheme(registry, AppThemeMode::Dark);
    save(window, u"firmware-update-dark"_s);
    setTheme(registry, AppThemeMode::Light);
    // Cancelled with the file chosen, so no firmware is sent to the frame.
    clickButton(firmwareDialog, u"cancel"_s);

    // Quiet hours, from the narrow form of the panel.
    window.resize(720, 900);
    QTest::qWait(300);
    click(action(navigator, ActionsPanel::Action::Silence));
    auto *silence = topDialog<SilenceModeDialog>(window);
    // A click toggles the switch, so it is clicked only when it is off. Clicking it regardless
    // would turn quiet hours off if they were already on.
    if (!silence->enableSwitch()->isChecked())
        click(silence->enableSwitch());
    save(window, u"silence-mode"_s);
    click(silence->fromField());
    auto *time = topDialog<TimePickerDialog>(window);
    save(window, u"silence-mode-time-picker"_s);
    clickButton(time, u"cancel"_s);
    setTheme(registry, AppThemeMode::Dark);
    save(window, u"silence-mode-dark"_s);
    setTheme(registry, AppThemeMode::Light);
    // Looks the dialog up again instead of using `silence`, because that waits until the time
    // picker above it has gone.
    clickButton(topDialog<SilenceModeDialog>(window), u"cancel"_s);

    // The settings screen, its erase question counting down, and the frame's own logs.
    window.resize(1200, 820);
    QTest::qWait(300);
    click(action(navigator, ActionsPanel::Action::Settings));
    auto *settings = waitFor<SettingsPage>(
        [&] { return qobject_cast<SettingsPage *>(navigator.currentPage()); });
    QTest::qWait(800);
    save(window, u"settings-wide"_s);
    setTheme(registry, AppThemeMode::Dark);
    save(window, u"settings-wide-dark"_s);
    window.resize(720, 900);
    save(window, u"settings-narrow-dark"_s);
    setTheme(registry, AppThemeMode::Light);
    save(window, u"settings-narrow"_s);
    window.resize(1200, 820);
    QTest::qWait(300);
    click(settings->infoSection()->eraseLink());
    auto *erase = topDialog<EraseConfirmDialog>(window);
    save(window, u"settings-erase"_s);
    setTheme(registry, AppThemeMode::Dark);
    save(window, u"settings-erase-dark"_s);
    setTheme(registry, AppThemeMode::Light);
    // Cancelled, so the frame keeps its data for the steps that follow.
    clickButton(erase, u"cancel"_s);
    QTest::qWait(200);
    // The menu with "Appearance", "About" and "Report a problem", then the About box.
    // The button runs its menu in a loop of its own: the picture is taken from there. A popup
    // is a window of its own.
    QTimer::singleShot(300, settings, [] {
        // Runs while the click() below is still waiting in the menu's own loop, so the timer has
        // to be set before that click. `settings` is its context object: if the page went away
        // first, the callback would not run.
        if (QWidget *menu = QApplication::activePopupWidget()) {
            save(*menu, u"settings-menu"_s);
            // Closes the menu, which lets the click() below return. Without it the tour would stay
            // there.
            QTest::keyClick(menu, Qt::Key_Escape);
        }
    });
    click(settings->menuButton());
    QTest::qWait(200);
    // Built here with fixed version texts, so the picture does not change with the version of the
    // build.
    auto *about = new AboutDialog(settings, u"1.0.0"_s, u"1"_s);
    about->show();
    QTest::qWait(400);
    save(window, u"about"_s);
    setTheme(registry, AppThemeMode::Dark);
    save(window, u"about-dark"_s);
    setTheme(registry, AppThemeMode::Light);
    about->closeWith(AboutDialog::Outcome::Close);
    QTest::qWait(200);
    // action() needs the device screen as the current page, so the settings screen is left first.
    navigator.pop();
    QTest::qWait(300);
    click(action(navigator, ActionsPanel::Action::Logs));
    auto *logs = waitFor<DeviceLogsPage>(
        [&] { return qobject_cast<DeviceLogsPage *>(navigator.currentPage()); });
    // The page is there before its list of files, so this waits for the first row, which is
    // clicked further down.
    waitFor<RowButton>([&]() -> RowButton * {
        const QList<RowButton *> &rows = logs->filesSection()->rows();
        return rows.isEmpty() ? nullptr : rows.constFirst();
    });
    save(window, u"device-logs"_s);
    setTheme(registry, AppThemeMode::Dark);
    save(window, u"device-logs-dark"_s);
    click(logs->filesSection()->rows().constFirst());
    auto *detail = waitFor<LogDetailPage>(
        [&] { return qobject_cast<LogDetailPage *>(navigator.currentPage()); });
    // The log's text arrives after the page has opened. The picture waits until the session holds
    // it.
    waitFor<QWidget>(
        [&]() -> QWidget * { return detail->session().content() ? detail->textView() : nullptr; });
    save(window, u"log-detail-dark"_s);
    setTheme(registry, AppThemeMode::Light);
    save(window, u"log-detail"_s);
    // Two steps back, from the log to the list of logs and then to the device screen, where
    // action() is used next.
    navigator.pop();
    QTest::qWait(200);
    navigator.pop();
    QTest::qWait(300);

    // WiFi set-up of the frame that has none.
    window.resize(1200, 820);
    // Leaves this frame. connectTo() below then waits for the discovery screen before it looks for
    // the other one.
    click(action(navigator, ActionsPanel::Action::Unlink));
    QTest::qWait(1500);
    connectTo(navigator, u"Panora Studio"_s);
    // No click is needed: connecting to a frame without WiFi brings up the network list by itself.
    auto *list = topDialog<WifiNetworkListDialog>(window);
    QTest::qWait(6000); // the bringing-up's greetings are over
    save(window, u"wifi-network-list"_s);
    setTheme(registry, AppThemeMode::Dark);
    save(window, u"wifi-network-list-dark"_s);
    setTheme(registry, AppThemeMode::Light);
    click(waitFor<QWidget>([&]() -> QWidget * {
        // The search by name also returns rows that are hidden, so each one has to be visible as
        // well as carry the right network name.
        for (QWidget *row : list->findChildren<QWidget *>(u"wifiNetworkRow"_s))
            if (row->isVisible() && row->property("ssid") == u"Home Network"_s)
                return row;
        return nullptr;
    }));
    auto *password = topDialog<WifiPasswordDialog>(window);
    QTest::keyClicks(password->passwordField(), u"correct horse"_s);
    save(window, u"wifi-password"_s);
    // Cancelled, so the typed password is not used and the frame stays without WiFi for the manual
    // entry below.
    clickButton(password, u"cancel"_s);
    click(action(navigator, ActionsPanel::Action::Wifi));
    // The list is opened a second time from the actions panel, so the pointer is taken anew and
    // the earlier one is not used again.
    list = topDialog<WifiNetworkListDialog>(window);
    QTest::qWait(300);
    click(list->findChild<QWidget *>(u"wifiManualRow"_s));
    auto *manual = topDialog<WifiPasswordDialog>(window);
    QTest::keyClicks(manual->ssidField(), u"Garden Shed"_s);
    save(window, u"wifi-manual"_s);
    clickButton(manual, u"cancel"_s);
    QTest::qWait(200);

    // Pictures handed over by "Open With" wait on the discovery screen, then open Send Image.
    startDetached(navigator.pushNamedAndRemoveAll(routes::scan), routes::scan);
    const QString openedWith = pictures.filePath(u"harbour-morning.jpg"_s);
    // Mirrored left to right, so this picture can be told apart from the one sent earlier.
    if (!scenicPicture().mirrored(true, false).save(openedWith, "JPEG", 92))
        qFatal("cannot write the picture handed over");
    // Handed over while no frame is connected, so the picture has to wait until connectTo() picks
    // one.
    root.takeFiles({openedWith});
    waitFor<EinkDiscoveryPage>(
        [&] { return qobject_cast<EinkDiscoveryPage *>(navigator.currentPage()); });
    QTest::qWait(1500);
    save(window, u"discovery-waiting-pictures"_s);
    connectTo(navigator, u"Panora Living Room"_s);
    // The editor opens by itself once the frame is connected, with no click on the send action.
    auto *handed = waitFor<ImageEditPage>(
        [&] { return qobject_cast<ImageEditPage *>(navigator.currentPage()); });
    click(handed->findChild<QPushButton *>(u"editDone"_s));
    // The application made this send page itself, so there is no earlier pointer to compare with.
    // The page is recognised by its type and by the edited picture in its session.
    waitFor<SendImagePage>([&]() -> SendImagePage * {
        auto *page = qobject_cast<SendImagePage *>(navigator.currentPage());
        return page && page->session().editedBytes() ? page : nullptr;
    });
    save(window, u"send-image-open-with"_s);

    // Leaves nothing of this run in the tour's own settings store.
    QSettings().clear();
    return 0;
}
