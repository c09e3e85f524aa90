// The batch upload dialog driven as a user drives it, over the device screen of a simulated
// frame on loopback: the upload with a picture that cannot be processed, the file dialog and
// the limit of 99, drops, the editor's round trip, reset, a refused upload, an unknown panel
// size, and closing the dialog while an upload runs.

#include "imaging/image_processor.h"
#include "kit/transfer_progress.h"
#include "screens/editor/image_edit_page.h"
#include "screens/upload/image_upload_dialog.h"
#include "session/edit_session.h"
#include "session/image_upload_session.h"
#include "utils/async.h"

#include "device_screen.h"
#include "screen_rig.h"
#include "task_helpers.h"
#include "test_files.h"
#include "test_pictures.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUrl>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace quillora;

namespace {

// Names the JPEGs still lying in the processor's temporary folder. Returning the names instead of
// a count lets a failed comparison show which ones were left.
QStringList leftTemporaryFiles()
{
    return QDir(ImageProcessor::temporaryFolder()).entryList({u"*.jpg"_s}, QDir::Files);
}

// The content is PNG whatever the file is later called, so a test may give it any name or
// extension.
QByteArray png(int width, int height)
{
    return test::encode(test::gradientPicture(width, height), "PNG");
}

/// The device screen of a frame on WiFi and, over it, the upload dialog for the album "Trip".
/// A picture that compresses the way a photograph does: a gradient with grain.
QByteArray grainyPng(int width, int height, int seed)
{
    QImage image = test::gradientPicture(width, height);
    // A fixed seed gives the same grain on each run, and different seeds give different pictures.
    QRandomGenerator random{quint32(seed)};
    for (int y = 0; y < height; ++y) {
        // Reading a line as QRgb relies on gradientPicture returning an image with 32 bits per
        // pixel.
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // bounded(64) yields 0 to 63, so the grain runs from -32 to 31.
            const int grain = int(random.bounded(64)) - 32;
            // Clamping keeps a channel from wrapping: 250 + 31 would be 281 and becomes 255, 5 -
            // 32 becomes 0. Blue is set to a constant 100.
            line[x] = qRgb(std::clamp(qRed(line[x]) + grain, 0, 255),
                           std::clamp(qGreen(line[x]) + grain, 0, 255), 100);
        }
    }
    // Noise compresses badly, so the picture stays large enough for an upload over a slow link to
    // be observed midway.
    return test::encode(image, "PNG");
}

/// The upload dialog over a screen of a frame already connected (as the device screen leaves
/// it: the frame's panel read), for the album "Trip".
struct UploadScene
{
    // Width and height describe the simulated frame's panel, window the application window. The
    // album is added here because the dialog opened later uploads into it by name.
    explicit UploadScene(int width = 800, int height = 480, QSize window = {1100, 800})
        : screen(window, identity(width, height))
        , rig(screen.rig)
    {
        screen.rest->addAlbum(u"Trip"_s);
    }

    // Static because it is called from the initializer list, before the members exist.
    static sim::FrameIdentity identity(int width, int height)
    {
        sim::FrameIdentity id;
        id.name = u"Hallway"_s;
        id.width = width;
        id.height = height;
        return id;
    }

    ~UploadScene()
    {
        // The dialog's waiter writes its result here: it ends before the scene does.
        if (dialog)
            dialog->closeWith(std::nullopt);
    }

    sim::FrameSimulator &rest() { return *screen.rest; }

    /// Opens the screen, then the dialog with `initial`; the dialog once it shows them.
    bool open(const QStringList &initial)
    {
        // Each step that fails returns false, so the caller's QVERIFY around open ends the test
        // instead of running on with a null dialog.
        if (!test::await(rig.devices().getDeviceInfo(screen.rest->address())))
            return false;
        device = screen.showBase();
        if (!device)
            return false;
        // No captures: the coroutine outlives this function.
        auto showing = [](UploadScene *scene, QStringList files) -> QCoro::Task<> {
            // The scene and the files come in as parameters, which are kept in the coroutine's
            // frame; captures would sit in the lambda object, which is gone once open returns. The
            // callback is a local of that frame too and lasts until the result is written.
            std::function<void()> uploaded = [scene] { ++scene->uploadedRuns; };
            QCoro::Task<bool> running = showImageUploadDialog(
                scene->rig.app->context(), scene->device, u"Trip"_s, files, uploaded);
            // Resumes when the dialog has closed, so result stays empty for as long as it is open.
            scene->result = co_await std::move(running);
        };
        // Nobody awaits the task: open has to go on and find the dialog while the coroutine is
        // still suspended.
        startDetached(showing(this, initial), u"upload dialog"_s);
        if (!QTest::qWaitFor([&] { return test::topDialog<ImageUploadDialog>(device); }))
            return false;
        // Kept in a QPointer, which turns null when the dialog is deleted; the destructor relies
        // on that to know whether something is left to close.
        dialog = test::topDialog<ImageUploadDialog>(device);
        // The dialog can be on screen before its pictures are read, so the count is polled. For an
        // empty list it holds at once.
        return QTest::qWaitFor([&] { return dialog->session().count() == initial.size(); });
    }

