// What a screen reader finds on every screen and dialog: each control it can act on has a role
// and a name in words, no name or description holds an icon-font glyph, sliders, switches and
// progress bars say their value, and every enabled control on show takes the keyboard focus.

#include "kit/confirm_dialog.h"
#include "kit/option_picker_dialog.h"
#include "kit/row_button.h"
#include "kit/time_picker_dialog.h"
#include "kit/toggle_switch.h"
#include "kit/upload_box.h"
#include "pictures/picture_grid.h"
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
#include "screens/send/album_selector.h"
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

#include "app/navigator.h"
#include "app/routes.h"
#include "device_screen.h"
#include "screens/playlists/playlist_dialogs.h"
#include "screens/playlists/playlist_edit_page.h"
#include "screens/playlists/playlist_section.h"
#include "screens/playlists/playlists_page.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QButtonGroup>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace Qt::StringLiterals;
using namespace quillora;

namespace {

/// Roles a user acts on: each needs a name of its own. (Scroll bars are announced by their role
/// and value, as on every platform.)
/// The roles of controls a user presses, types into or moves.
bool isControlRole(QAccessible::Role role)
{
    // Both isInteractive and isKeyboardReachable rest on this list, so a role added here makes its
    // widgets need a name and also a place on the Tab chain. Items inside menus, lists and tables
    // are left out because they are reached through their container; isInteractive adds them for
    // the name check alone.
    switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::PageTab:
    case QAccessible::Link:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
        return true;
    default:
        return false;
    }
}

// Decides which nodes must have a name. It takes the control roles first, then the item and dialog
// roles, and leaves the rest to their focusable state.
bool isInteractive(QAccessibleInterface *node)
{
    if (isControlRole(node->role()))
        return true;
    switch (node->role()) {
    case QAccessible::Dial:
    case QAccessible::MenuItem:
    case QAccessible::ListItem:
    case QAccessible::TreeItem:
    case QAccessible::Cell:
    case QAccessible::Dialog:
        return true;
    // Named as a case of its own so that a focusable scroll bar does not fall through to the
    // default and get reported for having no name.
    case QAccessible::ScrollBar:
        return false;
    default:
        // A role not listed above still needs a name once it can take the focus, so a custom
        // widget that is focusable with a plain role is audited too.
        return node->state().focusable;
    }
}

// True when at least one UTF-16 unit lies in U+E000 to U+F8FF, the private use area of the basic
// plane, so one glyph inside a longer name is enough. Both ends of the range count, surrogates
// (U+D800 to U+DFFF) fall below it, and an empty text gives false.
bool hasPrivateUse(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(),
                       [](QChar c) { return c.unicode() >= 0xE000 && c.unicode() <= 0xF8FF; });
}

// One line for the failure message. The role is printed in hexadecimal, as Qt's header writes the
// enum: QAccessible::Button, 0x2B, comes out as "2b".
QString describe(QAccessibleInterface *node)
{
    // Null for nodes that have no QObject behind them, such as the cells of an item view; they
    // print "-" for the class and an empty object name.
    const QObject *object = node->object();
    // The four texts go in with one arg() call, which replaces the markers in a single pass, so a
    // name that itself contains "%3" is printed as it is.
    return u"%1 \"%2\" (%3 %4)"_s.arg(
        QString::number(int(node->role()), 16), node->text(QAccessible::Name),
        object ? QString::fromLatin1(object->metaObject()->className()) : u"-"_s,
        object ? object->objectName() : QString());
}

/// Roles whose value a screen reader reads out after the name.
bool hasValue(QAccessibleInterface *node)
{
    switch (node->role()) {
    case QAccessible::Slider:
    case QAccessible::Dial:
    case QAccessible::SpinBox:
    case QAccessible::ProgressBar:
        return true;
    // The class is matched by its meta-object name, namespace included. Renaming ToggleSwitch or
    // moving it to another namespace would drop switches from the value check with no compile
    // error.
    case QAccessible::CheckBox:
        // A switch says "On" or "Off"; a check box says it with its checked state.
        return node->object() && node->object()->inherits("quillora::ToggleSwitch");
    default:
        return false;
    }
}

// Accepts a value text, a description or a valid number from the value interface. The number does
// not count for a check box, so a ToggleSwitch, the only check box that hasValue lets in, must put
// its state into words.
bool announcesValue(QAccessibleInterface *node)
{
    if (!node->text(QAccessible::Value).isEmpty() ||
        !node->text(QAccessible::Description).isEmpty())
        return true;
    QAccessibleValueInterface *value = node->valueInterface();
    return value && value->currentValue().isValid() && node->role() != QAccessible::CheckBox;
}

/// A control a user acts on that is a widget of its own (cells of a view are reached through
/// their view): it must be on the Tab chain when it is enabled and on show.
bool isKeyboardReachable(QAccessibleInterface *node)
{
    // The cast gives null for a node without an object or with one that is not a widget; such a
    // node passes, as do disabled and hidden widgets.
    auto *widget = qobject_cast<QWidget *>(node->object());
    if (!widget || node->state().disabled || !widget->isVisible())
        return true;
    if (!isControlRole(node->role()))
        return true;
    // A radio group is one stop on the Tab chain, its checked member; the arrow keys reach the
    // others.
    if (auto *button = qobject_cast<QAbstractButton *>(widget);
        button && button->isCheckable() && !button->isChecked() &&
        (button->autoExclusive() || (button->group() && button->group()->exclusive())))
        return true;
    // A read-only text (a label a user may select) is no control.
    if (node->role() == QAccessible::EditableText && node->state().readOnly &&
        !(widget->focusPolicy() & Qt::TabFocus))
        return true;
    // TabFocus is a single bit that StrongFocus and WheelFocus contain as well, hence the mask:
    // StrongFocus is 11 and 11 & 1 is 1, which passes, while ClickFocus is 2 and 2 & 1 is 0, which
    // fails.
    return (widget->focusPolicy() & Qt::TabFocus) != 0;
}

