// Playlists: the display-time rules of the editor, the device screen's playlist section with its
// menu and dialogs, the playlist editor against the simulated frame, and the playlist
// management screen.

#include "app/navigator.h"
#include "app/routes.h"
#include "imaging/serial_image_loader.h"
#include "kit/common_app_bar.h"
#include "kit/confirm_dialog.h"
#include "models/playlist.h"
#include "pictures/picture_grid.h"
#include "pictures/thumbnail_service.h"
#include "screens/albums/album_tab_bar.h"
#include "screens/playlists/playlist_dialogs.h"
#include "screens/playlists/playlist_edit_page.h"
#include "screens/playlists/playlist_item_list.h"
#include "screens/playlists/playlist_section.h"
#include "screens/playlists/playlists_page.h"
#include "session/playlist_edit_session.h"
#include "session/playlists_page_session.h"
#include "session/playlists_session.h"
#include "utils/async.h"

#include "device_screen.h"
#include "screen_rig.h"
#include "task_helpers.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QBuffer>
#include <QComboBox>
#include <QImage>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;
using namespace quillora;
using namespace std::chrono_literals;

namespace {

// The address Scene gives its simulated frame.
constexpr quint64 frameMac = 0xA4C1385E2F01;

// Encodes a small image of one colour as a real JPEG, so that thumbnails can be decoded from it.
// The buffer writes straight into `bytes`, which is declared first and so outlives it.
QByteArray jpeg()
{
    QImage image(QSize(32, 24), QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return bytes;
}

// Fills an album with p001.jpg, p002.jpg and so on, counting from 1. The number is padded to three
// digits, so up to 999 the order by name is also the order by number: picture 7 is p007.jpg and
// picture 100 is p100.jpg.
void addPictures(sim::FrameSimulator &rest, const QString &album, int count)
{
    for (int i = 1; i <= count; ++i)
        rest.addPicture(album, u"p%1.jpg"_s.arg(i, 3, 10, QChar(u'0')), jpeg());
}

// Starts from the record the application itself creates and replaces its list, so the other
// members are the usual ones. The list may hold entries that are no picture.
QJsonObject playlistWith(const QString &name, const QJsonArray &list)
{
    QJsonObject record = playlist::create(name);
    record.insert(u"list"_s, list);
    return record;
}

// Looks in the simulator's own records, so a test sees what the frame holds and not what a session
// believes it saved. The first record with the name wins; an unknown name gives an empty object.
QJsonObject storedPlaylist(sim::FrameSimulator &rest, const QString &name)
{
    for (const QJsonObject &record : rest.playlists())
        if (record.value(u"name").toString() == name)
            return record;
    return {};
}

// For records in JSON form. An item without a name adds an empty string, so positions still match
// those of the item list.
QStringList itemPaths(const QList<QJsonObject> &items)
{
    QStringList paths;
    for (const QJsonObject &item : items)
        paths.append(item.value(u"name").toString());
    return paths;
}

// An item without a whole-number duration counts as -1, which keeps a missing time apart from any
// real one.
QList<qint64> itemDurations(const QList<QJsonObject> &items)
{
    QList<qint64> durations;
    for (const QJsonObject &item : items)
        durations.append(item.value(u"duration").toInteger(-1));
    return durations;
}

// The same for the items a session holds, so one expected list can be compared with the editor's
// state and with the saved record.
QStringList itemPaths(const QList<PlaylistItem> &items)
{
    QStringList paths;
    for (const PlaylistItem &item : items)
        paths.append(item.path());
    return paths;
}

// Uses -1 for a missing duration, as the JSON overload does.
QList<qint64> itemDurations(const QList<PlaylistItem> &items)
{
    QList<qint64> durations;
    for (const PlaylistItem &item : items)
        durations.append(item.duration().value_or(-1));
    return durations;
}

// Method and path must both match exactly: asking for "/playlist" does not count "/playlist/list".
// Tests compare counts taken before and after a step, or expect zero to show that nothing was
// sent.
int countRequests(const sim::FrameSimulator &rest, const QByteArray &method, const QString &path)
{
    int count = 0;
    for (const auto &request : rest.requests())
        count += request.method == method && request.path == path;
    return count;
}

/// Chooses the menu entry named `entry` of the open menu.
bool chooseFromMenu(QMenu *menu, const QString &entry)
{
    // A menu that did not open gives false, so the caller's QVERIFY fails instead of the loop
    // using a null pointer.
    if (!menu)
        return false;
    for (QAction *action : menu->actions())
        if (action->objectName() == entry) {
            // The entry is made active and then chosen with Return, the way a user at the keyboard
            // does it. The loop ends right after, as the choice closes the menu.
            menu->setActiveAction(action);
            QTest::keyClick(menu, Qt::Key_Return);
            return true;
        }
    return false;
}

// The visible texts in menu order, so a comparison also catches an extra entry or a changed order.
// The menu must be open: a null pointer is not checked for here.
QStringList menuEntries(QMenu *menu)
{
    QStringList names;
    for (QAction *action : menu->actions())
        names.append(action->text());
    return names;
}

/// What both scenes below offer their tests, on the window of `Self::rig`.
template <typename Self> struct PlaylistScreens
{
    // The static cast needs `Self` to derive from this template and to have a `rig`. Scene
    // declares its own; EditorScene has it from ScreenRig.
    test::AppRig &app() { return static_cast<Self *>(this)->rig; }
    // Reads the history, not what the bar shows at the moment. With no message yet it gives an
    // empty string, so it can be polled from the start.
    QString lastMessage()
    {
        const QStringList &history = app().messageBar().history();
        return history.isEmpty() ? QString() : history.last();
    }
    // Null while no dialog of this type is open, which is how the tests wait for one to close.
    template <typename D> D *dialog() { return test::topDialog<D>(&app().app->window()); }
    // Finds the menu by its object name, wherever it hangs in the window. A test that opens a
    // second menu first waits until this gives null, or it could be handed the old one.
    QMenu *menu() { return app().app->window().template findChild<QMenu *>(u"playlistMenu"_s); }
    /// Opens the editor for `name` as a row's tap does, and waits until it has read the frame.
    PlaylistEditPage *openEditor(const QString &name)
    {
        // The record passed in has the name and an empty list; the content has to come from the
        // frame. The coroutine runs on by itself, and the page is looked up at once, without a
        // wait.
        startDetached(PlaylistEditPage::open(app().app->context(),
                                             Playlist::fromJson(playlist::create(name))),
                      u"editor"_s);
        auto *editor = app().template page<PlaylistEditPage>();
        // Null both when no editor opened and when loading took longer than five seconds; callers
        // check with QVERIFY before they touch it.
        if (!editor || !QTest::qWaitFor([editor] { return !editor->session().isLoading(); }, 5000))
            return nullptr;
        return editor;
    }
};

/// The application with a frame on WiFi, connected from the device screen.
struct Scene : PlaylistScreens<Scene>
{
    // `fill` runs after the frame has joined the WiFi and before the device screen connects, so
    // the screen's first reading already finds the pictures, playlists and faults put there.
    explicit Scene(QSize window = {1300, 860},
                   const std::function<void(sim::FrameSimulator &)> &fill = {})
        : rig(window)
    {
        sim::FrameIdentity id;
        id.name = u"Hall"_s;
        frame = rig.addWholeFrame(frameMac, id);
        frame->joinWifi(u"Home"_s);
        // An empty std::function tests false, so a scene without `fill` starts with the frame as
        // the simulator made it.
        if (fill)
            fill(frame->rest());
        page = test::openConnectedDevice(rig);
    }
    sim::FrameSimulator &rest() { return frame->rest(); }

    test::AppRig rig;
    // Handed out by the rig and not deleted here.
    sim::SimulatedFrame *frame = nullptr;
    DevicePage *page = nullptr;
};

/// The playlist editor and the playlists screen on a frame already connected, without the
/// device screen and its Bluetooth bring-up: `page` is the empty screen they go back to.
struct EditorScene : test::ScreenRig, PlaylistScreens<EditorScene>
{
    // The base class is built first, with the frame's identity; then `fill` prepares the content,
    // and the base screen is shown last, so nothing on screen can ask the frame too early.
    explicit EditorScene(QSize window = {1300, 860},
                         const std::function<void(sim::FrameSimulator &)> &fill = {})
        : ScreenRig(window, hall())
    {
        if (fill)
            fill(*ScreenRig::rest);
        page = showBase();
    }
    // Static because it is called for the base class's constructor argument, before this object's
    // own members exist.
    static sim::FrameIdentity hall()
    {
        sim::FrameIdentity id;
        id.name = u"Hall"_s;
        return id;
    }
    // This function hides the base class's member of the same name, hence the qualified
    // `ScreenRig::rest` here and in the constructor.
    sim::FrameSimulator &rest() { return *ScreenRig::rest; }

    // The tests check this for null before they go on.
    QWidget *page = nullptr;
};

// Finds a display-time chip by its visible text; null if no chip reads that way.
QAbstractButton *chip(PlaylistEditPage *editor, const QString &label)
{
    for (QAbstractButton *chip : editor->chips())
        if (chip->text() == label)
            return chip;
    return nullptr;
}

// Gives a list and not the first match, so that two chips checked at once fail a comparison with a
// single label.
QStringList checkedChips(PlaylistEditPage *editor)
{
    QStringList checked;
    for (QAbstractButton *chip : editor->chips())
        if (chip->isChecked())
            checked.append(chip->text());
    return checked;
}

// Picks or drops a picture with a real click on its tile. The index in the model's pictures is not
// taken for the grid's row: rowOfPicture() translates between them. The album with the file must
// already be listed.
void clickPicture(PlaylistEditPage *editor, const QString &file)
{
    PictureGrid *grid = editor->grid();
    const QList<PictureGridModel::Picture> &pictures = grid->gridModel()->pictures();
    for (int i = 0; i < pictures.size(); ++i)
        if (pictures.at(i).name == file) {
            const QRect cell = grid->cellRect(grid->gridModel()->rowOfPicture(i));
            grid->scrollTo(grid->gridModel()->index(grid->gridModel()->rowOfPicture(i)));
            // The tile's rectangle is asked for after scrolling, since it moves with the content,
            // and the click goes to the viewport, whose coordinates it is in.
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                              grid->cellRect(grid->gridModel()->rowOfPicture(i)).center());
            Q_UNUSED(cell);
            return;
        }
    // QFAIL marks the test as failed but returns from this helper only; the calling test runs on
    // to its next check.
    QFAIL(qPrintable(u"no picture "_s + file));
}

// Asks by bare file name, so the answer is about the album the grid shows now; another album may
// have a file of the same name.
bool isChecked(PlaylistEditPage *editor, const QString &file)
{
    return editor->grid()->gridModel()->isChecked(file);
}

// Finds a tab by the album name it shows, null if there is none.
QLabel *albumTab(PlaylistEditPage *editor, const QString &album)
{
    for (QLabel *tab : editor->tabBar()->tabs())
        if (tab->text() == album)
            return tab;
    return nullptr;
}

} // namespace