    QString picture(const QString &name, QSize size = {160, 120})
    {
        return test::writeFile(files, name, png(size.width(), size.height()));
    }

    /// Clicks `trigger`, checks the file dialog and chooses `paths` in it.
    bool choose(QAbstractButton *trigger, const QStringList &paths)
    {
        test::clickInView(trigger);
        QFileDialog *chooser = nullptr;
        // The file dialog is looked up by object name under the main window. Visibility is checked
        // too, because findChild also returns a hidden dialog.
        if (!QTest::qWaitFor([&] {
                chooser = rig.app->window().findChild<QFileDialog *>(u"uploadImagesFileDialog"_s);
                return chooser && chooser->isVisible();
            }))
            return false;
        if (chooser->nameFilters() != QStringList{u"Images (*.jpg *.jpeg *.png *.gif *.webp)"_s} ||
            chooser->fileMode() != QFileDialog::ExistingFiles)
            return false;
        // Only bare file names are typed below, so the folder has to be set first for them to
        // resolve.
        chooser->setDirectory(files.path());
        QStringList quoted;
        for (const QString &path : paths)
            quoted.append(u'"' + QFileInfo(path).fileName() + u'"');
        // This is the object name of the line edit inside Qt's own widget dialog. A native file
        // dialog has no such child, and the function then returns false.
        auto *name = chooser->findChild<QLineEdit *>(u"fileNameEdit"_s);
        if (!name)
            return false;
        // Several files are entered as quoted names separated by spaces, for example "m000.png"
        // "m001.png".
        name->setText(quoted.join(u' '));
        QTest::keyClick(name, Qt::Key_Return);
        return QTest::qWaitFor([&] { return !chooser || !chooser->isVisible(); });
    }

    // Returns an empty string before the first message, so it can be polled; calling last() on an
    // empty list is not allowed.
    QString lastMessage()
    {
        const QStringList &shown = rig.messageBar().history();
        return shown.isEmpty() ? QString() : shown.last();
    }

    // Counts what reached the simulated frame, so 0 proves that nothing was sent.
    int uploadRequests() { return test::requestCount(rest(), u"/image/uploadMulti"_s); }

    // Members are initialized in the order declared. The reference rig is bound to a part of
    // screen, so screen has to stay above it.
    test::ScreenRig screen;
    test::AppRig &rig;
    QTemporaryDir files;
    /// The screen the dialog is opened from.
    QWidget *device = nullptr;
    QPointer<ImageUploadDialog> dialog;
    // Has three states: empty while the dialog is open, true after an upload, false when it was
    // closed without one.
    std::optional<bool> result;
    // A counter rather than a flag, so that a callback run twice would be noticed.
    int uploadedRuns = 0;
};

// Plays a whole drop by hand: the enter event first, then the drop at the same point. Both are
// sent synchronously, so the mime data on the stack outlives them; a target that kept the pointer
// for later would be left with a dangling one.
void dropOnto(QWidget *target, const QStringList &paths)
{
    QMimeData data;
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls.append(QUrl::fromLocalFile(path));
    data.setUrls(urls);
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &dropped);
}

} // namespace

// init runs before and cleanup after each test and each table row. A scene is local to its test,
// so it is already destroyed when cleanup looks at the temporary folder.
class TestImageUploadDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void uploadSkipsWhatCannotBeProcessed();
    void onePicture();
    void limit_data();
    void limit();
    void drop();
    void editResetAndRemove();
    void failedUploadKeepsTheBatch();
    void unknownPanelSize();
    void closeDuringUpload();
    void progressOverASlowLinkAndCancel();
    void discardQuestion_data();
    void discardQuestion();
};

void TestImageUploadDialog::initTestCase()
{
    test::initDeviceScreenTests(u"tst_image_upload_dialog"_s);
}

// Clears the stored settings so that an orientation or fill chosen in one test does not become the
// starting point of the next.
void TestImageUploadDialog::init()
{
    test::resetSettings();
}

// Polls, because a closed dialog may leave work that ends a little later. A file that stays behind
// fails the test that has just run.
void TestImageUploadDialog::cleanup()
{
    // Whatever happened, the batch's temporary files are gone.
    QTRY_COMPARE(leftTemporaryFiles(), QStringList());
}