// Walks the accessible tree depth first and appends to `problems`; one node can add several lines,
// as the checks are independent. A null, invalid or invisible node ends its branch, so children of
// a hidden parent are not looked at. The depth limit ends the recursion should a tree lead back
// into itself; the root is depth 0, and nodes down to depth 64 are checked.
void audit(QAccessibleInterface *node, QStringList &problems, int depth = 0)
{
    if (!node || !node->isValid() || depth > 64 || node->state().invisible)
        return;
    const QString name = node->text(QAccessible::Name);
    // Trimmed first, so a name made of blanks counts as no name.
    if (isInteractive(node) && name.trimmed().isEmpty())
        problems.append(u"no name: "_s + describe(node));
    if (hasValue(node) && !announcesValue(node))
        problems.append(u"no value: "_s + describe(node));
    // The cast inside the message needs no null check: isKeyboardReachable gives false only for a
    // node whose object is a widget.
    if (!isKeyboardReachable(node))
        problems.append(u"not on the Tab chain (focus policy %1): "_s.arg(
                            int(qobject_cast<QWidget *>(node->object())->focusPolicy())) +
                        describe(node));
    if (hasPrivateUse(name) || hasPrivateUse(node->text(QAccessible::Description)))
        problems.append(u"a glyph in its name: "_s + describe(node));
    // child() may return null for an index; the first test of audit() takes care of that.
    for (int i = 0; i < node->childCount(); ++i)
        audit(node->child(i), problems, depth + 1);
}

/// What is wrong on the window as a screen reader sees it now; empty when nothing is.
QStringList problemsOf(QWidget &window)
{
    // The list is collected whole instead of stopping at the first problem, so one failed run
    // names everything wrong on that screen.
    QStringList problems;
    audit(QAccessible::queryAccessibleInterface(&window), problems);
    return problems;
}

/// The popup menu on show now, or null.
QMenu *shownMenu()
{
    // The cast gives null both when no popup is open and when the open popup is something other
    // than a menu, so callers can poll this until the menu is there or gone.
    return qobject_cast<QMenu *>(QApplication::activePopupWidget());
}

// A macro and not a function because QVERIFY2 returns from the function it stands in: this way a
// failure ends the test itself. `what` must be a string literal, since it is joined to the u""
// literals at compile time. The wait runs the event loop for 50 ms so that pending layout and show
// events are handled first. `window` is evaluated after that wait, so an argument like
// *shownMenu() needs the menu to be still open then.
#define VERIFY_ACCESSIBLE(window, what)                                                            \
    do {                                                                                           \
        QTest::qWait(50);                                                                          \
        const QStringList problems = problemsOf(window);                                           \
        QVERIFY2(problems.isEmpty(), qPrintable(u"" what ":\n"_s + problems.join(u'\n')));         \
    } while (false)

/// The demo's frames, in a window of the given size and look.
struct DemoWindow
{
    // The look is requested before rig.start(), so the theme change is already under way when the
    // application starts. The fleet is built on the rig's `air`, which therefore has to exist
    // first.
    DemoWindow(QSize window, AppThemeMode look)
        : rig(window)
        , fleet(*rig.air)
    {
        startDetached(rig.registry.get<ThemeProvider>().setThemeMode(look), u"look"_s);
        rig.start();
    }

    // The order of these two members matters: the fleet is built from *rig.air, so it must be
    // declared after the rig, which also makes it go first on destruction.
    test::AppRig rig;
    sim::DemoFleet fleet;
};

// Waits up to 5 seconds for a dialog of type D to be the top one for `anchor`, and returns null
// when none came. Callers check the result with QVERIFY before using it, so a dialog that does not
// open fails the test at that line.
template <typename D> D *waitForDialog(QWidget *anchor)
{
    return QTest::qWaitFor([&] { return test::topDialog<D>(anchor) != nullptr; }, 5000)
               ? test::topDialog<D>(anchor)
               : nullptr;
}

} // namespace

// Qt Test pairs each test with the slot of the same name plus "_data" and runs it once per row.
// Six tests share the two rows of discoveryAndDeviceScreens_data() and dialogs() has none, which
// makes 6 x 2 + 1 = 13 runs. Each run builds its own rig and fleet, so none depends on the screens
// another left open.
class TestAccessibility : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void discoveryAndDeviceScreens_data();
    void discoveryAndDeviceScreens();
    void dialogs();
    void albumSection_data();
    void albumSection();
    void sendImageScreen_data();
    void sendImageScreen();
    void uploadDialog_data();
    void uploadDialog();
    void settingsAndLogScreens_data();
    void settingsAndLogScreens();
    void playlists_data();
    void playlists();
};

// Qt Test calls this once, before the first test, whereas init() comes before every run.
void TestAccessibility::initTestCase()
{
    test::initDeviceScreenTests(u"tst_accessibility"_s);
}

// Called before each test and each data row. dialogs() writes log_prompt_dismissed through
// QSettings and other tests set a theme mode, so stored settings have to start afresh for each
// run.
void TestAccessibility::init()
{
    test::resetSettings();
}