// The tests work at three depths: plain functions and static rules without a window, a session
// alone against a simulated frame, and whole screens driven by mouse and keyboard. Each screen
// test builds its own scene, so playlists and faults do not carry over. Checks after a user action
// mostly use the QTRY forms, because the answers of the frame come in through the event loop.
class TestPlaylists : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    // Display times and order
    void formatDuration_data();
    void formatDuration();
    void customDurationDialog_data();
    void customDurationDialog();
    void chipRules();
    void moveItem_data();
    void moveItem();
    void savedListKeepsOtherEntries_data();
    void savedListKeepsOtherEntries();
    void editorSavesWhatItDoesNotShow();
    // The editor against the frame
    void editorRoundTrip();
    void sameFileInTwoAlbums();
    void itemsKeepTheirKeys();
    void albumShowsItsFirstHundred();
    void saveNeedsTheReadPlaylist_data();
    void saveNeedsTheReadPlaylist();
    void failedSaveKeepsTheScreen();
    void editorWithoutWifiWaits();
    void leavingUnsavedChangesAsks_data();
    void leavingUnsavedChangesAsks();
    void editorGridAsksAgainForFailures();
    void dragAndKeysReorder();
    void listKeysAndNames();
    // The device screen's section
    void sectionMenuPlaysAndStops();
    void unplayablePlaylists_data();
    void unplayablePlaylists();
    void sectionCreatesAndDeletes();
    void rowOpensTheEditor();
    void compactRowsAct();
    // The playlists screen
    void screenColumns_data();
    void screenColumns();
    void screenCards();
    void screenCreate();
    void screenDelete();
    void playFailureText_data();
    void playFailureText();
    void screenPlay();
    void screenErrorsAndRetry();
};

void TestPlaylists::initTestCase()
{
    test::initDeviceScreenTests(u"tst_playlists"_s);
}

// Qt Test calls this before each test function and before each row of a data-driven one. The image
// loader is one shared instance that outlives the scenes, so loads still queued from the test
// before are dropped here.
void TestPlaylists::init()
{
    test::resetSettings();
    SerialImageLoader::instance().cancelAll();
}

// Display times and order ----------------------------------------------------------------------

void TestPlaylists::formatDuration_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("40") << qint64(40) << u"40 sec"_s;
    QTest::newRow("59") << qint64(59) << u"59 sec"_s;
    QTest::newRow("60") << qint64(60) << u"1 min"_s;
    QTest::newRow("3599") << qint64(3599) << u"59 min"_s;
    QTest::newRow("3600") << qint64(3600) << u"1 hour"_s;
    QTest::newRow("5400 drops the half hour") << qint64(5400) << u"1 hour"_s;
    QTest::newRow("7200") << qint64(7200) << u"2 hours"_s;
    QTest::newRow("86400") << qint64(86400) << u"1 day"_s;
    QTest::newRow("129600") << qint64(129600) << u"1 day"_s;
    QTest::newRow("604800") << qint64(604800) << u"7 days"_s;
}

void TestPlaylists::formatDuration()
{
    QFETCH(qint64, seconds);
    QFETCH(QString, text);
    QCOMPARE(playlist::formatDuration(seconds), text);
}

// Entries from 5 minutes (300 s) to 7 days (604800 s) are accepted, and the rows lie at both ends
// and just outside. Without a custom value the dialog starts at 15 min; with one it starts at that
// value in a fitting unit, so 7200 s shows as 2 and "hour".
void TestPlaylists::customDurationDialog_data()
{
    QTest::addColumn<qint64>("custom");
    QTest::addColumn<QString>("startCount");
    QTest::addColumn<QString>("startUnit");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<qint64>("seconds"); // 0: "OK" stays disabled

    QTest::newRow("no custom value, 4 min")
        << qint64(0) << u"15"_s << u"min"_s << u"4"_s << u"min"_s << qint64(0);
    QTest::newRow("5 min") << qint64(0) << u"15"_s << u"min"_s << u"5"_s << u"min"_s << qint64(300);
    QTest::newRow("7 day") << qint64(0) << u"15"_s << u"min"_s << u"7"_s << u"day"_s
                           << qint64(604800);
    QTest::newRow("8 day") << qint64(0) << u"15"_s << u"min"_s << u"8"_s << u"day"_s << qint64(0);
    QTest::newRow("0") << qint64(0) << u"15"_s << u"min"_s << u"0"_s << u"hour"_s << qint64(0);
    QTest::newRow("empty") << qint64(0) << u"15"_s << u"min"_s << QString() << u"min"_s
                           << qint64(0);
    // Twenty digits do not fit in 64 bits. The entry has to count as out of range and not wrap
    // round to some acceptable number.
    QTest::newRow("too many digits")
        << qint64(0) << u"15"_s << u"min"_s << u"99999999999999999999"_s << u"min"_s << qint64(0);
    QTest::newRow("custom 2 hours starts at 2 hour")
        << qint64(7200) << u"2"_s << u"hour"_s << u"3"_s << u"hour"_s << qint64(10800);
    QTest::newRow("custom 3 days starts at 3 day")
        << qint64(259200) << u"3"_s << u"day"_s << u"1"_s << u"day"_s << qint64(86400);
}

// Runs the dialog once per row: its starting values, what may be typed, when "OK" is enabled, and
// what the awaiting coroutine gets back.
void TestPlaylists::customDurationDialog()
{
    QFETCH(qint64, custom);
    QFETCH(QString, startCount);
    QFETCH(QString, startUnit);
    QFETCH(QString, typed);
    QFETCH(QString, unit);
    QFETCH(qint64, seconds);
    QWidget window;
    window.resize(800, 600);
    window.show();
    auto *dialog = new CustomDurationDialog(&window, custom);
    // `chosen` is empty before an answer and also after Cancel, so `done` is needed to tell the
    // two apart.
    std::optional<qint64> chosen;
    bool done = false;
    // The coroutine lambda outlives its statement: it is kept in a variable of its own.
    const auto body = [&]() -> QCoro::Task<> {
        chosen = co_await dialog->choose();
        done = true;
    };
    // Runs up to the dialog's answer and is then suspended; the test goes on below and plays the
    // user.
    QCoro::Task<> choosing = body();
    QTRY_VERIFY(dialog->isVisible());
    QCOMPARE(dialog->countField()->text(), startCount);
    QCOMPARE(dialog->unitBox()->currentText(), startUnit);
    // The focus arrives through the event loop, and the keys below are meant for the field that
    // has it.
    QTRY_COMPARE(QApplication::focusWidget(), dialog->countField());
    // Digits only: letters typed are not taken.
    QTest::keyClicks(dialog->countField(), u"x"_s);
    QCOMPARE(dialog->countField()->text(), startCount);
    // The starting count has to go first, or the typed digits would be added to it: "4" after "15"
    // would read 154.
    dialog->countField()->clear();
    QTest::keyClicks(dialog->countField(), typed);
    dialog->unitBox()->setCurrentText(unit);
    QPushButton *ok = dialog->button(CustomDurationDialog::Outcome::Ok);
    QCOMPARE(ok->isEnabled(), seconds > 0);
    // Return is sent in both cases: with a valid entry it accepts the dialog, otherwise it must
    // have no effect.
    QTest::keyClick(dialog->countField(), Qt::Key_Return);
    if (seconds == 0) {
        // Gives a wrongly accepted dialog time to finish the coroutine before `done` is looked at.
        QTest::qWait(50);
        QVERIFY(!done); // Enter does nothing while the entry is out of range
        QVERIFY(test::clickDialogButton(dialog, u"cancel"_s));
        QTRY_VERIFY(done);
        QCOMPARE(chosen, std::nullopt);
    } else {
        QTRY_VERIFY(done);
        QCOMPARE(chosen, std::optional<qint64>(seconds));
    }
}

// Works on the session alone; no device is connected and nothing is loaded. A new session starts
// at 600 s, the 10 minute preset, with no custom value.
void TestPlaylists::chipRules()
{
    DeviceProvider devices;
    PlaylistEditSession state(devices, u"P"_s);
    QCOMPARE(state.duration(), 600);
    QVERIFY(state.isPresetSelected(600));
    QCOMPARE(state.customLabel(), u"Custom"_s);
    // A custom value equal to a preset: the custom chip is the chosen one, the preset is not.
    state.chooseCustom(600);
    QVERIFY(state.isCustomSelected());
    QVERIFY(!state.isPresetSelected(600));
    QCOMPARE(state.customLabel(), u"Custom: 10 min"_s);
    // A preset drops the custom value.
    state.choosePreset(3600);
    QVERIFY(!state.isCustomSelected());
    QCOMPARE(state.customDuration(), 0);
    QVERIFY(state.isPresetSelected(3600));
    QCOMPARE(state.customLabel(), u"Custom"_s);
}

// `to` is a gap in the list as it stands before the move, from 0 to the item count. With three
// items, 0 to 3 puts "a" behind "c". Gap 2 lies directly below item 1, so moving 1 to 2 changes
// nothing, just as 1 to 1 does. Index 3 names no item and is ignored.
void TestPlaylists::moveItem_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QString>("order");
    QTest::newRow("first of three to the end") << 0 << 3 << u"bca"_s;
    QTest::newRow("last to the top") << 2 << 0 << u"cab"_s;
    QTest::newRow("onto itself") << 1 << 1 << u"abc"_s;
    QTest::newRow("just below itself") << 1 << 2 << u"abc"_s;
    QTest::newRow("out of range") << 3 << 0 << u"abc"_s;
}

void TestPlaylists::moveItem()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QString, order);
    sim::FrameSimulator frame;
    QVERIFY(frame.start());
    // The paths are single letters, so that joining them spells the order.
    frame.addPlaylist(playlistWith(
        u"P"_s, {playlist::item(u"a"_s, 1), playlist::item(u"b"_s, 1), playlist::item(u"c"_s, 1)}));
    DeviceProvider devices;
    devices.setConnectedDevice(DeviceModel(u"Hall"_s, u"x"_s, {.wifiIP = frame.address()}));
    PlaylistEditSession state(devices, u"P"_s);
    // The items come from the frame, so the move has to wait until they are read.
    test::await(state.loadData());
    state.moveItem(from, to);
    QCOMPARE(itemPaths(state.items()).join(QString()), order);
}