// Follows a batch of three whose middle file is no picture, from the flag on its card through the
// refused edit to the upload of the other two.
void TestImageUploadDialog::uploadSkipsWhatCannotBeProcessed()
{
    UploadScene scene;
    const QString first = scene.picture(u"first.png"_s);
    const QString broken = test::writeFile(scene.files, u"broken.jpg"_s, "not a picture");
    const QString third = scene.picture(u"third.png"_s, QSize(120, 160));
    QVERIFY(scene.open({first, broken, third}));
    ImageUploadDialog *dialog = scene.dialog;
    QCOMPARE(dialog->titleLabel()->text(), u"Upload to Trip"_s);
    QCOMPARE(dialog->accessibleName(), u"Upload to Trip"_s);
    QVERIFY(dialog->clearButton()->isVisible());
    QCOMPARE(dialog->clearButton()->text(), u"Clear"_s);
    QCOMPARE(dialog->summaryLabel()->text(), u"3 images selected"_s);
    QVERIFY(dialog->grid()->isVisible());
    QVERIFY(!dialog->emptyBox()->isVisible());
    QCOMPARE(dialog->grid()->model()->rowCount(), 3);
    // The file that is no picture is flagged at once, with the reason, and left out.
    QTRY_COMPARE(dialog->grid()->model()->index(1, 0).data(Qt::AccessibleTextRole).toString(),
                 u"broken.jpg, picture 2 of 3, not uploaded: Unable to process this image"_s);
    QCOMPARE(dialog->grid()->model()->index(0, 0).data(Qt::AccessibleTextRole).toString(),
             u"first.png, picture 1 of 3"_s);
    // Portrait on an 800 × 480 panel: cells at most 150 wide, 0.6 as wide as high.
    QCOMPARE(dialog->maxCellWidth(), 150);
    // The ratio is 480 / 800 = 0.6, for example 150 by 250. The tolerance of 0.02 leaves room for
    // rounding to whole pixels.
    const QRect cell = dialog->grid()->visualRect(dialog->grid()->model()->index(0, 0));
    QVERIFY2(
        cell.width() <= 150 && qAbs(double(cell.width()) / cell.height() - 0.6) < 0.02,
        qPrintable(u"%1x%2"_s.arg(QString::number(cell.width()), QString::number(cell.height()))));
    QVERIFY(dialog->settingButton(u"portrait"_s)->isChecked());
    QVERIFY(dialog->settingButton(u"cover"_s)->isChecked());
    // The fill colour matters only when a picture does not cover the panel, so its section is
    // hidden until contain is chosen.
    QVERIFY(!dialog->fillColorSection()->isVisible());
    // The button counts what can be sent, 3 - 1 = 2, whereas the summary above counts all three.
    QTRY_COMPARE(dialog->uploadButton()->text(), u"Upload 2 Images"_s);
    QCOMPARE(dialog->uploadButton()->height(), 48);

    // The editor refuses it with the reason; nothing opens.
    dialog->grid()->setCurrentIndex(dialog->grid()->model()->index(1, 0));
    // The edit button belongs to the current card, which is why the current index is moved to the
    // broken picture before the click.
    QTest::mouseClick(dialog->cardEditButton(), Qt::LeftButton);
    QTRY_COMPARE(scene.lastMessage(), u"broken.jpg: Unable to process this image"_s);
    // Proving that nothing opens needs some time in which an editor could have appeared.
    QTest::qWait(100);
    QVERIFY(!scene.rig.page<ImageEditPage>());
    QVERIFY(dialog->isVisible());

    // The batch goes as contain on black.
    QTest::mouseClick(dialog->settingButton(u"contain"_s), Qt::LeftButton);
    QVERIFY(dialog->fillColorSection()->isVisible());
    QTest::mouseClick(dialog->settingButton(u"#000000"_s), Qt::LeftButton);
    QVERIFY(dialog->settingButton(u"#000000"_s)->isChecked());
    QVERIFY(!dialog->settingButton(u"#FFFFFF"_s)->isChecked());

    // Records the button's text at each change of the session. The connection must exist before
    // the click, since polling could miss the short-lived "Uploading...".
    QStringList labels;
    QObject::connect(&dialog->session(), &ImageUploadSession::changed, dialog,
                     [&] { labels.append(dialog->uploadButton()->text()); });
    QTest::mouseClick(dialog->uploadButton(), Qt::LeftButton);
    // The result names what was left out.
    QTRY_COMPARE(scene.lastMessage(),
                 u"Uploaded 2 of 3 pictures; skipped broken.jpg: Unable to process this image"_s);
    QCOMPARE(labels.first(), u"Uploading..."_s);
    QTRY_COMPARE(scene.result, std::optional<bool>(true));
    QCOMPARE(scene.uploadedRuns, 1);
    // The dialog is deleted, not merely hidden, so the raw pointer taken above must not be used
    // from here on.
    QVERIFY(!scene.dialog);

    // Both pictures travel in a single request.
    QCOMPARE(scene.uploadRequests(), 1);
    const QList<sim::StoredPicture> stored = scene.rest().pictures(u"Trip"_s);
    QCOMPARE(stored.size(), 2);
    // The stored name carries the settings: 13 digits, CONTAIN with the chosen colour without its
    // "#", and P for portrait.
    for (const sim::StoredPicture &picture : stored)
        QVERIFY2(QRegularExpression(u"^[0-9]{13}_CONTAIN000000_P\\.jpg$"_s)
                     .match(picture.name)
                     .hasMatch(),
                 qPrintable(picture.name));
    QVERIFY(scene.rest().protocolErrors().isEmpty());
    QCOMPARE(leftTemporaryFiles(), QStringList());
}