// The rows used by every test but dialogs(). Between them they cover both layouts and both looks.
// Widths matter to the tests: albumSection() opens a picture's menu only above 1000, so a new row
// must fall on the intended side of that.
void TestAccessibility::discoveryAndDeviceScreens_data()
{
    QTest::addColumn<QSize>("window");
    QTest::addColumn<AppThemeMode>("look");
    QTest::newRow("wide, light") << QSize(1100, 780) << AppThemeMode::Light;
    QTest::newRow("narrow, dark") << QSize(700, 900) << AppThemeMode::Dark;
}

// Goes from the list of frames to a connected frame, auditing each state, then checks a few nodes
// for their exact role and name, which the general audit cannot judge.
void TestAccessibility::discoveryAndDeviceScreens()
{
    QFETCH(QSize, window);
    QFETCH(AppThemeMode, look);
    DemoWindow demo(window, look);
    test::AppRig &rig = demo.rig;
    auto *discovery = rig.page<EinkDiscoveryPage>();
    // Frames are found over time, so this polls until the demo's three are listed; an earlier
    // audit would see a partly filled screen.
    QTRY_COMPARE(discovery->visibleRows().size(), 3);
    VERIFY_ACCESSIBLE(rig.app->window(), "the discovery screen with frames");
    // With a query typed, the field's clear button is on show: a button named in words.
    auto *search = rig.app->window().findChild<QLineEdit *>(u"searchField"_s);
    QVERIFY(search);
    search->setText(u"Panora"_s);
    VERIFY_ACCESSIBLE(rig.app->window(), "the discovery screen with a query");
    // The query is removed before the rows are read below, because the checks expect the first row
    // of the unfiltered list.
    search->clear();
    // A frame of the list is a button named after the frame, its signal as description.
    QAccessibleInterface *row =
        QAccessible::queryAccessibleInterface(discovery->visibleRows().at(0));
    QCOMPARE(row->role(), QAccessible::Button);
    QCOMPARE(row->text(QAccessible::Name), u"Panora Living Room"_s);
    QVERIFY(row->text(QAccessible::Description).startsWith(u"Signal: "_s));
    QVERIFY(row->state().focusable);

    DevicePage *page = test::openDevice(rig, u"Panora Living Room"_s);
    QVERIFY(page);
    // Opening the page does not mean it is filled. The keep-alive and the version line arrive
    // later, and the audit should see the screen with both in place.
    QTRY_VERIFY(page->isKeepAliveRunning());
    QTRY_VERIFY(!page->versionLine().isEmpty());
    VERIFY_ACCESSIBLE(rig.app->window(), "the device screen");
    QAccessibleInterface *wake = QAccessible::queryAccessibleInterface(
        page->actionsPanel()->button(ActionsPanel::Action::Wake));
    QCOMPARE(wake->role(), QAccessible::Button);
    QCOMPARE(wake->text(QAccessible::Name), u"Wake"_s);
}