// A playlist's list may hold entries that are no picture: numbers, strings, null, arrays. The rows
// say where these end up when the pictures are written back around them. `b` has no duration but a
// member of its own, which must survive as well.
void TestPlaylists::savedListKeepsOtherEntries_data()
{
    const QJsonObject a = playlist::item(u"/gallerys/default/a.jpg"_s, 60);
    const QJsonObject b{{u"name"_s, u"/gallerys/default/b.jpg"_s}, {u"effect"_s, u"fade"_s}};
    const QJsonObject c = playlist::item(u"/gallerys/default/c.jpg"_s, 300);
    QTest::addColumn<QJsonArray>("read");
    QTest::addColumn<int>("removed"); // the picture taken out before the save, or -1
    QTest::addColumn<QJsonArray>("saved");
    QTest::newRow("pictures only, unchanged") << QJsonArray{a, b, c} << -1 << QJsonArray{a, b, c};
    QTest::newRow("other entries, unchanged")
        << QJsonArray{7, a, u"x"_s, b, QJsonValue(), QJsonArray{1}, c} << -1
        << QJsonArray{7, a, u"x"_s, b, QJsonValue(), QJsonArray{1}, c};
    QTest::newRow("only other entries") << QJsonArray{true, 1.5} << -1 << QJsonArray{true, 1.5};
    // With `a` gone the pictures are just `b`. The 7 was read at place 1 and goes back there,
    // behind `b`. "x" was at place 3, but the list is then only two long, so it is put at the end.
    QTest::newRow("a picture taken out: the others keep their places")
        << QJsonArray{a, 7, b, u"x"_s} << 0 << QJsonArray{b, 7, u"x"_s};
    // The null was at place 3 and false at place 4. Two pictures are left, so both go to the end,
    // in the order they were read.
    QTest::newRow("the list grew shorter than a place: at the end")
        << QJsonArray{a, b, c, QJsonValue(), false} << 2 << QJsonArray{a, b, QJsonValue(), false};
}

void TestPlaylists::savedListKeepsOtherEntries()
{
    QFETCH(QJsonArray, read);
    QFETCH(int, removed);
    QFETCH(QJsonArray, saved);
    const Playlist record = Playlist::fromJson(playlistWith(u"P"_s, read));
    // Counts every entry read, including those that are no picture.
    QCOMPARE(record.entryCount(), std::optional<qsizetype>(read.size()));
    // A copy: taking a picture out of it leaves the record as read, which the last check relies
    // on.
    QList<PlaylistItem> items = record.items();
    for (const PlaylistItem &item : items)
        QVERIFY(read.contains(item.json())); // every member as read
    if (removed >= 0)
        items.removeAt(removed);
    QCOMPARE(playlist::listOf(items, record.otherEntries()), saved);
    // The record itself is the frame's, whole.
    QCOMPARE(record.json(), playlistWith(u"P"_s, read));
}

// The same rule through a whole session: load, change, save, then look at what the frame stored.
void TestPlaylists::editorSavesWhatItDoesNotShow()
{
    sim::FrameSimulator frame;
    QVERIFY(frame.start());
    // Just this one picture is really in the album. The playlist names a.jpg and b.jpg, which the
    // frame does not have, and they are still listed and saved.
    frame.addPicture(u"default"_s, u"p001.jpg"_s, jpeg());
    const QJsonObject extra{
        {u"name"_s, u"/gallerys/default/a.jpg"_s}, {u"duration"_s, 120}, {u"effect"_s, u"fade"_s}};
    const QJsonObject bare{{u"name"_s, u"/gallerys/default/b.jpg"_s}};
    frame.addPlaylist(playlistWith(u"P"_s, {extra, 7, u"note"_s, bare}));
    DeviceProvider devices;
    devices.setConnectedDevice(DeviceModel(u"Hall"_s, u"x"_s, {.wifiIP = frame.address()}));
    PlaylistEditSession state(devices, u"P"_s);
    test::await(state.loadData());
    // The editor shows the two pictures; the entries that are no picture stay out of view.
    QCOMPARE(itemPaths(state.items()),
             (QStringList{u"/gallerys/default/a.jpg"_s, u"/gallerys/default/b.jpg"_s}));
    QCOMPARE(itemDurations(state.items()), (QList<qint64>{120, -1}));
    // The new picture is added last, at index 2 behind the two that were read, with the default
    // 600 s; the move then brings it to the top.
    state.toggle(u"p001.jpg"_s);
    state.moveItem(2, 0);
    test::await(state.save());
    const QJsonArray saved = storedPlaylist(frame, u"P"_s).value(u"list").toArray();
    // The number and the string were read at places 1 and 2 and are there again, now behind the
    // new first picture. The two old pictures follow, each with its members unchanged.
    QCOMPARE(saved, (QJsonArray{playlist::item(u"/gallerys/default/p001.jpg"_s, 600), 7, u"note"_s,
                                extra, bare}));
}

// The editor against the frame -----------------------------------------------------------------

void TestPlaylists::editorRoundTrip()
{
    // Follows one playlist from an empty list through picking, dropping and moving to the saved
    // record. The steps build on each other: each expected list depends on the clicks before it.
    EditorScene scene({1300, 860}, [](sim::FrameSimulator &rest) {
        addPictures(rest, u"default"_s, 3);
        rest.addPlaylist(playlist::create(u"Trip"_s));
    });
    QVERIFY(scene.page);
    PlaylistEditPage *editor = scene.openEditor(u"Trip"_s);
    QVERIFY(editor);
    QCOMPARE(editor->appBar()->title(), u"Edit: Trip"_s);
    QCOMPARE(scene.rig.navigator().currentRouteName(), routes::playlistEdit);
    QCOMPARE(editor->selectedHeading()->text(), u"Selected (0)"_s);
    // Ten minutes is what a new session starts with.
    QCOMPARE(checkedChips(editor), QStringList{u"10 min"_s});

    // "30 min", then a picture; then "1 hour" and another: the first keeps its 30 minutes.
    QTest::mouseClick(chip(editor, u"30 min"_s), Qt::LeftButton);
    QCOMPARE(checkedChips(editor), QStringList{u"30 min"_s});
    clickPicture(editor, u"p001.jpg"_s);
    QTest::mouseClick(chip(editor, u"1 hour"_s), Qt::LeftButton);
    clickPicture(editor, u"p002.jpg"_s);
    clickPicture(editor, u"p003.jpg"_s);
    QCOMPARE(itemDurations(editor->session().items()), (QList<qint64>{1800, 3600, 3600}));
    QCOMPARE(editor->selectedHeading()->text(), u"Selected (3)"_s);
    QVERIFY(isChecked(editor, u"p001.jpg"_s));

    // Toggled off, the picture leaves the list; on again, it comes last with the current time.
    clickPicture(editor, u"p001.jpg"_s);
    QVERIFY(!isChecked(editor, u"p001.jpg"_s));
    QCOMPARE(editor->itemRows().size(), 2);
    clickPicture(editor, u"p001.jpg"_s);
    QCOMPARE(itemPaths(editor->session().items()),
             (QStringList{u"/gallerys/default/p002.jpg"_s, u"/gallerys/default/p003.jpg"_s,
                          u"/gallerys/default/p001.jpg"_s}));
    // p001.jpg had 30 minutes before it was dropped. Picked again it gets the time chosen now, one
    // hour, and not its old one.
    QCOMPARE(itemDurations(editor->session().items()), (QList<qint64>{3600, 3600, 3600}));
    // Two display times, then the first moved to the end.
    clickPicture(editor, u"p002.jpg"_s);
    QTest::mouseClick(chip(editor, u"5 min"_s), Qt::LeftButton);
    clickPicture(editor, u"p002.jpg"_s);
    // After the clicks above the order is p003, p001, p002 with 3600, 3600 and 300 s. Gap 3 is the
    // end of the list, so p003 goes behind p002 and takes its time along.
    editor->session().moveItem(0, 3);
    const QStringList expected{u"/gallerys/default/p001.jpg"_s, u"/gallerys/default/p002.jpg"_s,
                               u"/gallerys/default/p003.jpg"_s};
    QCOMPARE(itemPaths(editor->session().items()), expected);
    QCOMPARE(itemDurations(editor->session().items()), (QList<qint64>{3600, 300, 3600}));
    const QList<QModelIndex> rows = editor->itemRows();
    // A row shows the bare file name; the display time is a text under a role of its own.
    QCOMPARE(rows.at(1).data().toString(), u"p002.jpg"_s);
    QCOMPARE(rows.at(1).data(PlaylistItemsModel::DurationTextRole).toString(), u"5 min"_s);

    // Save: the screen closes, and the frame holds the playlist as it was put together.
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    QTRY_VERIFY(!scene.rig.page<PlaylistEditPage>());
    QCOMPARE(scene.lastMessage(), u"Saved"_s);
    // Read through the application's own request this time, so that writing and reading are both
    // covered.
    const QJsonObject saved = test::await(scene.rig.devices().getPlaylist(u"Trip"_s));
    QCOMPARE(itemPaths(playlist::items(saved)), expected);
    QCOMPARE(itemDurations(playlist::items(saved)), (QList<qint64>{3600, 300, 3600}));
    QCOMPARE(saved.value(u"type").toString(), u"duration"_s);
    QCOMPARE(saved.value(u"time_offset").toInt(-1), 0);
    // QJsonObject gives its keys in sorted order. A picture added in the editor has exactly these
    // two members.
    QCOMPARE(playlist::items(saved).first().keys(), (QStringList{u"duration"_s, u"name"_s}));
}