void TestImageUploadDialog::onePicture()
{
    UploadScene scene;
    QVERIFY(scene.open({scene.picture(u"only.png"_s)}));
    // The wording is fixed and just the number changes, so a single picture also reads "Images".
    QCOMPARE(scene.dialog->uploadButton()->text(), u"Upload 1 Images"_s);
    QCOMPARE(scene.dialog->summaryLabel()->text(), u"1 images selected"_s);
    // Enter on the upload button sends, as a click does.
    scene.dialog->uploadButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(scene.dialog->uploadButton(), Qt::Key_Space);
    QTRY_COMPARE(scene.lastMessage(), u"Successfully uploaded 1 images"_s);
    QTRY_COMPARE(scene.result, std::optional<bool>(true));
    QCOMPARE(scene.rest().pictures(u"Trip"_s).size(), 1);
}

// The limit governs what is added later, not what the dialog is opened with. The room left is 99
// minus the present count, but not below 0: from 0 it takes 99 of 120, from 99 it takes 0 of 3,
// and from 120 it takes 0 of 1 while the 120 stay.
void TestImageUploadDialog::limit_data()
{
    QTest::addColumn<int>("initial");
    QTest::addColumn<int>("chosen");
    QTest::addColumn<int>("total");
    QTest::addColumn<QString>("message");

    QTest::newRow("120 into an empty batch")
        << 0 << 120 << 99 << u"Maximum 99 images. Added first 99 of 120."_s;
    QTest::newRow("3 more into 99") << 99 << 3 << 99 << u"Maximum 99 images. Added first 0 of 3."_s;
    QTest::newRow("1 more into 120 from the start")
        << 120 << 1 << 120 << u"Maximum 99 images. Added first 0 of 1."_s;
}

void TestImageUploadDialog::limit()
{
    QFETCH(int, initial);
    QFETCH(int, chosen);
    QFETCH(int, total);
    QFETCH(QString, message);

    UploadScene scene;
    // Encoded once and written many times; the tiny size keeps a batch of 120 quick to load.
    const QByteArray picture = png(16, 12);
    QStringList first;
    // Numbers are padded to three digits, so 7 gives i007.png and name order equals number order.
    // The prefixes i and m keep the two sets from overwriting each other.
    for (int i = 0; i < initial; ++i)
        first.append(
            test::writeFile(scene.files, u"i%1.png"_s.arg(i, 3, 10, QChar(u'0')), picture));
    QStringList more;
    for (int i = 0; i < chosen; ++i)
        more.append(test::writeFile(scene.files, u"m%1.png"_s.arg(i, 3, 10, QChar(u'0')), picture));
    QVERIFY(scene.open(first));
    ImageUploadDialog *dialog = scene.dialog;
    // An empty batch offers the big box as its trigger, a filled one the button for more.
    QAbstractButton *trigger = initial == 0 ? dialog->emptyBox() : dialog->addMoreButton();
    if (initial == 0)
        QCOMPARE(dialog->emptyBox()->accessibleName(), u"Add Images"_s);
    else
        QCOMPARE(dialog->addMoreButton()->text(), u"Add More Images"_s);
    QVERIFY(scene.choose(trigger, more));
    QTRY_COMPARE(scene.lastMessage(), message);
    QCOMPARE(scene.rig.messageBar().currentTone(), MessageBar::Tone::Orange);
    QTRY_COMPARE(dialog->session().count(), total);
    // Waits once the total is reached, so that a picture added beyond the limit would still show
    // up in the second comparison.
    QTest::qWait(100);
    QCOMPARE(dialog->session().count(), total);
    QCOMPARE(dialog->summaryLabel()->text(), u"%1 images selected"_s.arg(total));
    // The first 99 are m000 to m098, so the last one kept has index 98.
    if (initial == 0)
        QCOMPARE(dialog->session().entries().last().item.file(), more.at(98));
    QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
    // The batch holds pictures, so closing asks first, and the result arrives after "discard" is
    // answered.
    QVERIFY(test::answerDiscardQuestion(scene.device, u"discard"_s));
    QTRY_COMPARE(scene.result, std::optional<bool>(false));
    QCOMPARE(scene.uploadRequests(), 0);
}