// Runs through the dialogs of two frames, one without WiFi and one with it. Each is left by
// cancel, "later" or a plain close, so the frame and the application stay as the following steps
// expect them. The steps build on each other: a dialog left open would be the top one and hide the
// next from waitForDialog.
void TestAccessibility::dialogs()
{
    test::AppRig rig(QSize(1100, 780));
    sim::DemoFleet fleet(*rig.air);
    // Published before the start so that the application can find it; the wait for hasAppUpdate()
    // and the click on the update pill further down both depend on it.
    sim::DemoFleet::publishUpdates(rig.updates, u"1.2.9"_s);
    rig.start();
    QWidget &window = rig.app->window();

    // The frame without WiFi: its list opens by itself, then both forms of the credentials.
    DevicePage *page = test::openDevice(rig, u"Panora Studio"_s);
    QVERIFY(page);
    auto *list = waitForDialog<WifiNetworkListDialog>(page);
    QVERIFY(list);
    // Besides giving the audit a filled list, this wait ensures that there is a row for first()
    // below to return.
    QTRY_VERIFY(!list->shownNetworks().isEmpty());
    VERIFY_ACCESSIBLE(window, "the WiFi list");
    QTest::mouseClick(list->findChildren<QWidget *>(u"wifiNetworkRow"_s).first(), Qt::LeftButton);
    auto *password = waitForDialog<WifiPasswordDialog>(page);
    QVERIFY(password);
    VERIFY_ACCESSIBLE(window, "the WiFi password");
    // Triggering the action changes how the password field and its button present themselves, so
    // the same dialog is audited a second time.
    password->visibilityAction()->trigger();
    VERIFY_ACCESSIBLE(window, "the WiFi password, shown");
    QVERIFY(test::clickDialogButton(password, u"cancel"_s));
    QTRY_VERIFY(page->isKeepAliveRunning());
    QTest::mouseClick(page->actionsPanel()->button(ActionsPanel::Action::Wifi), Qt::LeftButton);
    // The pointer is fetched again because the click opens the list anew; the one from the first
    // visit must not be used any more.
    list = waitForDialog<WifiNetworkListDialog>(page);
    QVERIFY(list);
    QTest::mouseClick(list->findChild<QWidget *>(u"wifiManualRow"_s), Qt::LeftButton);
    auto *manual = waitForDialog<WifiPasswordDialog>(page);
    // The manual form is the same class as the password dialog, so the type alone does not show
    // that the right one opened; isManual() does.
    QVERIFY(manual && manual->isManual());
    VERIFY_ACCESSIBLE(window, "the manual WiFi form");
    QVERIFY(test::clickDialogButton(manual, u"cancel"_s));
    // Unlinking leads back to the discovery page, from which the second frame is opened.
    test::clickInView(page->actionsPanel()->button(ActionsPanel::Action::Unlink));
    QTRY_VERIFY(rig.page<EinkDiscoveryPage>());

    // The frame on WiFi: quiet hours with the time picker, the firmware and update dialogs.
    QSettings().setValue(u"log_prompt_dismissed"_s, false);
    // This and the setting above must be in place before the frame is opened, since the logging
    // prompt is expected to come up on its own right after that.
    fleet.livingRoom().rest().setLogConfig(false, 3);
    page = test::openDevice(rig, u"Panora Living Room"_s);
    QVERIFY(page);
    auto *prompt = waitForDialog<LogPromptDialog>(page);
    QVERIFY(prompt);
    VERIFY_ACCESSIBLE(window, "the logging prompt");
    QVERIFY(test::clickDialogButton(prompt, u"cancel"_s));
    QTRY_VERIFY(page->actionsPanel()->button(ActionsPanel::Action::Silence)->isEnabled());

    test::clickInView(page->actionsPanel()->button(ActionsPanel::Action::Silence));
    auto *silence = waitForDialog<SilenceModeDialog>(page);
    QVERIFY(silence);
    // Clicked only when it is off, because a click toggles: on a switch that is already on it
    // would turn quiet hours off just before the time field is used.
    if (!silence->enableSwitch()->isChecked())
        QTest::mouseClick(silence->enableSwitch(), Qt::LeftButton);
    VERIFY_ACCESSIBLE(window, "quiet hours");
    QTest::mouseClick(silence->fromField(), Qt::LeftButton);
    auto *picker = waitForDialog<TimePickerDialog>(page);
    QVERIFY(picker);
    VERIFY_ACCESSIBLE(window, "the time picker");
    QVERIFY(test::clickDialogButton(picker, u"cancel"_s));
    // The picker was opened from the quiet hours dialog, which becomes the top one again once the
    // picker has closed, so it is waited for here before being cancelled.
    QVERIFY(test::clickDialogButton(waitForDialog<SilenceModeDialog>(page), u"cancel"_s));

    QTRY_VERIFY(page->hasAppUpdate());
    test::clickInView(page->actionsPanel()->button(ActionsPanel::Action::Update));
    auto *firmware = waitForDialog<FirmwareUpdateDialog>(page);
    QVERIFY(firmware);
    // Sets the path directly, without a file chooser. The test creates no file there; the dialog
    // only has to show a chosen file, and it is cancelled after the audit.
    firmware->setSelectedFile(u"/tmp/panora.bin"_s);
    VERIFY_ACCESSIBLE(window, "the firmware update");
    QVERIFY(test::clickDialogButton(firmware, u"cancel"_s));

    QTest::mouseClick(window.findChild<QPushButton *>(u"updatePill"_s), Qt::LeftButton);
    auto *update = waitForDialog<UpdateDialog>(page);
    QVERIFY(update);
    VERIFY_ACCESSIBLE(window, "the application update");
    QVERIFY(test::clickDialogButton(update, u"later"_s));

    // Built here directly instead of being reached through the settings menu; that menu is audited
    // in settingsAndLogScreens().
    auto *appearance = new AppearanceDialog(page, rig.registry.get<ThemeProvider>());
    appearance->show();
    VERIFY_ACCESSIBLE(window, "the appearance dialog");
    appearance->closeWith(AppearanceDialog::Outcome::Done);
}

// Qt Test finds data functions by name, so each test that uses the shared rows needs a forwarding
// slot like this one.
void TestAccessibility::albumSection_data()
{
    discoveryAndDeviceScreens_data();
}