void TestPlaylists::sameFileInTwoAlbums()
{
    // Both albums hold a p001.jpg and a p002.jpg. What is picked has to be told apart by the full
    // path, since the file name alone fits two pictures.
    EditorScene scene({1300, 860}, [](sim::FrameSimulator &rest) {
        addPictures(rest, u"default"_s, 2);
        addPictures(rest, u"Travel"_s, 2);
        rest.addPlaylist(playlist::create(u"Trip"_s));
    });
    QVERIFY(scene.page);
    PlaylistEditPage *editor = scene.openEditor(u"Trip"_s);
    QVERIFY(editor);
    clickPicture(editor, u"p001.jpg"_s);
    QLabel *travel = albumTab(editor, u"Travel"_s);
    QVERIFY(travel);
    QTest::mouseClick(travel, Qt::LeftButton);
    // Three waits before the grid is used: the session has changed album, its listing is in, and
    // the page no longer shows that it is loading. An earlier click could land on a tile of the
    // old album.
    QTRY_COMPARE(editor->session().currentAlbum(), u"Travel"_s);
    QTRY_VERIFY(!editor->session().isLoadingImages());
    QTRY_VERIFY(!editor->isLoadingImagesShown());
    // Travel's p001.jpg is another picture: not checked until it is picked itself.
    QVERIFY(!isChecked(editor, u"p001.jpg"_s));
    clickPicture(editor, u"p001.jpg"_s);
    QVERIFY(isChecked(editor, u"p001.jpg"_s));
    QCOMPARE(itemPaths(editor->session().items()),
             (QStringList{u"/gallerys/default/p001.jpg"_s, u"/gallerys/Travel/p001.jpg"_s}));
    // Back on "default", its own p001.jpg is still checked and its p002.jpg is not.
    QTest::mouseClick(albumTab(editor, u"default"_s), Qt::LeftButton);
    QTRY_VERIFY(!editor->session().isLoadingImages());
    QVERIFY(isChecked(editor, u"p001.jpg"_s));
    QVERIFY(!isChecked(editor, u"p002.jpg"_s));
    // The chosen album's tab again asks for nothing.
    const int listings = countRequests(scene.rest(), "GET", u"/gallery"_s);
    QTest::mouseClick(albumTab(editor, u"default"_s), Qt::LeftButton);
    // The click asks for nothing, so there is no signal to wait for; the pause gives an unwanted
    // request time to arrive.
    QTest::qWait(50);
    QCOMPARE(countRequests(scene.rest(), "GET", u"/gallery"_s), listings);
}

void TestPlaylists::itemsKeepTheirKeys()
{
    // Members the editor has no use for, one of them an array, have to come back from a save
    // exactly as they were read.
    const QJsonObject extra{{u"name"_s, u"/gallerys/default/p001.jpg"_s},
                            {u"duration"_s, 120},
                            {u"effect"_s, u"fade"_s},
                            {u"weights"_s, QJsonArray{1, 2}}};
    const QJsonObject bare{{u"name"_s, u"/gallerys/default/p002.jpg"_s}};
    EditorScene scene({1300, 860}, [&](sim::FrameSimulator &rest) {
        addPictures(rest, u"default"_s, 3);
        QJsonObject record = playlistWith(u"Kept"_s, {extra, bare});
        record.insert(u"time_offset"_s, 25); // rewritten as the application always writes it
        rest.addPlaylist(record);
    });
    QVERIFY(scene.page);
    PlaylistEditPage *editor = scene.openEditor(u"Kept"_s);
    QVERIFY(editor);
    const QList<QModelIndex> rows = editor->itemRows();
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(0).data(PlaylistItemsModel::DurationTextRole).toString(), u"2 min"_s);
    // An item without a duration is shown with 40 seconds. That is for display: the value must not
    // find its way into the saved item.
    QCOMPARE(rows.at(1).data(PlaylistItemsModel::DurationTextRole).toString(), u"40 sec"_s);
    clickPicture(editor, u"p003.jpg"_s);
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    QTRY_VERIFY(!scene.rig.page<PlaylistEditPage>());
    const QJsonObject saved = storedPlaylist(scene.rest(), u"Kept"_s);
    const QList<QJsonObject> items = playlist::items(saved);
    QCOMPARE(items.size(), 3);
    QCOMPARE(items.at(0), extra);
    QCOMPARE(items.at(1), bare); // saved without a "duration"
    // The picked picture goes behind the two that were read, with the default time of 600 s.
    QCOMPARE(items.at(2), playlist::item(u"/gallerys/default/p003.jpg"_s, 600));
    QCOMPARE(saved.value(u"time_offset").toInt(-1), 0);
}

// An album with 150 pictures must give 100 tiles, taken from the start in order of name, and the
// limit has to be in the request itself.
void TestPlaylists::albumShowsItsFirstHundred()
{
    EditorScene scene({1300, 860}, [](sim::FrameSimulator &rest) {
        addPictures(rest, u"default"_s, 150);
        rest.addPlaylist(playlist::create(u"Big"_s));
    });
    QVERIFY(scene.page);
    // Requests from setting up the scene are forgotten, so the listing looked at below is the one
    // the editor sent.
    scene.rest().clearRequests();
    PlaylistEditPage *editor = scene.openEditor(u"Big"_s);
    QVERIFY(editor);
    QCOMPARE(editor->grid()->gridModel()->rowCount(), 100);
    QCOMPARE(editor->grid()->gridModel()->pictures().constLast().name, u"p100.jpg"_s);
    const sim::ReceivedRequest listing = scene.rest().lastRequest(u"/gallery"_s);
    QVERIFY(listing.query.contains({u"limit"_s, u"100"_s}));
    QVERIFY(listing.query.contains({u"offset"_s, u"0"_s}));
    // Columns follow three fifths of the window: 1300 → 780 → 4.
    QCOMPARE(editor->grid()->columns(), 4);
    // The widths lie on both sides of the changes. Three fifths of 2001 is 1200.6 and gives 6
    // columns, while 2000 gives 1200 and 5. 1501 gives 900.6 and 5, 1500 gives 900 and 4. 667
    // gives 400.2 and 3, 666 gives 399.6 and 2.
    for (const auto &[width, columns] :
         {std::pair{2001, 6}, {2000, 5}, {1501, 5}, {1500, 4}, {667, 3}, {666, 2}})
        QCOMPARE(PlaylistEditSession::crossAxisCount(width), columns);
}

// Either failed reading must keep the save locked, not just that of the playlist itself.
void TestPlaylists::saveNeedsTheReadPlaylist_data()
{
    QTest::addColumn<QString>("failingPath");
    QTest::newRow("playlist unreadable") << u"/playlist"_s;
    QTest::newRow("albums unreadable") << u"/gallery/list"_s;
}

// The stored playlist has one picture, so an empty list written over it would be noticed.
void TestPlaylists::saveNeedsTheReadPlaylist()
{
    QFETCH(QString, failingPath);
    Scene scene({1300, 860}, [](sim::FrameSimulator &rest) {
        addPictures(rest, u"default"_s, 2);
        rest.addPlaylist(
            playlistWith(u"Full"_s, {playlist::item(u"/gallerys/default/p001.jpg"_s, 60)}));
    });
    QVERIFY(scene.page);
    // The delay keeps the editor loading long enough for the checks on that state; the error comes
    // after it. The fault is limited to GET, so a PUT sent by mistake would still reach the frame
    // and be counted.
    sim::Fault slowThenFail;
    slowThenFail.method = "GET";
    slowThenFail.delay = 300ms;
    slowThenFail.status = 500;
    // Set when the device screen is already connected, so that its bring-up is not disturbed by
    // the fault.
    scene.rest().setFault(failingPath, slowThenFail);
    // openEditor() is not used here because it returns once loading is over, and the loading state
    // is half of what is tested.
    startDetached(PlaylistEditPage::open(scene.rig.app->context(),
                                         Playlist::fromJson(playlist::create(u"Full"_s))),
                  u"editor"_s);
    PlaylistEditPage *editor = scene.rig.page<PlaylistEditPage>();
    QVERIFY(editor);
    // While it loads, and after the failed read, there is nothing to save: saving would write
    // an empty list over the frame's playlist.
    QVERIFY(editor->isLoadingShown());
    QVERIFY(!editor->saveButton()->isEnabled());
    QTRY_VERIFY(!editor->session().isLoading());
    QVERIFY(!editor->isLoadingShown());
    QVERIFY(editor->itemRows().isEmpty());
    QVERIFY(!editor->saveButton()->isEnabled());
    // Called directly, past the disabled button: the method itself must refuse to write as well.
    editor->save();
    QTest::qWait(100);
    QCOMPARE(countRequests(scene.rest(), "PUT", u"/playlist"_s), 0);
    // The picture stored at the start is still there.
    QCOMPARE(playlist::items(storedPlaylist(scene.rest(), u"Full"_s)).size(), 1);
}

// A refused save must cost the user nothing: the same page stays open with its picks, and the
// button works again.
void TestPlaylists::failedSaveKeepsTheScreen()
{
    EditorScene scene({1300, 860}, [](sim::FrameSimulator &rest) {
        addPictures(rest, u"default"_s, 2);
        rest.addPlaylist(playlist::create(u"P"_s));
    });
    QVERIFY(scene.page);
    PlaylistEditPage *editor = scene.openEditor(u"P"_s);
    QVERIFY(editor);
    clickPicture(editor, u"p002.jpg"_s);
    // Limited to PUT, so that reading the playlist would still work.
    sim::Fault refused;
    refused.method = "PUT";
    refused.status = 500;
    scene.rest().setFault(u"/playlist"_s, refused);
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    QTRY_COMPARE(scene.lastMessage(), u"Save failed"_s);
    // Compares the pointer, so a closed and newly opened editor would not pass.
    QCOMPARE(scene.rig.page<PlaylistEditPage>(), editor);
    QCOMPARE(editor->session().items().size(), 1);
    QVERIFY(editor->saveButton()->isEnabled());
    // Tried again once the frame takes it: saved and closed.
    scene.rest().clearFaults();
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    QTRY_VERIFY(!scene.rig.page<PlaylistEditPage>());
    QCOMPARE(playlist::items(storedPlaylist(scene.rest(), u"P"_s)).size(), 1);
}

// A connected device without an address: the editor has nowhere to read from, stays in its loading
// state and keeps the save locked, but can still be left.
void TestPlaylists::editorWithoutWifiWaits()
{
    test::AppRig rig({1300, 860});
    rig.start();
    // The empty braces leave out `wifiIP`, which the other tests fill with the simulator's
    // address.
    rig.devices().setConnectedDevice(DeviceModel(u"Hall"_s, u"x"_s, {}));
    startDetached(
        PlaylistEditPage::open(rig.app->context(), Playlist::fromJson(playlist::create(u"P"_s))),
        u"editor"_s);
    PlaylistEditPage *editor = rig.page<PlaylistEditPage>();
    QVERIFY(editor);
    // Long enough for a load that gave up at once to show; the page must still be waiting after
    // it.
    QTest::qWait(100);
    QVERIFY(editor->isLoadingShown());
    QVERIFY(!editor->saveButton()->isEnabled());
    // Back still leaves.
    QToolButton *back = editor->appBar()->findChild<QToolButton *>(u"appBarBack"_s);
    QVERIFY(back && back->isVisible());
    QTest::mouseClick(back, Qt::LeftButton);
    QTRY_VERIFY(!rig.page<PlaylistEditPage>());
}