void TestImageUploadDialog::drop()
{
    UploadScene scene;
    QVERIFY(scene.open({}));
    ImageUploadDialog *dialog = scene.dialog;
    QVERIFY(dialog->emptyBox()->isVisible());
    QVERIFY(!dialog->clearButton()->isVisible());
    QCOMPARE(dialog->uploadButton()->text(), u"Upload 0 Images"_s);
    QVERIFY(!dialog->uploadButton()->isEnabled());
    // The text file is to be left out without a word, and the upper-case extension of b.PNG is to
    // be accepted.
    const QString notes = test::writeFile(scene.files, u"notes.txt"_s, "hello");
    const QString a = scene.picture(u"a.png"_s);
    const QString b = scene.picture(u"b.PNG"_s);
    // Remembers the message count, so that the drop below can be shown to have added none.
    const qsizetype messages = scene.rig.messageBar().history().size();

    // Hovering files show the overlay; leaving hides it.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(a)});
    // Events are sent straight to the dialog, with no real drag behind them, so enter and leave
    // can be checked one at a time.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(dialog, &enter);
    QVERIFY(dialog->isDragging());
    QVERIFY(dialog->dragOverlay()->isVisible());
    QCOMPARE(dialog->dragOverlay()->findChild<QLabel *>(u"uploadDragText"_s)->text(),
             u"Release to add images"_s);
    QDragLeaveEvent leave;
    QApplication::sendEvent(dialog, &leave);
    QVERIFY(!dialog->dragOverlay()->isVisible());

    // The pictures keep the order of the drop once the text file is skipped: a, then b.
    dropOnto(dialog, {notes, a, b});
    QVERIFY(!dialog->isDragging());
    QTRY_COMPARE(dialog->session().count(), 2);
    QCOMPARE(dialog->session().entries().at(0).item.file(), a);
    QCOMPARE(dialog->session().entries().at(1).item.file(), b);
    // Gives a late message the time to appear before the count is compared.
    QTest::qWait(100);
    QCOMPARE(scene.rig.messageBar().history().size(), messages);
    QVERIFY(dialog->grid()->isVisible());

    // "Clear" empties the batch.
    QTest::mouseClick(dialog->clearButton(), Qt::LeftButton);
    // Compared without waiting: the batch is emptied within the click, and no question is asked.
    QCOMPARE(dialog->session().count(), 0);
    QVERIFY(dialog->emptyBox()->isVisible());
    // Escape closes the dialog with false.
    QTest::keyClick(dialog->emptyBox(), Qt::Key_Escape);
    QTRY_COMPARE(scene.result, std::optional<bool>(false));
}

// Takes one picture through the editor and back, then resets and removes it, and checks at each
// stage what belongs to that picture and what to the batch.
void TestImageUploadDialog::editResetAndRemove()
{
    UploadScene scene(1200, 1600);
    const QString first = scene.picture(u"first.png"_s);
    const QString second = scene.picture(u"second.png"_s);
    QVERIFY(scene.open({first, second}));
    ImageUploadDialog *dialog = scene.dialog;
    // Kept to tell the edited bytes from the file's own, and to check later that reset restores
    // exactly these.
    const QByteArray original = dialog->session().entries().at(0).item.fileBytes();
    // 1200 / 1600 is 0.75 in portrait; in landscape the sides swap and give 4 / 3.
    QCOMPARE(dialog->deviceAspectRatio(), 0.75);

    // The current card's buttons are real, named buttons reached by Tab; reset is hidden.
    QListView *grid = dialog->grid();
    QTRY_COMPARE(grid->currentIndex().row(), 0);
    QVERIFY(dialog->cardEditButton()->isVisible());
    QCOMPARE(dialog->cardEditButton()->accessibleName(), u"Edit first.png"_s);
    QCOMPARE(dialog->cardRemoveButton()->accessibleName(), u"Remove first.png"_s);
    QVERIFY(!dialog->cardResetButton()->isVisible());
    grid->setFocus(Qt::TabFocusReason);
    // Tab leaves the grid for the card's first button instead of moving to the next picture.
    QTest::keyClick(grid, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), dialog->cardEditButton());

    // Enter on the grid opens the editor for the current picture; it frames it as landscape.
    grid->setFocus(Qt::TabFocusReason);
    QTest::keyClick(grid, Qt::Key_Return);
    QTRY_VERIFY(scene.rig.page<ImageEditPage>());
    ImageEditPage *editor = scene.rig.page<ImageEditPage>();
    // The dialog is hidden while the editor is open and comes back when the editor is done.
    QVERIFY(!dialog->isVisible());
    QCOMPARE(editor->session().displaySettings(), DisplaySettings());
    // The orientation is a setting of the batch, the rotation an edit of this picture. The first
    // therefore changes the dialog's settings below, while the second picture's options stay
    // untouched.
    editor->session().setOrientation(u"landscape"_s);
    editor->session().rotateBy(90);
    editor->done();
    QTRY_VERIFY(dialog->isVisible());
    // The whole batch is landscape now; the edited picture holds the editor's JPEG.
    QCOMPARE(dialog->session().displaySettings().orientation, u"landscape"_s);
    QVERIFY(dialog->settingButton(u"landscape"_s)->isChecked());
    // A landscape cell may be 200 wide, against 150 in portrait.
    QCOMPARE(dialog->maxCellWidth(), 200);
    QCOMPARE(dialog->deviceAspectRatio(), 4.0 / 3.0);
    // A copy of the entry, so it still holds the edited state whatever happens to the batch
    // afterwards.
    const ImageItem edited = dialog->session().entries().at(0).item;
    QVERIFY(edited.options().hasChanges());
    QVERIFY(edited.bytes() != original);
    // Different bytes alone could be garbage; decoding them shows that the editor handed back a
    // real picture.
    QVERIFY(!test::decode(edited.bytes()).isNull());
    QVERIFY(!dialog->session().entries().at(1).item.options().hasChanges());
    // Replacing the entry must not move the selection, or the card buttons would act on another
    // picture.
    QCOMPARE(grid->currentIndex().row(), 0);
    QTRY_VERIFY(dialog->cardResetButton()->isVisible());
    QCOMPARE(dialog->cardResetButton()->accessibleName(), u"Reset first.png"_s);

    // Reset brings the file's bytes back and hides the reset button.
    QTest::mouseClick(dialog->cardResetButton(), Qt::LeftButton);
    // Checked without polling, because reset finishes within the click.
    QCOMPARE(dialog->session().entries().at(0).item.bytes(), original);
    QVERIFY(!dialog->session().entries().at(0).item.options().hasChanges());
    QVERIFY(!dialog->cardResetButton()->isVisible());
    // Reset undoes the picture's edits but not the batch's orientation, although both came from
    // the same visit to the editor.
    QCOMPARE(dialog->session().displaySettings().orientation, u"landscape"_s);

    // Delete removes the current picture; the keyboard stays on the grid.
    grid->setFocus(Qt::TabFocusReason);
    QTest::keyClick(grid, Qt::Key_Delete);
    QCOMPARE(dialog->session().count(), 1);
    QCOMPARE(dialog->session().entries().at(0).item.file(), second);
    // After the removal the next picture becomes current by itself, and the card buttons take its
    // name.
    QTRY_VERIFY(grid->currentIndex().isValid());
    QCOMPARE(dialog->cardEditButton()->accessibleName(), u"Edit second.png"_s);
    QCOMPARE(dialog->summaryLabel()->text(), u"1 images selected"_s);
    QTest::mouseClick(dialog->cardRemoveButton(), Qt::LeftButton);
    QCOMPARE(dialog->session().count(), 0);
    QVERIFY(dialog->emptyBox()->isVisible());
    // The batch is empty by now, so the dialog closes without a question.
    QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
    QTRY_COMPARE(scene.result, std::optional<bool>(false));
}