// Audits the section first, then the viewer, the menu and the dialogs reached from it. Each is
// closed, and its closing waited for, before the next is opened.
void TestAccessibility::albumSection()
{
    QFETCH(QSize, window);
    QFETCH(AppThemeMode, look);
    test::AppRig rig(window);
    sim::DemoFleet fleet(*rig.air);
    startDetached(rig.registry.get<ThemeProvider>().setThemeMode(look), u"look"_s);
    rig.start();
    QWidget &shown = rig.app->window();
    DevicePage *page = test::openDevice(rig, u"Panora Living Room"_s);
    QVERIFY(page);
    GallerySection *section = page->albumsSlot();
    // Both conditions are polled together, since the tabs can be there while the pictures are
    // still loading.
    QTRY_VERIFY(section->tabs().size() == 3 && !page->albumsSession().isLoadingImages());
    PictureGrid *grid = section->grid();
    QTRY_VERIFY(grid->gridModel()->pictures().size() == 9);
    VERIFY_ACCESSIBLE(shown, "the album section");

    // The tabs are page tabs named by their album; the pictures are list items named by file.
    QAccessibleInterface *tab = QAccessible::queryAccessibleInterface(section->tabs().at(1));
    QCOMPARE(tab->role(), QAccessible::PageTab);
    QCOMPARE(tab->text(QAccessible::Name), u"Travel"_s);
    QVERIFY(tab->state().focusable);
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(grid);
    QCOMPARE(list->role(), QAccessible::List);
    QStringList names;
    // Only the list item children are collected, as the view may expose children of other roles.
    // The tile for adding pictures is expected among them under its own name, next to the real
    // files.
    for (int i = 0; i < list->childCount(); ++i) {
        QAccessibleInterface *cell = list->child(i);
        if (cell->role() == QAccessible::ListItem)
            names.append(cell->text(QAccessible::Name));
    }
    QVERIFY2(names.contains(u"Add Images"_s), qPrintable(names.join(u", "_s)));
    QVERIFY2(names.contains(grid->gridModel()->pictures().first().name),
             qPrintable(names.join(u", "_s)));
    for (QToolButton *button :
         {section->playButton(), section->createButton(), section->refreshButton()}) {
        QAccessibleInterface *node = QAccessible::queryAccessibleInterface(button);
        QCOMPARE(node->role(), QAccessible::Button);
        QVERIFY(!node->text(QAccessible::Name).isEmpty());
    }

    // The viewer (Enter on a picture), then the album dialogs.
    grid->setFocus();
    // Return acts on the current index, so a cell has to be made current before the key is sent.
    grid->setCurrentIndex(grid->gridModel()->index(1));
    QTest::keyClick(grid, Qt::Key_Return);
    auto *viewer = waitForDialog<ImageViewerDialog>(page);
    QVERIFY(viewer);
    VERIFY_ACCESSIBLE(shown, "the picture viewer");
    QTest::keyClick(viewer, Qt::Key_Escape);
    QTRY_VERIFY(!test::topDialog<ImageViewerDialog>(page));
    // True for the 1100 wide row and false for the 700 wide one, which skips the menu.
    if (window.width() > 1000) { // the wide grid's pictures have a menu
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_F10, Qt::ShiftModifier);
        QTRY_VERIFY(shownMenu());
        VERIFY_ACCESSIBLE(*shownMenu(), "a picture's menu");
        QTest::keyClick(shownMenu(), Qt::Key_Escape);
        QTRY_VERIFY(!shownMenu());
    }

    test::clickInView(section->createButton());
    auto *create = waitForDialog<CreateAlbumDialog>(page);
    QVERIFY(create);
    VERIFY_ACCESSIBLE(shown, "the Create Album dialog");
    QVERIFY(test::clickDialogButton(create, u"cancel"_s));
    QTRY_VERIFY(!test::topDialog<CreateAlbumDialog>(page));

    test::clickInView(section->playButton());
    auto *play = waitForDialog<PlayAlbumDialog>(page);
    QVERIFY(play);
    VERIFY_ACCESSIBLE(shown, "the Play Album dialog");
    // The role matters beyond this line: hasValue() goes by it, so a slider reporting another role
    // would escape the check that its value is announced.
    QCOMPARE(QAccessible::queryAccessibleInterface(play->slider())->role(), QAccessible::Slider);
    QVERIFY(test::clickDialogButton(play, u"cancel"_s));
    QTRY_VERIFY(!test::topDialog<PlayAlbumDialog>(page));

    // Created directly with a fixed text and closed with Cancel. Nothing here acts on the outcome,
    // so no album is deleted.
    auto *confirm =
        new DeleteConfirmDialog(page, u"Delete Album"_s, u"Delete \"Travel\" and all images?"_s);
    confirm->show();
    VERIFY_ACCESSIBLE(shown, "the Delete Album dialog");
    confirm->closeWith(DeleteConfirmDialog::Outcome::Cancel);
}

void TestAccessibility::sendImageScreen_data()
{
    discoveryAndDeviceScreens_data();
}