// Three ways to leave, which have to end in the same question.
void TestPlaylists::leavingUnsavedChangesAsks_data()
{
    QTest::addColumn<QString>("way");
    QTest::newRow("back arrow") << u"arrow"_s;
    QTest::newRow("Escape") << u"escape"_s;
    QTest::newRow("Alt+Left") << u"altLeft"_s;
}

void TestPlaylists::leavingUnsavedChangesAsks()
{
    // Unsaved changes are not thrown away without a question; Cancel is the default.
    QFETCH(QString, way);
    // A small window on purpose: the question's panel has to fit into it, which is checked below.
    Scene scene({600, 500}, [](sim::FrameSimulator &rest) {
        addPictures(rest, u"default"_s, 2);
        rest.addPlaylist(playlist::create(u"P"_s));
    });
    QVERIFY(scene.page);
    // Leaves the editor in the way named by the row. The keys are sent to the picture grid after
    // it was given the focus, so they have to work from inside the page. The lambda does not wait;
    // each caller checks what follows.
    const auto leave = [&](PlaylistEditPage *editor) {
        if (way == u"arrow") {
            QToolButton *back = editor->appBar()->findChild<QToolButton *>(u"appBarBack"_s);
            QTest::mouseClick(back, Qt::LeftButton);
        } else if (way == u"escape") {
            editor->grid()->setFocus();
            QTest::keyClick(editor->grid(), Qt::Key_Escape);
        } else {
            editor->grid()->setFocus();
            QTest::keyClick(editor->grid(), Qt::Key_Left, Qt::AltModifier);
        }
    };
    // Nothing changed: it leaves at once.
    PlaylistEditPage *editor = scene.openEditor(u"P"_s);
    QVERIFY(editor);
    leave(editor);
    QTRY_VERIFY(!scene.rig.page<PlaylistEditPage>());
    QVERIFY(!scene.dialog<DiscardChangesDialog>());

    // A picture picked, then taken out again: nothing to lose either.
    editor = scene.openEditor(u"P"_s);
    QVERIFY(editor);
    clickPicture(editor, u"p001.jpg"_s);
    clickPicture(editor, u"p001.jpg"_s);
    // Changes are judged by comparing the list with what was read, not by whether anything was
    // clicked: picking and dropping the same picture ends where it began.
    QVERIFY(!editor->session().hasUnsavedChanges());
    clickPicture(editor, u"p002.jpg"_s);
    QVERIFY(editor->session().hasUnsavedChanges());
    leave(editor);
    DiscardChangesDialog *question = nullptr;
    // The assignment inside the macro keeps the dialog once it is there. The extra parentheses
    // mark it as an assignment that is meant.
    QTRY_VERIFY((question = scene.dialog<DiscardChangesDialog>()));
    QCOMPARE(question->title(), u"Discard changes?"_s);
    QVERIFY(question->button(DiscardChangesDialog::Outcome::Cancel)->isDefault());
    // Inside the smallest window.
    const QRect panel(question->panel()->mapTo(question->window(), QPoint()),
                      question->panel()->size());
    QVERIFY(question->window()->rect().contains(panel));
    // Escape keeps the work: the editor stays with its pick.
    QTest::keyClick(question, Qt::Key_Escape);
    QTRY_VERIFY(!scene.dialog<DiscardChangesDialog>());
    QCOMPARE(scene.rig.page<PlaylistEditPage>(), editor);
    QCOMPARE(editor->session().items().size(), 1);

    // The question must come again after it was answered with Cancel.
    leave(editor);
    QVERIFY(test::answerDiscardQuestion(&scene.rig.app->window(), u"discard"_s));
    QTRY_VERIFY(!scene.rig.page<PlaylistEditPage>());
    // Discarding writes nothing: the frame's playlist is as empty as it was created.
    QVERIFY(playlist::items(storedPlaylist(scene.rest(), u"P"_s)).isEmpty());
}