void TestImageUploadDialog::failedUploadKeepsTheBatch()
{
    UploadScene scene;
    QVERIFY(scene.open({scene.picture(u"a.png"_s), scene.picture(u"b.png"_s)}));
    ImageUploadDialog *dialog = scene.dialog;
    // A count of 1 makes the fault strike a single time, so the retry below succeeds without
    // clearing it.
    scene.rest().setFault(u"/image/uploadMulti"_s, {.status = 500, .body = "full", .count = 1});
    QTest::mouseClick(dialog->uploadButton(), Qt::LeftButton);
    QTRY_COMPARE(scene.lastMessage(), u"Unable to upload images."_s);
    // The button is disabled during an upload. The retry has to wait for it, because a click on a
    // disabled button does nothing.
    QTRY_VERIFY(dialog->uploadButton()->isEnabled());
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->session().count(), 2);
    QCOMPARE(dialog->uploadButton()->text(), u"Upload 2 Images"_s);
    QCOMPARE(scene.uploadedRuns, 0);
    // An empty result means that the dialog's caller is still waiting.
    QVERIFY(!scene.result);
    QVERIFY(scene.rest().pictures(u"Trip"_s).isEmpty());
    // Not polled: the temporary files must be gone by the time the dialog accepts another upload,
    // not just some time later.
    QCOMPARE(leftTemporaryFiles(), QStringList());

    // The retry goes through.
    QTest::mouseClick(dialog->uploadButton(), Qt::LeftButton);
    QTRY_COMPARE(scene.result, std::optional<bool>(true));
    QCOMPARE(scene.rest().pictures(u"Trip"_s).size(), 2);
}

void TestImageUploadDialog::unknownPanelSize()
{
    // A panel of 0 by 0 stands for an unknown size. No ratio can be computed from it, so 0.75 is
    // used.
    UploadScene scene(0, 0);
    QVERIFY(scene.open({scene.picture(u"a.png"_s)}));
    ImageUploadDialog *dialog = scene.dialog;
    QCOMPARE(dialog->deviceAspectRatio(), 0.75);
    QTest::mouseClick(dialog->settingButton(u"landscape"_s), Qt::LeftButton);
    QCOMPARE(dialog->session().displaySettings().orientation, u"landscape"_s);
    // The orientation does change in the session, but the fallback ratio is not turned around, and
    // the cell width stays at the portrait 150.
    QCOMPARE(dialog->deviceAspectRatio(), 0.75);
    QCOMPARE(dialog->maxCellWidth(), 150);
    // Nothing can be framed for a panel of unknown size: the editor does not open.
    QTest::mouseClick(dialog->cardEditButton(), Qt::LeftButton);
    // The editor must not open even with a delay, so the check waits before looking for it.
    QTest::qWait(200);
    QVERIFY(!scene.rig.page<ImageEditPage>());
    QVERIFY(dialog->isVisible());
    QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
    QVERIFY(test::answerDiscardQuestion(scene.device, u"discard"_s));
    QTRY_COMPARE(scene.result, std::optional<bool>(false));
}