// Follows one picture through the whole path: send screen, file dialog, editor, back to the send
// screen with its preview, then the album menu and the dialog behind it.
void TestAccessibility::sendImageScreen()
{
    QFETCH(QSize, window);
    QFETCH(AppThemeMode, look);
    DemoWindow demo(window, look);
    test::AppRig &rig = demo.rig;
    DevicePage *device = test::openDevice(rig, u"Panora Living Room"_s);
    QVERIFY(device);
    // A click on a disabled button does nothing, so the test waits until the frame's state allows
    // sending.
    QTRY_VERIFY(device->actionsPanel()->sendImageButton()->isEnabled());
    test::clickInView(device->actionsPanel()->sendImageButton());
    QTRY_VERIFY(rig.page<SendImagePage>());
    SendImagePage *page = rig.page<SendImagePage>();
    QTRY_VERIFY(!page->session().isLoadingAlbums());
    QWidget &shown = rig.app->window();
    VERIFY_ACCESSIBLE(shown, "the send-image screen");
    QAccessibleInterface *box = QAccessible::queryAccessibleInterface(page->uploadBox());
    QCOMPARE(box->role(), QAccessible::Button);
    QCOMPARE(box->text(QAccessible::Name), u"Add Image"_s);
    QVERIFY(box->state().focusable);
    // The disabled send button says why.
    QAccessibleInterface *send = QAccessible::queryAccessibleInterface(page->sendButton());
    QCOMPARE(send->text(QAccessible::Name), u"Send to Panora"_s);
    QCOMPARE(send->text(QAccessible::Description), u"Please select an image to send first"_s);

    // The preview's icon buttons are named in words.
    QTemporaryDir files;
    const QString photo = files.filePath(u"photo.png"_s);
    QVERIFY(QImage(64, 48, QImage::Format_RGB32).save(photo));
    QTest::mouseClick(page->uploadBox(), Qt::LeftButton);
    QFileDialog *dialog = nullptr;
    // The inner parentheses mark the assignment as intended, and the macro repeats it until the
    // dialog is found. This relies on Qt's own file dialog: "fileNameEdit" is the object name of
    // its name field, which a native dialog would not offer as a child.
    QTRY_VERIFY((dialog = shown.findChild<QFileDialog *>(u"sendImageFileDialog"_s)));
    auto *name = dialog->findChild<QLineEdit *>(u"fileNameEdit"_s);
    name->setText(photo);
    QTest::keyClick(name, Qt::Key_Return);
    QTRY_VERIFY(rig.page<ImageEditPage>());
    // The image editor, each of its panels.
    ImageEditPage *editor = rig.page<ImageEditPage>();
    // Opens a panel by object name, "adjust" giving "editTab_adjust". It returns false for an
    // absent button, leaving the check to the caller, because QVERIFY returns without a value and
    // cannot stand in a lambda that returns bool.
    const auto openTab = [editor](const QString &tab) {
        auto *button = editor->findChild<QPushButton *>(u"editTab_"_s + tab);
        if (!button)
            return false;
        QTest::mouseClick(button, Qt::LeftButton);
        return true;
    };
    QVERIFY(openTab(u"adjust"_s));
    VERIFY_ACCESSIBLE(shown, "the image editor's adjustments");
    QVERIFY(openTab(u"filter"_s));
    VERIFY_ACCESSIBLE(shown, "the image editor's filters");
    // The chosen filter says so.
    QAccessibleInterface *original =
        QAccessible::queryAccessibleInterface(editor->findChild<QWidget *>(u"filter_original"_s));
    // Two filters are compared, the chosen one and another, so a button that reported itself as
    // checked all the time would fail too.
    QVERIFY(original->state().checkable);
    QVERIFY(original->state().checked);
    QVERIFY(
        !QAccessible::queryAccessibleInterface(editor->findChild<QWidget *>(u"filter_vintage"_s))
             ->state()
             .checked);
    QVERIFY(openTab(u"transform"_s));
    VERIFY_ACCESSIBLE(shown, "the image editor's transform panel");
    editor->done();
    // Comparing with `page` shows that the editor led back to the same send screen, so the pointer
    // taken earlier is still the right one for the steps below.
    QTRY_VERIFY(rig.page<SendImagePage>() == page && page->preview()->isVisible());
    VERIFY_ACCESSIBLE(shown, "the send-image screen with a picture");
    for (QToolButton *button : {page->preview()->editButton(), page->preview()->replaceButton(),
                                page->preview()->removeButton()}) {
        QAccessibleInterface *node = QAccessible::queryAccessibleInterface(button);
        QCOMPARE(node->role(), QAccessible::Button);
        // The buttons show only icons, so their tooltip is the wording a sighted user gets; the
        // screen reader must get the same.
        QCOMPARE(node->text(QAccessible::Name), button->toolTip());
    }

    // The album menu and the dialog that creates one.
    page->albumSelector()->field()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(page->albumSelector()->field(), Qt::Key_Space);
    QMenu *menu = nullptr;
    QTRY_VERIFY((menu = page->albumSelector()->menu()) && menu->isVisible());
    {
        // The same wait and audit as VERIFY_ACCESSIBLE, written out for the menu.
        QTest::qWait(50);
        const QStringList problems = problemsOf(*menu);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
    }
    QAction *create = menu->findChild<QAction *>(u"createAlbumEntry"_s);
    QVERIFY(create);
    // Return triggers the menu's active entry, so the entry is made active first instead of
    // counting arrow key presses.
    menu->setActiveAction(create);
    QTest::keyClick(menu, Qt::Key_Return);
    auto *album = waitForDialog<CreateAlbumDialog>(page);
    QVERIFY(album);
    VERIFY_ACCESSIBLE(shown, "the new album dialog");
    QVERIFY(test::clickDialogButton(album, u"cancel"_s));
}

void TestAccessibility::uploadDialog_data()
{
    discoveryAndDeviceScreens_data();
}