void TestPlaylists::editorGridAsksAgainForFailures()
{
    // A thumbnail that failed is asked for again when its album is listed afresh, and a tap on
    // its tile asks at once (and picks the picture, as any tap does).
    Scene scene({1300, 860}, [](sim::FrameSimulator &rest) {
        addPictures(rest, u"default"_s, 3);
        addPictures(rest, u"Travel"_s, 1);
        rest.addPlaylist(playlist::create(u"P"_s));
        // Counted faults run out. p002.jpg fails for its first two requests and p003.jpg for its
        // first, and the next request for each succeeds. They are set before the editor opens, so
        // the very first thumbnails meet them.
        sim::Fault gone;
        gone.status = 404;
        gone.count = 2;
        rest.setFault(u"/gallerys/default/p002.jpg"_s, gone);
        rest.setFault(u"/gallerys/default/p003.jpg"_s, {.status = 404, .count = 1});
    });
    QVERIFY(scene.page);
    PlaylistEditPage *editor = scene.openEditor(u"P"_s);
    QVERIFY(editor);
    PictureGrid *grid = editor->grid();
    QTRY_COMPARE(grid->gridModel()->pictures().size(), 3);
    using Kind = PictureGrid::TileLook::Kind;
    // Tiles are numbered from 0: tile 1 is p002.jpg and tile 2 is p003.jpg. The longer timeout
    // leaves room for the thumbnails to be asked for and fail.
    QTRY_COMPARE_WITH_TIMEOUT(grid->tileLook(1).kind, Kind::Failed, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(grid->tileLook(2).kind, Kind::Failed, 10000);

    // The tap on p003 asks again, and picks it.
    clickPicture(editor, u"p003.jpg"_s);
    QVERIFY(isChecked(editor, u"p003.jpg"_s));
    QTRY_COMPARE(grid->tileLook(2).kind, Kind::Picture);

    // Another album and back: p002 is asked again (its second failure), then once more.
    QTest::mouseClick(albumTab(editor, u"Travel"_s), Qt::LeftButton);
    QTRY_COMPARE(editor->session().currentAlbum(), u"Travel"_s);
    QTRY_VERIFY(!editor->session().isLoadingImages());
    QTest::mouseClick(albumTab(editor, u"default"_s), Qt::LeftButton);
    // The album is checked as well as the loading flag, because the flag alone would also be false
    // before the change of album has begun.
    QTRY_VERIFY(!editor->session().isLoadingImages() &&
                editor->session().currentAlbum() == u"default"_s);
    QTRY_COMPARE_WITH_TIMEOUT(grid->tileLook(1).kind, Kind::Failed, 10000);
    QTest::mouseClick(albumTab(editor, u"Travel"_s), Qt::LeftButton);
    QTRY_VERIFY(!editor->session().isLoadingImages());
    QTest::mouseClick(albumTab(editor, u"default"_s), Qt::LeftButton);
    QTRY_VERIFY(!editor->session().isLoadingImages() &&
                editor->session().currentAlbum() == u"default"_s);
    // The third request for p002.jpg: both counted failures are used up, so now the picture
    // appears.
    QTRY_COMPARE_WITH_TIMEOUT(grid->tileLook(1).kind, Kind::Picture, 10000);
    // With no thumbnail outstanding the grid must not go on animating.
    QVERIFY(!grid->isSpinning());
}

// Reorders the selected list with the mouse and the keyboard. Each step starts from the order the
// one before left behind, written as the digits of the file names.
void TestPlaylists::dragAndKeysReorder()
{
    EditorScene scene({1300, 860}, [](sim::FrameSimulator &rest) {
        addPictures(rest, u"default"_s, 3);
        rest.addPlaylist(
            playlistWith(u"P"_s, {playlist::item(u"/gallerys/default/p001.jpg"_s, 60),
                                  playlist::item(u"/gallerys/default/p002.jpg"_s, 60),
                                  playlist::item(u"/gallerys/default/p003.jpg"_s, 60)}));
    });
    QVERIFY(scene.page);
    PlaylistEditPage *editor = scene.openEditor(u"P"_s);
    QVERIFY(editor);
    const auto order = [editor] {
        QString names;
        for (const QString &path : itemPaths(editor->session().items()))
            names += path.at(path.size() - 5); // the digit of "p00N.jpg"
        return names;
    };
    QCOMPARE(order(), u"123"_s);
    // Only the handle drags: pressing the row's name and moving changes nothing.
    PlaylistItemList *list = editor->itemList();
    // Rectangles of rows and handles are in viewport coordinates, so the mouse events are sent to
    // the viewport and not to the list.
    QWidget *area = list->viewport();
    QList<QModelIndex> rows = editor->itemRows();
    const QPoint name = list->nameRect(rows.at(0)).center();
    const QPoint last = list->visualRect(rows.at(2)).bottomLeft();
    QTest::mousePress(area, Qt::LeftButton, {}, name);
    // The move event is built by hand to carry the held left button, which is what makes it part
    // of a drag.
    QMouseEvent over(QEvent::MouseMove, last, area->mapToGlobal(last), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(area, &over);
    QTest::mouseRelease(area, Qt::LeftButton, {}, last);
    QCOMPARE(order(), u"123"_s);
    // The first row's handle dropped below the last row: first to the end.
    const QPoint handle = list->handleRect(rows.at(0)).center();
    QTest::mousePress(area, Qt::LeftButton, {}, handle);
    // Two pixels above the bottom edge of the last row, so in its lower half: the drop goes below
    // that row and not above it.
    const QPoint below = list->visualRect(rows.at(2)).bottomLeft() + QPoint(10, -2);
    QMouseEvent move(QEvent::MouseMove, below, area->mapToGlobal(below), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(area, &move);
    // The line that marks the drop place shows during the drag and must be gone after the release.
    QVERIFY(editor->findChild<QWidget *>(u"dropLine"_s)->isVisible());
    QTest::mouseRelease(area, Qt::LeftButton, {}, below);
    QCOMPARE(order(), u"231"_s);
    QVERIFY(!editor->findChild<QWidget *>(u"dropLine"_s)->isVisible());
    // From the keyboard: Alt+Up on the last row's handle, and the focus follows the picture.
    rows = editor->itemRows();
    // The handle belongs to the current row, so choosing the row decides which picture the keys
    // move.
    list->setCurrentIndex(rows.at(2));
    QWidget *grip = editor->findChild<QWidget *>(u"dragHandle"_s);
    grip->setFocus();
    // The order was 231, so the last row is p001.jpg; one place up gives 213.
    QTest::keyClick(grip, Qt::Key_Up, Qt::AltModifier);
    QCOMPARE(order(), u"213"_s);
    QWidget *focused = QApplication::focusWidget();
    QVERIFY(focused);
    QCOMPARE(focused->objectName(), u"dragHandle"_s);
    // The focused handle now stands for the moved picture, so a second key press goes on with the
    // same one, as the Alt+Down below shows.
    QCOMPARE(focused->property("path").toString(), u"/gallerys/default/p001.jpg"_s);
    QTest::keyClick(focused, Qt::Key_Down, Qt::AltModifier);
    QCOMPARE(order(), u"231"_s);
    // The close button removes its row.
    rows = editor->itemRows();
    // The first of 231 is p002.jpg; without it 31 is left.
    list->setCurrentIndex(rows.at(0));
    QTest::mouseClick(editor->findChild<QToolButton *>(u"itemRemove"_s), Qt::LeftButton);
    QCOMPARE(order(), u"31"_s);
}

void TestPlaylists::listKeysAndNames()
{
    EditorScene scene({1300, 860}, [](sim::FrameSimulator &rest) {
        addPictures(rest, u"default"_s, 2);
        rest.addPicture(u"default"_s, u"p003_L.jpg"_s, jpeg());
        rest.addPlaylist(
            playlistWith(u"P"_s, {playlist::item(u"/gallerys/default/p001.jpg"_s, 60),
                                  playlist::item(u"/gallerys/default/p002.jpg"_s, 300),
                                  playlist::item(u"/gallerys/default/p003_L.jpg"_s, 60)}));
    });
    QVERIFY(scene.page);
    PlaylistEditPage *editor = scene.openEditor(u"P"_s);
    QVERIFY(editor);
    // The file names differ in length here, so the digit is found from the front: four characters
    // on from the "/" of "/p00N".
    const auto order = [editor] {
        QString names;
        for (const QString &path : itemPaths(editor->session().items()))
            names += path.at(path.indexOf(u"/p00"_s) + 4);
        return names;
    };
    PlaylistItemList *list = editor->itemList();
    // A screen reader hears each row's picture and display time, and the list by its heading.
    QAccessibleInterface *view = QAccessible::queryAccessibleInterface(list);
    QCOMPARE(view->text(QAccessible::Name), u"Selected (3)"_s);
    QCOMPARE(list->model()->index(1, 0).data(Qt::AccessibleTextRole).toString(),
             u"p002.jpg, 5 min"_s);
    QCOMPARE(list->model()->index(2, 0).data(PlaylistItemsModel::LandscapeRole).toBool(), true);
    // On the list itself: the arrows choose a row, Alt+Down moves it, Delete removes it.
    list->setFocus();
    QTRY_VERIFY(list->hasFocus());
    // The first row is current without having been chosen.
    QCOMPARE(list->currentIndex().row(), 0);
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(list->currentIndex().row(), 1);
    QTest::keyClick(list, Qt::Key_Down, Qt::AltModifier);
    // p002.jpg was in the middle and is now last.
    QCOMPARE(order(), u"132"_s);
    QCOMPARE(list->currentIndex().row(), 2); // the row moved stays the current one
    // Both buttons name the picture of the current row, so a screen reader user knows what they
    // act on.
    QCOMPARE(list->handleButton()->accessibleName(), u"Move p002.jpg"_s);
    QCOMPARE(list->removeButton()->accessibleName(), u"Remove p002.jpg"_s);
    QTest::keyClick(list, Qt::Key_Down, Qt::AltModifier); // already last: nothing moves
    QCOMPARE(order(), u"132"_s);
    // The current row is still p002.jpg, so that is the one to go.
    QTest::keyClick(list, Qt::Key_Delete);
    QCOMPARE(order(), u"13"_s);
    QCOMPARE(editor->selectedHeading()->text(), u"Selected (2)"_s);
    // A click on a row's painted close button removes that row, current or not.
    list->setCurrentIndex(list->model()->index(0, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->removeRect(list->model()->index(1, 0)).center());
    QCOMPARE(order(), u"1"_s);
    // The pictures' thumbnails come from the window's thumbnail service.
    const QString url = list->model()->index(0, 0).data(PlaylistItemsModel::UrlRole).toString();
    // Thumbnails are asked for in device pixels, so the size is scaled by the pixel ratio; the
    // status is looked up by address and size together.
    const int side = PlaylistItemList::thumbnailSize * list->devicePixelRatioF();
    QTRY_COMPARE(scene.rig.app->context().thumbnails.status(url, QSize(side, side)),
                 ThumbnailService::Status::Ready);
}

// The device screen's section ------------------------------------------------------------------

void TestPlaylists::sectionMenuPlaysAndStops()
{
    Scene scene({1300, 860}, [](sim::FrameSimulator &rest) {
        rest.addSamplePictures(u"Travel"_s, 2);
        rest.addPlaylist(
            playlistWith(u"Evening"_s, {playlist::item(u"/gallerys/Travel/sample_02.jpg"_s, 300),
                                        playlist::item(u"/gallerys/Travel/sample_01.jpg"_s, 600)}));
    });
    QVERIFY(scene.page);
    PlaylistSection *section = scene.page->playlistsSlot();
    QTRY_COMPARE(section->rows().size(), 1);
    QWidget *row = section->rows().first();
    // The event is built once and sent again for the second menu.
    QContextMenuEvent click(QContextMenuEvent::Mouse, row->rect().center(),
                            row->mapToGlobal(row->rect().center()));
    QApplication::sendEvent(row, &click);
    QTRY_VERIFY(scene.menu());
    // Not playing: no "Stop".
    QCOMPARE(menuEntries(scene.menu()), (QStringList{u"Play"_s, u"Edit"_s, u"Delete"_s}));
    QVERIFY(chooseFromMenu(scene.menu(), u"playlistMenuPlay"_s));
    QTRY_COMPARE(scene.lastMessage(), u"Playlist started"_s);
    QCOMPARE(scene.rest().playingPlaylist(), u"Evening"_s);
    // The playlist's first item is shown, which is deliberately not the first picture of the
    // album.
    QCOMPARE(scene.rest().currentImage(), u"/gallerys/Travel/sample_02.jpg"_s);

    // Once the device holder hears it plays, the menu offers "Stop".
    QTRY_VERIFY_WITH_TIMEOUT(section->isPlaylistPlaying(u"Evening"_s), 10000);
    QTRY_VERIFY(!scene.menu());
    // The row is fetched again, as the one from before may have been replaced in the meantime.
    row = section->rows().first();
    QApplication::sendEvent(row, &click);
    QTRY_VERIFY(scene.menu());
    QCOMPARE(menuEntries(scene.menu()),
             (QStringList{u"Play"_s, u"Stop"_s, u"Edit"_s, u"Delete"_s}));
    QVERIFY(chooseFromMenu(scene.menu(), u"playlistMenuStop"_s));
    QTRY_COMPARE(scene.lastMessage(), u"Playlist stopped"_s);
    QCOMPARE(countRequests(scene.rest(), "POST", u"/stop"_s), 1);
    // Stopping when the frame plays nothing is the frame's refusal, on orange.
    QTRY_VERIFY(!scene.menu());
    row = section->rows().first();
    QTest::keyClick(row, Qt::Key_F10, Qt::ShiftModifier); // the keyboard opens the menu too
    QTRY_VERIFY(scene.menu());
}

// The first item decides: without a path there the playlist is not played, even if a good picture
// follows, as the second row has it.
void TestPlaylists::unplayablePlaylists_data()
{
    QTest::addColumn<QJsonArray>("list");
    QTest::newRow("no pictures") << QJsonArray();
    QTest::newRow("first item without a path") << QJsonArray{
        QJsonObject{{u"duration"_s, 60}}, playlist::item(u"/gallerys/Travel/sample_01.jpg"_s, 60)};
    QTest::newRow("first item with an empty path") << QJsonArray{playlist::item(QString(), 60)};
}

void TestPlaylists::unplayablePlaylists()
{
    QFETCH(QJsonArray, list);
    Scene scene({1300, 860}, [&](sim::FrameSimulator &rest) {
        rest.addSamplePictures(u"Travel"_s, 1);
        rest.addPlaylist(playlistWith(u"Odd"_s, list));
        // The second playlist has no "list" member at all and must be treated like an empty one.
        rest.addPlaylist(QJsonObject{{u"name"_s, u"No list"_s}});
    });
    QVERIFY(scene.page);
    PlaylistSection *section = scene.page->playlistsSlot();
    QTRY_COMPARE(section->rows().size(), 2);
    for (QWidget *row : section->rows()) {
        QContextMenuEvent click(QContextMenuEvent::Mouse, row->rect().center(),
                                row->mapToGlobal(row->rect().center()));
        QApplication::sendEvent(row, &click);
        QTRY_VERIFY(scene.menu());
        // Both rows give the same message, so its text could be left over from the row before. The
        // longer history proves that this choice brought a new one.
        const int shown = int(scene.rig.messageBar().history().size());
        QVERIFY(chooseFromMenu(scene.menu(), u"playlistMenuPlay"_s));
        QTRY_COMPARE(scene.rig.messageBar().history().size(), shown + 1);
        QCOMPARE(scene.lastMessage(), u"Playlist is empty"_s);
        QCOMPARE(scene.rig.messageBar().currentTone(), MessageBar::Tone::Orange);
        QTRY_VERIFY(!scene.menu());
    }
    // The refusal is made by the application; the frame is not asked to show anything.
    QCOMPARE(countRequests(scene.rest(), "POST", u"/show"_s), 0);
}

void TestPlaylists::sectionCreatesAndDeletes()
{
    Scene scene({1300, 860});
    QVERIFY(scene.page);
    PlaylistSection *section = scene.page->playlistsSlot();
    QTRY_COMPARE(section->message(), u"No playlists"_s);
    QVERIFY(section->createButton()->isEnabled());
    QCOMPARE(section->createButton()->toolTip(), u"Create Playlist"_s);
    QTest::mouseClick(section->createButton(), Qt::LeftButton);
    auto *dialog = scene.dialog<CreatePlaylistDialog>();
    QVERIFY(dialog);
    QCOMPARE(dialog->title(), u"Create Playlist"_s);
    QCOMPARE(dialog->nameField()->placeholderText(), u"Enter name"_s);
    QTRY_COMPARE(QApplication::focusWidget(), dialog->nameField());
    // Empty: neither "Create" nor Enter does anything.
    QVERIFY(test::clickDialogButton(dialog, u"create"_s));
    QTest::keyClick(dialog->nameField(), Qt::Key_Return);
    QTest::qWait(50);
    QCOMPARE(scene.dialog<CreatePlaylistDialog>(), dialog);
    QCOMPARE(countRequests(scene.rest(), "PUT", u"/playlist"_s), 0);
    // A name with a space around it is taken as typed; Enter creates.
    QTest::keyClicks(dialog->nameField(), u" Trip "_s);
    QTest::keyClick(dialog->nameField(), Qt::Key_Return);
    QTRY_COMPARE(scene.lastMessage(), u"\" Trip \" created"_s);
    QTRY_COMPARE(section->rows().size(), 1);
    // The whole record is compared, so the name must be stored with its spaces and the other
    // members as the application creates them.
    QCOMPARE(storedPlaylist(scene.rest(), u" Trip "_s), playlist::create(u" Trip "_s));

    // Delete from the row's menu, after the question.
    QWidget *row = section->rows().first();
    QContextMenuEvent click(QContextMenuEvent::Mouse, row->rect().center(),
                            row->mapToGlobal(row->rect().center()));
    QApplication::sendEvent(row, &click);
    QTRY_VERIFY(scene.menu());
    QVERIFY(chooseFromMenu(scene.menu(), u"playlistMenuDelete"_s));
    QTRY_VERIFY(scene.dialog<DeleteConfirmDialog>());
    auto *confirm = scene.dialog<DeleteConfirmDialog>();
    QCOMPARE(confirm->title(), u"Delete Playlist"_s);
    QVERIFY(confirm->findChildren<QLabel *>().size() > 0);
    QVERIFY(test::clickDialogButton(confirm, u"delete"_s));
    QTRY_COMPARE(scene.lastMessage(), u"\" Trip \" deleted"_s);
    QTRY_COMPARE(section->message(), u"No playlists"_s);

    // A failed creation says why, on red.
    sim::Fault refused;
    // Limited to PUT: only the creation fails.
    refused.method = "PUT";
    refused.status = 500;
    scene.rest().setFault(u"/playlist"_s, refused);
    QTest::mouseClick(section->createButton(), Qt::LeftButton);
    dialog = scene.dialog<CreatePlaylistDialog>();
    QVERIFY(dialog);
    QTest::keyClicks(dialog->nameField(), u"Again"_s);
    QVERIFY(test::clickDialogButton(dialog, u"create"_s));
    // The device screen shows the error with its "Exception: " prefix, unlike the playlists
    // screen, which has a fixed text for this.
    QTRY_COMPARE(scene.lastMessage(),
                 u"Exception: Unable to create playlist. Please try again later."_s);
    QCOMPARE(scene.rig.messageBar().currentTone(), MessageBar::Tone::Red);
}

void TestPlaylists::rowOpensTheEditor()
{
    Scene scene({1300, 860}, [](sim::FrameSimulator &rest) {
        addPictures(rest, u"default"_s, 1);
        rest.addPlaylist(playlist::create(u"Morning"_s));
    });
    QVERIFY(scene.page);
    PlaylistSection *section = scene.page->playlistsSlot();
    QTRY_COMPARE(section->rows().size(), 1);
    // Counted before the editor opens, so that the one extra reading after the save can be told
    // from earlier ones.
    const int lists = countRequests(scene.rest(), "GET", u"/playlist/list"_s);
    QWidget *row = section->rows().first();
    row->setFocus();
    QTest::keyClick(row, Qt::Key_Return);
    QTRY_VERIFY(scene.rig.page<PlaylistEditPage>());
    PlaylistEditPage *editor = scene.rig.page<PlaylistEditPage>();
    QCOMPARE(editor->appBar()->title(), u"Edit: Morning"_s);
    // The editor was opened by its row and not by openEditor(), so the test waits for the load
    // itself; the save button is enabled once the playlist is read.
    QTRY_VERIFY(editor->saveButton()->isEnabled());
    clickPicture(editor, u"p001.jpg"_s);
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    // Saved: back on the device screen, whose list is read again.
    QTRY_COMPARE(scene.rig.page<DevicePage>(), scene.page);
    QTRY_COMPARE(countRequests(scene.rest(), "GET", u"/playlist/list"_s), lists + 1);
}

// The same actions at a width of 700, where the device screen uses its compact layout.
void TestPlaylists::compactRowsAct()
{
    Scene scene({700, 900}, [](sim::FrameSimulator &rest) {
        rest.addPlaylist(playlist::create(u"Morning"_s));
    });
    QVERIFY(scene.page);
    QVERIFY(!scene.page->isWideLayout());
    PlaylistSection *section = scene.page->playlistsSlot();
    QTRY_COMPARE(section->rows().size(), 1);
    // A narrow window offers what a wide one does: the row's menu, and the editor.
    QWidget *row = section->rows().first();
    QVERIFY(row->focusPolicy() & Qt::TabFocus);
    QContextMenuEvent click(QContextMenuEvent::Mouse, row->rect().center(),
                            row->mapToGlobal(row->rect().center()));
    QApplication::sendEvent(row, &click);
    QTRY_VERIFY(scene.menu());
    QTest::keyClick(scene.menu(), Qt::Key_Escape);
    QTRY_VERIFY(!scene.menu());
    QTest::mouseClick(row, Qt::LeftButton);
    QTRY_VERIFY(scene.rig.page<PlaylistEditPage>());
    // Nothing was changed in the editor, so it leaves without asking.
    scene.rig.navigator().maybePop();
    QTRY_VERIFY(!scene.rig.page<PlaylistEditPage>());
    // The compact header's plus still creates; its buttons have no tooltips.
    QVERIFY(section->createButton()->isEnabled());
    QCOMPARE(section->createButton()->toolTip(), QString());
}

// The playlists screen -------------------------------------------------------------------------

void TestPlaylists::screenColumns_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("columns");
    QTest::newRow("600") << 600 << 2;
    QTest::newRow("601") << 601 << 3;
    QTest::newRow("800") << 800 << 3;
    QTest::newRow("801") << 801 << 4;
    QTest::newRow("1200") << 1200 << 4;
    QTest::newRow("1201") << 1201 << 6;
}

// Checks the rule by itself first, then that a window of that width really lays out its cards by
// it.
void TestPlaylists::screenColumns()
{
    QFETCH(int, width);
    QFETCH(int, columns);
    QCOMPARE(PlaylistsPageSession::crossAxisCount(width), columns);
    EditorScene scene({width, 760}, [](sim::FrameSimulator &rest) {
        // Seven is one more than the largest column count, so there is a second row at every
        // width.
        for (int i = 1; i <= 7; ++i)
            rest.addPlaylist(playlist::create(u"List %1"_s.arg(i)));
    });
    QVERIFY(scene.page);
    startDetached(scene.rig.navigator().pushNamed(routes::playlists), routes::playlists);
    auto *screen = scene.rig.page<PlaylistsPage>();
    QVERIFY(screen);
    QTRY_COMPARE(screen->cards().size(), 7);
    QTRY_COMPARE(screen->columns(), columns);
    // Square cards, side by side in the first row.
    QWidget *first = screen->cards().at(0);
    QCOMPARE(first->width(), first->height());
    // Counting from 0, the card at index `columns` is the first of the second row and the one
    // before it the last of the first row.
    QTRY_VERIFY(screen->cards().at(columns)->y() > first->y()); // once laid out
    QCOMPARE(screen->cards().at(columns - 1)->y(), first->y());
}

void TestPlaylists::screenCards()
{
    EditorScene scene({1000, 760}, [](sim::FrameSimulator &rest) {
        rest.addPlaylist(playlistWith(u"Evening"_s, {playlist::item(u"/gallerys/a/b.jpg"_s, 60),
                                                     playlist::item(u"/gallerys/a/c.jpg"_s, 60)}));
        // Two incomplete records as a frame might hold them: one with nothing but a name, and one
        // without a name. Each must still get a card.
        rest.addPlaylist(QJsonObject{{u"name"_s, u"Bare"_s}});
        rest.addPlaylist(QJsonObject{{u"type"_s, u"clock"_s}, {u"list"_s, QJsonArray()}});
    });
    QVERIFY(scene.page);
    startDetached(scene.rig.navigator().pushNamed(routes::playlists), routes::playlists);
    auto *screen = scene.rig.page<PlaylistsPage>();
    QVERIFY(screen);
    QCOMPARE(screen->appBar()->title(), u"Playlist Management"_s);
    QCOMPARE(screen->createButton()->toolTip(), u"Create Playlist"_s);
    QCOMPARE(screen->refreshButton()->toolTip(), u"Refresh (F5)"_s);
    QTRY_COMPARE(screen->cards().size(), 3);
    // The cards are handed out as plain widgets; the cast gives access to their text.
    const auto card = [screen](int i) {
        return static_cast<QAbstractButton *>(screen->cards().at(i));
    };
    QCOMPARE(card(0)->text(), u"Evening"_s);
    QCOMPARE(card(0)->accessibleDescription(), u"Type: duration, Images: 2"_s);
    // A missing type reads as "time", and without a list no number of images is given. An empty
    // list is different: it counts as "Images: 0" on the next card.
    QCOMPARE(card(1)->accessibleDescription(), u"Type: time"_s); // no type, no list
    QCOMPARE(card(2)->text(), u"Unknown"_s);
    QCOMPARE(card(2)->accessibleDescription(), u"Type: clock, Images: 0"_s);
    // A secondary click opens Play, Edit, Delete; never Stop.
    QContextMenuEvent click(QContextMenuEvent::Mouse, card(0)->rect().center(),
                            card(0)->mapToGlobal(card(0)->rect().center()));
    QApplication::sendEvent(card(0), &click);
    QTRY_VERIFY(scene.menu());
    QCOMPARE(menuEntries(scene.menu()), (QStringList{u"Play"_s, u"Edit"_s, u"Delete"_s}));
    scene.menu()->close();
    QTRY_VERIFY(!scene.menu());
    // A long press opens it at the card's top left corner, and opens nothing else.
    QTest::mousePress(card(1), Qt::LeftButton, {}, QPoint(20, 20));
    QTRY_VERIFY(scene.menu());
    // The press was at (20, 20), so a menu opened at the pointer would fail here.
    QCOMPARE(scene.menu()->pos(), card(1)->mapToGlobal(QPoint(0, 0)));
    QTest::mouseRelease(card(1), Qt::LeftButton, {}, QPoint(20, 20));
    QVERIFY(chooseFromMenu(scene.menu(), u"playlistMenuEdit"_s));
    QTRY_VERIFY(scene.rig.page<PlaylistEditPage>());
    // The menu acts on the card that was pressed, the second one.
    QCOMPARE(scene.rig.page<PlaylistEditPage>()->appBar()->title(), u"Edit: Bare"_s);
}

void TestPlaylists::screenCreate()
{
    EditorScene scene({1000, 760});
    QVERIFY(scene.page);
    startDetached(scene.rig.navigator().pushNamed(routes::playlists), routes::playlists);
    auto *screen = scene.rig.page<PlaylistsPage>();
    QVERIFY(screen);
    QTRY_COMPARE(screen->message(), u"no playlists"_s);
    QTest::mouseClick(screen->createButton(), Qt::LeftButton);
    auto *dialog = scene.dialog<CreatePlaylistDialog>();
    QVERIFY(dialog);
    QCOMPARE(dialog->nameField()->placeholderText(), u"Enter playlist name"_s);
    QTRY_COMPARE(QApplication::focusWidget(), dialog->nameField());
    QVERIFY(test::clickDialogButton(dialog, u"confirm"_s));
    // An empty name brings a message here, while the dialog of the device screen's section stays
    // silent; in both the dialog remains open.
    QTRY_COMPARE(scene.lastMessage(), u"Please enter playlist name"_s);
    QCOMPARE(scene.dialog<CreatePlaylistDialog>(), dialog);
    // Enter in the field does nothing here, even with a name.
    QTest::keyClicks(dialog->nameField(), u"Walk"_s);
    QTest::keyClick(dialog->nameField(), Qt::Key_Return);
    // Time for a dialog closed by mistake to be gone before the next check.
    QTest::qWait(50);
    QCOMPARE(scene.dialog<CreatePlaylistDialog>(), dialog);
    QVERIFY(test::clickDialogButton(dialog, u"confirm"_s));
    QTRY_COMPARE(scene.lastMessage(), u"Playlist created successfully"_s);
    // Compared without waiting: when the success message shows, the new card must already be
    // there.
    QCOMPARE(screen->cards().size(), 1);
    // The frame refusing: a fixed text.
    sim::Fault refused;
    refused.method = "PUT";
    refused.status = 500;
    scene.rest().setFault(u"/playlist"_s, refused);
    QTest::mouseClick(screen->createButton(), Qt::LeftButton);
    dialog = scene.dialog<CreatePlaylistDialog>();
    QTest::keyClicks(dialog->nameField(), u"Again"_s);
    QVERIFY(test::clickDialogButton(dialog, u"confirm"_s));
    QTRY_COMPARE(scene.lastMessage(),
                 u"Unable to create playlist. Please try again in a moment."_s);
}

void TestPlaylists::screenDelete()
{
    EditorScene scene({1000, 760}, [](sim::FrameSimulator &rest) {
        rest.addPlaylist(playlist::create(u"Old"_s));
        rest.addPlaylist(playlist::create(u"Keep"_s));
    });
    QVERIFY(scene.page);
    startDetached(scene.rig.navigator().pushNamed(routes::playlists), routes::playlists);
    auto *screen = scene.rig.page<PlaylistsPage>();
    QTRY_COMPARE(screen->cards().size(), 2);
    QWidget *card = screen->cards().first();
    // The menu is opened directly with a record that has nothing but the name, so the deletion has
    // to work by name.
    screen->showPlaylistMenu(Playlist::fromJson({{u"name"_s, u"Old"_s}}),
                             card->mapToGlobal(QPoint()));
    QTRY_VERIFY(scene.menu());
    QVERIFY(chooseFromMenu(scene.menu(), u"playlistMenuDelete"_s));
    QTRY_VERIFY(scene.dialog<DeleteConfirmDialog>());
    auto *confirm = scene.dialog<DeleteConfirmDialog>();
    QVERIFY(confirm->findChild<QLabel *>() != nullptr);
    QStringList texts;
    for (QLabel *label : confirm->findChildren<QLabel *>())
        texts.append(label->text());
    // The question is looked for among all labels of the dialog, whichever of them shows it.
    QVERIFY(texts.contains(
        u"Are you sure you want to delete playlist \"Old\"? This action cannot be undone."_s));
    QVERIFY(test::clickDialogButton(confirm, u"delete"_s));
    QTRY_COMPARE(scene.lastMessage(), u"Playlist deleted successfully"_s);
    QTRY_COMPARE(screen->cards().size(), 1);
    // A failed deletion: a fixed text, and the card stays.
    sim::Fault refused;
    // Limited to DELETE: reading the list still works, and what keeps the card is that the
    // playlist was not deleted.
    refused.method = "DELETE";
    refused.status = 500;
    scene.rest().setFault(u"/playlist"_s, refused);
    screen->showPlaylistMenu(Playlist::fromJson({{u"name"_s, u"Keep"_s}}),
                             screen->mapToGlobal(QPoint()));
    QTRY_VERIFY(scene.menu());
    QVERIFY(chooseFromMenu(scene.menu(), u"playlistMenuDelete"_s));
    QTRY_VERIFY(scene.dialog<DeleteConfirmDialog>());
    QVERIFY(test::clickDialogButton(scene.dialog<DeleteConfirmDialog>(), u"delete"_s));
    QTRY_COMPARE(scene.lastMessage(),
                 u"Unable to delete playlist. Please try again in a moment."_s);
    QCOMPARE(screen->cards().size(), 1);
}

// Two steps: "Exception: " is taken off if the text starts with it, then each "Failed to" becomes
// "Unable to". So "Exception: Failed to play playlist" ends as "Unable to play playlist". A prefix
// further in stays, as the last row shows.
void TestPlaylists::playFailureText_data()
{
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("shown");
    QTest::newRow("prefix and \"Failed to\"")
        << u"Exception: Failed to play playlist"_s << u"Unable to play playlist"_s;
    QTest::newRow("prefix only") << u"Exception: Unable to play playlist. Please try again later."_s
                                 << u"Unable to play playlist. Please try again later."_s;
    QTest::newRow("every \"Failed to\"")
        << u"Failed to read; Failed to play"_s << u"Unable to read; Unable to play"_s;
    QTest::newRow("neither") << u"Device busy"_s << u"Device busy"_s;
    QTest::newRow("prefix not at the start")
        << u"Error: Exception: x"_s << u"Error: Exception: x"_s;
}

void TestPlaylists::playFailureText()
{
    QFETCH(QString, error);
    QFETCH(QString, shown);
    QCOMPARE(PlaylistsPageSession::playFailureText(error), shown);
}

void TestPlaylists::screenPlay()
{
    EditorScene scene({1000, 760}, [](sim::FrameSimulator &rest) {
        rest.addSamplePictures(u"Travel"_s, 1);
        rest.addPlaylist(
            playlistWith(u"Go"_s, {playlist::item(u"/gallerys/Travel/sample_01.jpg"_s, 60)}));
        rest.addPlaylist(playlist::create(u"Empty"_s));
    });
    QVERIFY(scene.page);
    startDetached(scene.rig.navigator().pushNamed(routes::playlists), routes::playlists);
    auto *screen = scene.rig.page<PlaylistsPage>();
    QTRY_COMPARE(screen->cards().size(), 2);
    // Plays a playlist by name from the menu and returns once a new message has come and the menu
    // is gone, so calls can follow one another. The record has no list, so the pictures have to be
    // found by the name.
    const auto play = [&](const QString &name) {
        screen->showPlaylistMenu(Playlist::fromJson({{u"name"_s, name}}),
                                 screen->mapToGlobal(QPoint()));
        QTRY_VERIFY(scene.menu());
        // The number of messages is noted before the choice, so a text left from an earlier call
        // cannot pass for the new one.
        const int shown = int(scene.rig.messageBar().history().size());
        QVERIFY(chooseFromMenu(scene.menu(), u"playlistMenuPlay"_s));
        QTRY_COMPARE(scene.rig.messageBar().history().size(), shown + 1);
        QTRY_VERIFY(!scene.menu());
    };
    play(u"Go"_s);
    QCOMPARE(scene.lastMessage(), u"Playlist started playing"_s);
    QCOMPARE(scene.rest().playingPlaylist(), u"Go"_s);
    play(u"Empty"_s);
    QCOMPARE(scene.lastMessage(), u"Playlist is empty. Please add images first."_s);
    QCOMPARE(scene.rig.messageBar().currentTone(), MessageBar::Tone::Orange);
    // The frame refusing: its text, cleaned.
    sim::Fault refused;
    refused.method = "POST";
    refused.status = 400;
    scene.rest().setFault(u"/show"_s, refused);
    play(u"Go"_s);
    // The "Exception: " prefix is gone, as playFailureText() above has it.
    QCOMPARE(scene.lastMessage(), u"Unable to play playlist. Please try again later."_s);
    QCOMPARE(scene.rig.messageBar().currentTone(), MessageBar::Tone::Orange);
}

void TestPlaylists::screenErrorsAndRetry()
{
    EditorScene scene({1000, 760}, [](sim::FrameSimulator &rest) {
        rest.addPlaylist(playlist::create(u"One"_s));
    });
    QVERIFY(scene.page);
    // Set before the screen opens, so that its very first reading of the list fails.
    sim::Fault refused;
    refused.method = "GET";
    refused.status = 500;
    scene.rest().setFault(u"/playlist/list"_s, refused);
    startDetached(scene.rig.navigator().pushNamed(routes::playlists), routes::playlists);
    auto *screen = scene.rig.page<PlaylistsPage>();
    QVERIFY(screen);
    QTRY_COMPARE(screen->message(), u"Unable to load your playlists right now."_s);
    QVERIFY(screen->retryButton()->isVisible());
    scene.rest().clearFaults();
    QTest::mouseClick(screen->retryButton(), Qt::LeftButton);
    QTRY_COMPARE(screen->cards().size(), 1);
    // The error text must go once the cards are shown.
    QCOMPARE(screen->message(), QString());
    // The frame loses its address: a refresh says so, though playlists were shown.
    const int requests = int(scene.rest().requests().size());
    std::optional<DeviceModel> record = scene.rig.devices().connectedDevice();
    QVERIFY(record);
    // The device stays connected and loses just its address; the rest of the record is kept.
    scene.rig.devices().setConnectedDevice(record->copyWith({.wifiIP = QString()}));
    QTest::mouseClick(screen->refreshButton(), Qt::LeftButton);
    QTRY_COMPARE(screen->message(), u"Device is not connected to WiFi, cannot get content"_s);
    QVERIFY(screen->retryButton()->isVisible());
    // Without an address the screen has to notice by itself, before anything is sent to the frame.
    QCOMPARE(int(scene.rest().requests().size()), requests);
}

QTEST_MAIN(TestPlaylists)
#include "tst_playlists.moc"