void TestImageUploadDialog::closeDuringUpload()
{
    UploadScene scene;
    QVERIFY(scene.open({scene.picture(u"a.png"_s), scene.picture(u"b.png"_s)}));
    ImageUploadDialog *dialog = scene.dialog;
    // Holding the answer back for 600 ms leaves time to close the dialog while the request is
    // under way.
    scene.rest().setFault(u"/image/uploadMulti"_s, {.delay = 600ms});
    const qsizetype messages = scene.rig.messageBar().history().size();
    QTest::mouseClick(dialog->uploadButton(), Qt::LeftButton);
    // The text and the disabled state are in place as soon as the click returns, which rules out a
    // second upload by a double click.
    QCOMPARE(dialog->uploadButton()->text(), u"Uploading..."_s);
    QVERIFY(!dialog->uploadButton()->isEnabled());
    // The dialog stays usable while the pictures are processed and sent.
    QVERIFY(dialog->closeButton()->isEnabled());
    QTest::mouseClick(dialog->settingButton(u"contain"_s), Qt::LeftButton);
    QVERIFY(dialog->fillColorSection()->isVisible());
    // Waits until the frame has received the request; closing earlier would test a different
    // moment.
    QTRY_COMPARE(scene.uploadRequests(), 1);
    QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
    // The caller gets false at once, though the pictures still arrive afterwards. No discard
    // question is answered here, unlike when a filled batch is closed at rest.
    QTRY_COMPARE(scene.result, std::optional<bool>(false));

    // The upload ends all the same, quietly.
    QTRY_COMPARE(scene.rest().pictures(u"Trip"_s).size(), 2);
    QTRY_COMPARE(leftTemporaryFiles(), QStringList());
    // Leaves time for a late callback or message, so that the two comparisons below can prove
    // there was none.
    QTest::qWait(200);
    QCOMPARE(scene.uploadedRuns, 0);
    QCOMPARE(scene.rig.messageBar().history().size(), messages);
    QVERIFY(!test::topDialog<ImageUploadDialog>(scene.device));
}