// Audits the dialog in three states: with a batch of three pictures, with the fill colours on
// show, and after the batch was cleared.
void TestAccessibility::uploadDialog()
{
    QFETCH(QSize, window);
    QFETCH(AppThemeMode, look);
    test::AppRig rig(window);
    sim::DemoFleet fleet(*rig.air);
    startDetached(rig.registry.get<ThemeProvider>().setThemeMode(look), u"look"_s);
    rig.start();
    DevicePage *device = test::openDevice(rig, u"Panora Living Room"_s);
    QVERIFY(device);
    QTRY_VERIFY(device->isKeepAliveRunning());
    QTemporaryDir files;
    QStringList batch;
    for (const QString &name : {u"beach.png"_s, u"hills.png"_s, u"lake.png"_s}) {
        batch.append(files.filePath(name));
        QImage picture(96, 64, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        // Real picture files are written because the dialog is given paths.
        QVERIFY(picture.save(batch.last()));
    }
    // Started detached so that the test can go on and work with the dialog while it is open.
    startDetached(showImageUploadDialog(rig.app->context(), device, u"Holidays"_s, batch),
                  u"upload dialog"_s);
    auto *dialog = waitForDialog<ImageUploadDialog>(device);
    QVERIFY(dialog);
    // The pictures are taken in after the dialog appears; the audit waits until all three are
    // counted.
    QTRY_COMPARE(dialog->session().count(), 3);
    QWidget &shown = rig.app->window();
    VERIFY_ACCESSIBLE(shown, "the upload dialog with a batch");
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(dialog);
    QCOMPARE(node->text(QAccessible::Name), u"Upload to Holidays"_s);
    // The pictures are named items; the current card's buttons are named buttons.
    QAccessibleInterface *grid = QAccessible::queryAccessibleInterface(dialog->grid());
    QCOMPARE(grid->text(QAccessible::Name), u"Pictures to upload"_s);
    for (QToolButton *button : {dialog->cardEditButton(), dialog->cardRemoveButton()}) {
        QAccessibleInterface *card = QAccessible::queryAccessibleInterface(button);
        QCOMPARE(card->role(), QAccessible::Button);
        QVERIFY(card->state().focusable);
        // The file name at the end tells the user which picture the button acts on. It is
        // beach.png because the first picture of the batch is the current card.
        QVERIFY(card->text(QAccessible::Name).endsWith(u"beach.png"_s));
    }
    // Choosing "contain" brings up the fill colours, which are not part of the first audit.
    QTest::mouseClick(dialog->settingButton(u"contain"_s), Qt::LeftButton);
    VERIFY_ACCESSIBLE(shown, "the upload dialog's fill colours");
    QTest::mouseClick(dialog->clearButton(), Qt::LeftButton);
    VERIFY_ACCESSIBLE(shown, "the empty upload dialog");
    QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
    QTRY_VERIFY(!test::topDialog<ImageUploadDialog>(device));
}

void TestAccessibility::settingsAndLogScreens_data()
{
    discoveryAndDeviceScreens_data();
}

// Visits the settings screen and its dialogs, returns to the device page, then goes through the
// logs. Every destructive question is cancelled, so the later steps still find their data.
void TestAccessibility::settingsAndLogScreens()
{
    QFETCH(QSize, window);
    QFETCH(AppThemeMode, look);
    DemoWindow demo(window, look);
    test::AppRig &rig = demo.rig;
    DevicePage *page = test::openDevice(rig, u"Panora Living Room"_s);
    QVERIFY(page);
    QTRY_VERIFY(page->isKeepAliveRunning());

    QWidget *settingsAction = page->actionsPanel()->button(ActionsPanel::Action::Settings);
    QTRY_VERIFY(settingsAction->isEnabled());
    test::clickInView(settingsAction);
    QTRY_VERIFY(rig.page<SettingsPage>());
    auto *settings = rig.page<SettingsPage>();
    // The option texts are empty until the settings have been read, and the description checked
    // below is one of them.
    QTRY_VERIFY(!settings->session().optionText(SettingsSession::Setting::AutoSleep).isEmpty());
    VERIFY_ACCESSIBLE(rig.app->window(), "the settings screen");
    QAccessibleInterface *autoSleep = QAccessible::queryAccessibleInterface(
        settings->configSection()->optionRow(SettingsSession::Setting::AutoSleep));
    QCOMPARE(autoSleep->role(), QAccessible::Button);
    QCOMPARE(autoSleep->text(QAccessible::Name), u"Auto Sleep"_s);
    QCOMPARE(autoSleep->text(QAccessible::Description), u"3 min"_s);
    test::clickInView(settings->configSection()->optionRow(SettingsSession::Setting::AutoSleep));
    auto *options = waitForDialog<OptionPickerDialog>(settings);
    QVERIFY(options);
    VERIFY_ACCESSIBLE(rig.app->window(), "the option picker");
    QTest::keyClick(options, Qt::Key_Escape);
    QTRY_VERIFY(!test::topDialog<OptionPickerDialog>(settings));
    test::clickInView(settings->infoSection()->eraseLink());
    auto *erase = waitForDialog<EraseConfirmDialog>(settings);
    QVERIFY(erase);
    VERIFY_ACCESSIBLE(rig.app->window(), "the erase question");
    QVERIFY(test::clickDialogButton(erase, u"cancel"_s));
    QTRY_VERIFY(!test::topDialog<EraseConfirmDialog>(settings));
    // The menu (Appearance, About, Report a problem), then the About box, by keyboard. The
    // button runs its menu in a loop of its own: what is done in the menu is done from there.
    QStringList menuProblems{u"the menu did not open"_s};
    // Must be armed before the key press that opens the menu, because that call returns only after
    // the menu has closed. For the same reason the reference to the local list stays valid.
    // `settings` as context drops the timer should the page go first.
    QTimer::singleShot(200, settings, [&menuProblems] {
        QMenu *menu = shownMenu();
        if (!menu)
            return;
        // Replaces the initial entry. Had no menu been open, that entry would have stayed and
        // failed the check below, so a menu that does not appear cannot pass unnoticed.
        menuProblems = problemsOf(*menu);
        menu->setActiveAction(menu->findChild<QAction *>(u"aboutAction"_s));
        QTest::keyClick(menu, Qt::Key_Return);
    });
    settings->menuButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(settings->menuButton(), Qt::Key_Space);
    QVERIFY2(menuProblems.isEmpty(), qPrintable(menuProblems.join(u'\n')));
    auto *about = waitForDialog<AboutDialog>(settings);
    QVERIFY(about);
    VERIFY_ACCESSIBLE(rig.app->window(), "the About box");
    // Sent to whichever widget has the focus, as a real key press would be, so it also shows that
    // Escape works from where the focus landed.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_VERIFY(!test::topDialog<AboutDialog>(settings));
    rig.navigator().maybePop();
    // Waits until the very same device page is current again; its Logs button is used next.
    QTRY_COMPARE(rig.page<DevicePage>(), page);

    test::clickInView(page->actionsPanel()->button(ActionsPanel::Action::Logs));
    QTRY_VERIFY(rig.page<DeviceLogsPage>());
    auto *logs = rig.page<DeviceLogsPage>();
    QTRY_VERIFY(!logs->filesSection()->rows().isEmpty());
    VERIFY_ACCESSIBLE(rig.app->window(), "the log screen");
    QTest::mouseClick(logs->deleteAllButton(), Qt::LeftButton);
    auto *deleteAll = waitForDialog<DeleteConfirmDialog>(logs);
    QVERIFY(deleteAll);
    VERIFY_ACCESSIBLE(rig.app->window(), "the question before deleting every log");
    // Cancelled so that the files remain: the next step opens the first row of the list.
    QVERIFY(test::clickDialogButton(deleteAll, u"cancel"_s));
    QTRY_VERIFY(!test::topDialog<DeleteConfirmDialog>(logs));
    QTest::mouseClick(logs->filesSection()->rows().constFirst(), Qt::LeftButton);
    QTRY_VERIFY(rig.page<LogDetailPage>());
    auto *detail = rig.page<LogDetailPage>();
    // The page opens before its text has been read, so the audit waits for the content.
    QTRY_VERIFY(detail->session().content().has_value());
    VERIFY_ACCESSIBLE(rig.app->window(), "a log file");
}

void TestAccessibility::playlists_data()
{
    discoveryAndDeviceScreens_data();
}

// Covers the section on the device page, the editor and the playlists screen. Deleting and
// creating are both cancelled, since later checks count on two playlists with "Evening" first.
void TestAccessibility::playlists()
{
    QFETCH(QSize, window);
    QFETCH(AppThemeMode, look);
    DemoWindow demo(window, look);
    QWidget &shown = demo.rig.app->window();
    DevicePage *page = test::openDevice(demo.rig, u"Panora Living Room"_s);
    QVERIFY(page);
    PlaylistSection *section = page->playlistsSlot();
    QTRY_COMPARE(section->rows().size(), 2);
    VERIFY_ACCESSIBLE(shown, "the playlist section");
    // A row that opens the editor is a button; the compact section's rows only show.
    QAccessibleInterface *row = QAccessible::queryAccessibleInterface(section->rows().first());
    // Which form the section takes is read from the row's focus policy, not from the window width,
    // so the expected role follows what the row lets the user do.
    const bool acts = section->rows().first()->focusPolicy() & Qt::TabFocus;
    QCOMPARE(row->role(), acts ? QAccessible::Button : QAccessible::ListItem);
    QCOMPARE(row->text(QAccessible::Name), u"Evening"_s);
    if (section->rows().first()->focusPolicy() & Qt::TabFocus) { // the wide form's rows act
        section->rows().first()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(section->rows().first(), Qt::Key_F10, Qt::ShiftModifier);
        QTRY_VERIFY(shownMenu());
        VERIFY_ACCESSIBLE(*shownMenu(), "a playlist's menu");
        QTest::keyClick(shownMenu(), Qt::Key_Escape);
        QTRY_VERIFY(!shownMenu());
        // The key only opens the question; it is cancelled below, which keeps "Evening" for the
        // checks on the playlists screen.
        QTest::keyClick(section->rows().first(), Qt::Key_Delete);
        auto *remove = waitForDialog<DeleteConfirmDialog>(page);
        QVERIFY(remove);
        VERIFY_ACCESSIBLE(shown, "the Delete Playlist dialog");
        QVERIFY(test::clickDialogButton(remove, u"cancel"_s));
        QTRY_VERIFY(!test::topDialog<DeleteConfirmDialog>(page));
    }

    test::clickInView(section->createButton());
    auto *create = waitForDialog<CreatePlaylistDialog>(page);
    QVERIFY(create);
    VERIFY_ACCESSIBLE(shown, "the Create Playlist dialog");
    QVERIFY(test::clickDialogButton(create, u"cancel"_s));
    QTRY_VERIFY(!test::topDialog<CreatePlaylistDialog>(page));

    // The editor: rows with their handles and close buttons, chips, tabs, the picture grid.
    startDetached(PlaylistEditPage::open(demo.rig.app->context(),
                                         Playlist::fromJson({{u"name"_s, u"Evening"_s}})),
                  u"editor"_s);
    auto *editor = demo.rig.page<PlaylistEditPage>();
    QVERIFY(editor);
    // The editor was given a playlist with nothing but a name, so its rows have to arrive after it
    // opens; these two waits let it finish.
    QTRY_VERIFY(editor->saveButton()->isEnabled());
    QTRY_VERIFY(!editor->itemRows().isEmpty());
    VERIFY_ACCESSIBLE(shown, "the playlist editor");
    QAccessibleInterface *chip = QAccessible::queryAccessibleInterface(editor->chips().at(1));
    QVERIFY(chip->state().checkable);
    QVERIFY(chip->state().checked); // "10 min", the start
    editor->openCustomDialog();
    auto *custom = waitForDialog<CustomDurationDialog>(editor);
    QVERIFY(custom);
    VERIFY_ACCESSIBLE(shown, "the Custom Duration dialog");
    QVERIFY(test::clickDialogButton(custom, u"cancel"_s));
    QTRY_VERIFY(!test::topDialog<CustomDurationDialog>(editor));
    demo.rig.navigator().maybePop();
    // The editor must be gone before the playlists screen is pushed, so that the new page opens
    // above the device page.
    QTRY_VERIFY(!demo.rig.page<PlaylistEditPage>());

    // The route's name serves a second time as the label of the detached task.
    startDetached(demo.rig.navigator().pushNamed(routes::playlists), routes::playlists);
    auto *screen = demo.rig.page<PlaylistsPage>();
    QVERIFY(screen);
    // Still two cards, as the delete and create dialogs above were cancelled.
    QTRY_COMPARE(screen->cards().size(), 2);
    VERIFY_ACCESSIBLE(shown, "the playlists screen");
    QAccessibleInterface *card = QAccessible::queryAccessibleInterface(screen->cards().first());
    QCOMPARE(card->role(), QAccessible::Button);
    QCOMPARE(card->text(QAccessible::Name), u"Evening"_s);
    QCOMPARE(card->text(QAccessible::Description), u"Type: duration, Images: 2"_s);
}

// Provides main() with an application object and runs the class. The moc file is included below
// because a Q_OBJECT class defined in a .cpp file needs its generated code in the same translation
// unit.
QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