// Uploads the same batch twice: first so slowly that the progress can be inspected and cancelled,
// then faster and to the end.
void TestImageUploadDialog::progressOverASlowLinkAndCancel()
{
    // The smallest window the screens are made for; the frame behind slow WiFi.
    UploadScene scene(800, 480, QSize(600, 500));
    scene.rest().setLinkProfile({});
    QStringList files;
    // The index doubles as the seed, so the four pictures differ.
    for (int i = 0; i < 4; ++i)
        files.append(test::writeFile(scene.files, u"grain%1.png"_s.arg(i), grainyPng(800, 480, i)));
    QVERIFY(scene.open(files));
    ImageUploadDialog *dialog = scene.dialog;
    TransferProgress *progress = dialog->uploadProgress();
    QVERIFY(!progress->isVisible());
    // Set after the dialog has opened, so the slow rate applies to the upload and not to the
    // loading of the screen.
    scene.rest().setLinkProfile({.upRate = 20 * 1000, .downRate = 20 * 1000});

    // Mid-upload: a determinate bar with a name and a value for screen readers, the picture
    // being taken, and Cancel.
    QTest::mouseClick(dialog->uploadButton(), Qt::LeftButton);
    // The whole state is awaited in one condition, visible, above 0 % and naming a picture,
    // because these need not come true together. The long timeout covers the processing before the
    // first bytes move.
    QTRY_VERIFY_WITH_TIMEOUT(progress->isVisible() && progress->percent() > 0 &&
                                 progress->text().startsWith(u"Uploading: Picture "_s),
                             60000);
    // Together with the condition above, this shows that the transfer was caught midway.
    QVERIFY(progress->percent() < 100);
    QVERIFY2(QRegularExpression(u"^Uploading: Picture [1-4] of 4 · [0-9]+ %$"_s)
                 .match(progress->text())
                 .hasMatch(),
             qPrintable(progress->text()));
    // The bottom right corner is mapped into the dialog's coordinates: in the small window the
    // progress row must not be pushed off the edge.
    QVERIFY(dialog->rect().contains(progress->mapTo(dialog, progress->rect().bottomRight())));
    // Asks for what a screen reader would get; the result is null when the widget has no
    // accessible interface.
    QAccessibleInterface *bar = QAccessible::queryAccessibleInterface(progress->bar());
    QVERIFY(bar);
    QCOMPARE(bar->role(), QAccessible::ProgressBar);
    QCOMPARE(bar->text(QAccessible::Name), u"Upload progress"_s);
    QVERIFY(bar->valueInterface());
    // No events are processed between the two readings, so both must show the same percentage.
    QCOMPARE(bar->valueInterface()->currentValue().toInt(), progress->percent());
    QVERIFY(progress->cancelButton()->isVisible());
    // The policy is a set of flags. Masking it accepts any policy that includes Tab, such as
    // StrongFocus.
    QCOMPARE(progress->cancelButton()->focusPolicy() & Qt::TabFocus, Qt::TabFocus);

    // Cancel ends the request; the batch stays and no temporary file is left.
    QTest::mouseClick(progress->cancelButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(scene.lastMessage(), u"Upload cancelled"_s, 20000);
    // The message may come before the session has finished winding down, so its state is polled as
    // well.
    QTRY_VERIFY(!dialog->session().isUploading());
    QVERIFY(!progress->isVisible());
    QCOMPARE(dialog->session().count(), 4);
    QCOMPARE(leftTemporaryFiles(), QStringList());
    // A cancelled request leaves nothing behind on the frame, not even the pictures already
    // transferred.
    QVERIFY(scene.rest().pictures(u"Trip"_s).isEmpty());

    // Again, at 100 KB/s, to the end: the bar rises to 100 % and the batch arrives.
    scene.rest().setLinkProfile({.upRate = 100 * 1000, .downRate = 100 * 1000});
    // The values are collected through the signal, since the dialog closes after a successful
    // upload and the bar could be gone before it is seen at 100.
    QList<int> values;
    QObject::connect(progress->bar(), &QProgressBar::valueChanged, dialog,
                     [&values](int value) { values.append(value); });
    QTest::mouseClick(dialog->uploadButton(), Qt::LeftButton);
    // Sending the batch at this rate takes far longer than the default five seconds of
    // QTRY_COMPARE.
    QTRY_COMPARE_WITH_TIMEOUT(scene.lastMessage(), u"Successfully uploaded 4 images"_s, 90000);
    QCOMPARE(scene.rest().pictures(u"Trip"_s).size(), 4);
    QVERIFY(values.contains(100));
}

// Creates a full QApplication, which the widgets need. The remaining two slots can be defined
// below it, because the class already declares them.
QTEST_MAIN(TestImageUploadDialog)
#include "tst_image_upload_dialog.moc"

void TestImageUploadDialog::discardQuestion_data()
{
    // One column naming the way out; discardQuestion turns it into a click, a key press or a step
    // back.
    QTest::addColumn<QString>("way");
    QTest::newRow("close button") << u"close"_s;
    QTest::newRow("Escape") << u"escape"_s;
    QTest::newRow("back") << u"back"_s;
}

// Leaves a filled batch twice in the same way, first declining the question and then accepting it,
// and ends with an empty batch that must not ask.
void TestImageUploadDialog::discardQuestion()
{
    // A batch with pictures in it is not thrown away without a question; Cancel is the default,
    // and Enter or Escape keep the batch.
    QFETCH(QString, way);
    UploadScene scene(800, 480, QSize(600, 500));
    QVERIFY(scene.open({scene.picture(u"a.png"_s), scene.picture(u"b.png"_s)}));
    ImageUploadDialog *dialog = scene.dialog;
    // Kept as a function because the same way out is used twice. "back" goes through the
    // navigator, which gives the dialog the chance to refuse.
    const auto leave = [&] {
        if (way == u"close")
            QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
        else if (way == u"escape")
            QTest::keyClick(dialog->grid(), Qt::Key_Escape);
        else
            scene.rig.navigator().maybePop();
    };
    leave();
    DiscardChangesDialog *question = nullptr;
    // The assignment inside the condition is intended: it polls until the question appears and
    // keeps the pointer for the checks below.
    QTRY_VERIFY((question = test::topDialog<DiscardChangesDialog>(scene.device)));
    QCOMPARE(question->title(), u"Discard changes?"_s);
    QVERIFY(question->button(DiscardChangesDialog::Outcome::Cancel)->isDefault());
    QCOMPARE(question->button(DiscardChangesDialog::Outcome::Discard)->text(), u"Discard"_s);
    // Inside the smallest window, with its buttons on screen.
    const QRect panel(question->panel()->mapTo(question->window(), QPoint()),
                      question->panel()->size());
    // The panel is measured in window coordinates and has to lie inside the 600 by 500 window as a
    // whole.
    QVERIFY(question->window()->rect().contains(panel));
    // Enter presses Cancel: the batch stays.
    QTest::keyClick(question->focusWidget() ? question->focusWidget() : question, Qt::Key_Return);
    QTRY_VERIFY(!test::topDialog<DiscardChangesDialog>(scene.device));
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->session().count(), 2);
    // Declining the question must not end the dialog, so its caller has no result yet.
    QVERIFY(!scene.result);

    // Asked again, and now discarded.
    leave();
    QVERIFY(test::answerDiscardQuestion(scene.device, u"discard"_s));
    QTRY_COMPARE(scene.result, std::optional<bool>(false));
    QCOMPARE(scene.uploadRequests(), 0);

    // An empty batch closes without a question.
    UploadScene empty;
    QVERIFY(empty.open({}));
    QTest::mouseClick(empty.dialog->closeButton(), Qt::LeftButton);
    // No answer is given here, so a question appearing by mistake would leave the result empty and
    // let the wait time out.
    QTRY_COMPARE(empty.result, std::optional<bool>(false));
}
