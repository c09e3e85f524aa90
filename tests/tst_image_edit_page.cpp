// The image editor screen driven as a user would: the picture in its frame, the panels, the
// history buttons, "Hold to Compare", and "Done" giving back the framed picture.

#include "imaging/edit_renderer.h"
#include "kit/confirm_dialog.h"
#include "screens/editor/edit_canvas.h"
#include "screens/editor/image_edit_page.h"
#include "session/edit_session.h"
#include "utils/async.h"

#include "app_rig.h"

#include <QApplication>
#include <QBuffer>
#include <QImageWriter>
#include <QLabel>
#include <QLoggingCategory>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;
using namespace quillora;

namespace {

QByteArray quartersPng(QSize size = {600, 900})
{
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    const int w = size.width() / 2;
    const int h = size.height() / 2;
    p.fillRect(0, 0, w, h, Qt::red);
    p.fillRect(w, 0, w, h, Qt::green);
    p.fillRect(0, h, w, h, Qt::blue);
    p.fillRect(w, h, w, h, Qt::white);
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(image);
    return bytes;
}

/// The editor opened on top of the discovery screen, as the send screen opens it.
struct EditorScene
{
    explicit EditorScene(EditRequest request, QSize window = {1200, 800})
        : rig(window)
    {
        rig.start();
        startDetached(
            [](EditorScene *scene, AppContext &context, EditRequest r) -> QCoro::Task<> {
                scene->result = co_await ImageEditPage::open(context, std::move(r));
                scene->closed = true;
            }(this, rig.app->context(), std::move(request)),
            u"editor"_s);
        page = rig.page<ImageEditPage>();
        ready = page && QTest::qWaitFor([&] { return page->canvas()->hasPicture(); }, 5000);
    }

    template <typename W> W *find(const QString &name) const
    {
        return page ? page->findChild<W *>(name) : nullptr;
    }

    test::AppRig rig;
    QPointer<ImageEditPage> page;
    bool ready = false;
    bool closed = false;
    std::optional<EditResult> result;
};

EditRequest request(int width = 1200, int height = 1600)
{
    return {.imageBytes = quartersPng(),
            .displaySettings = {},
            .initialOptions = {},
            .deviceWidth = width,
            .deviceHeight = height};
}

} // namespace

class TestImageEditPage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void doneGivesTheFramedPicture();
    void cancelGivesNothing();
    void cancelAfterEditsAsks_data();
    void cancelAfterEditsAsks();
    void noPictureIsSaidSo();
    void historyButtonsAndCompare();
    void panelsChangeTheEdits();
    void unknownPanelKeepsTheScreenOpen();
};

void TestImageEditPage::initTestCase()
{
    QCoreApplication::setOrganizationName(u"QuilloraTest"_s);
    QCoreApplication::setApplicationName(u"tst_image_edit_page"_s);
}

void TestImageEditPage::doneGivesTheFramedPicture()
{
    EditorScene scene(request());
    QVERIFY(scene.ready);
    // The frame has the panel's proportions: 3 : 4, 80 % of the view's height.
    const QRectF frame = scene.page->canvas()->frameRect();
    QCOMPARE(frame.height(), 0.8 * scene.page->canvas()->height());
    QVERIFY(std::abs(frame.width() / frame.height() - 0.75) < 1e-9);

    // Turned right and mirrored, then Done.
    QTest::mouseClick(scene.find<QPushButton>(u"editTab_transform"_s), Qt::LeftButton);
    QTest::mouseClick(scene.find<QPushButton>(u"editRotateRight"_s), Qt::LeftButton);
    QTest::mouseClick(scene.find<QPushButton>(u"editFlipHorizontal"_s), Qt::LeftButton);
    QTest::mouseClick(scene.find<QPushButton>(u"editDone"_s), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(scene.closed, 10000);
    QVERIFY(scene.result);
    QCOMPARE(scene.result->options.rotation, 90.0);
    QVERIFY(scene.result->options.horizontalFlip);
    QImage picture;
    QVERIFY(picture.loadFromData(scene.result->bytes, "JPEG"));
    QCOMPARE(picture.size(), QSize(1200, 1600));
    // Mirrored then turned right is a transpose: white top left, red bottom right.
    const QColor topLeft = picture.pixelColor(60, 400);
    QVERIFY2(topLeft.red() > 200 && topLeft.green() > 200 && topLeft.blue() > 200,
             qPrintable(topLeft.name()));
    const QColor bottomRight = picture.pixelColor(1140, 1200);
    QVERIFY2(bottomRight.red() > 200 && bottomRight.green() < 60, qPrintable(bottomRight.name()));
}

void TestImageEditPage::cancelGivesNothing()
{
    EditorScene scene(request());
    QVERIFY(scene.ready);
    QTest::mouseClick(scene.find<QToolButton>(u"editCancel"_s), Qt::LeftButton);
    QTRY_VERIFY(scene.closed);
    QVERIFY(!scene.result);
}

void TestImageEditPage::cancelAfterEditsAsks_data()
{
    QTest::addColumn<QString>("way");
    QTest::newRow("Cancel") << u"cancel"_s;
    QTest::newRow("Escape") << u"escape"_s;
    QTest::newRow("back") << u"back"_s;
}

void TestImageEditPage::cancelAfterEditsAsks()
{
    // Edits are not thrown away without a question; Cancel (of the question) is the default.
    QFETCH(QString, way);
    EditorScene scene(request(), QSize(600, 500));
    QVERIFY(scene.ready);
    const auto cancel = [&] {
        if (way == u"cancel")
            QTest::mouseClick(scene.find<QToolButton>(u"editCancel"_s), Qt::LeftButton);
        else if (way == u"escape")
            QTest::keyClick(scene.page->canvas(), Qt::Key_Escape);
        else
            scene.rig.navigator().maybePop();
    };
    QTest::mouseClick(scene.find<QPushButton>(u"editTab_transform"_s), Qt::LeftButton);
    QTest::mouseClick(scene.find<QPushButton>(u"editRotateRight"_s), Qt::LeftButton);
    QVERIFY(scene.page->session().hasChanges());
    cancel();
    DiscardChangesDialog *question = nullptr;
    QTRY_VERIFY((question = qobject_cast<DiscardChangesDialog *>(
                     OverlayDialog::topDialog(&scene.rig.app->window()))));
    QCOMPARE(question->title(), u"Discard changes?"_s);
    QVERIFY(question->button(DiscardChangesDialog::Outcome::Cancel)->isDefault());
    const QRect panel(question->panel()->mapTo(question->window(), QPoint()),
                      question->panel()->size());
    QVERIFY(question->window()->rect().contains(panel));
    // Kept: the editor stays with its edit.
    QVERIFY(question->button(DiscardChangesDialog::Outcome::Cancel));
    QTest::mouseClick(question->button(DiscardChangesDialog::Outcome::Cancel), Qt::LeftButton);
    QTRY_VERIFY(!OverlayDialog::topDialog(&scene.rig.app->window()));
    QVERIFY(!scene.closed);
    QCOMPARE(scene.page->session().currentOptions().rotation, 90.0);

    // Undone, nothing is lost: it leaves at once.
    QTest::mouseClick(scene.find<QToolButton>(u"editUndo"_s), Qt::LeftButton);
    QVERIFY(!scene.page->session().hasChanges());
    QTest::mouseClick(scene.find<QPushButton>(u"editRotateRight"_s), Qt::LeftButton);
    cancel();
    QTRY_VERIFY((question = qobject_cast<DiscardChangesDialog *>(
                     OverlayDialog::topDialog(&scene.rig.app->window()))));
    QTest::mouseClick(question->button(DiscardChangesDialog::Outcome::Discard), Qt::LeftButton);
    QTRY_VERIFY(scene.closed);
    QVERIFY(!scene.result);
}

void TestImageEditPage::noPictureIsSaidSo()
{
    // Bytes that are no picture: the editor says so instead of showing an empty frame, and
    // "Done" says so again rather than doing nothing without a word.
    EditRequest broken = request();
    broken.imageBytes = QByteArray("not a picture");
    EditorScene scene(broken);
    QTRY_COMPARE(scene.rig.messageBar().history().value(0), u"Unable to process this image"_s);
    scene.page->done();
    QTRY_COMPARE(scene.rig.messageBar().history().size(), 2);
    QCOMPARE(scene.rig.messageBar().history().last(), u"Unable to process this image"_s);
    QVERIFY(!scene.closed);
}

void TestImageEditPage::historyButtonsAndCompare()
{
    EditorScene scene(request());
    QVERIFY(scene.ready);
    auto *undo = scene.find<QToolButton>(u"editUndo"_s);
    auto *redo = scene.find<QToolButton>(u"editRedo"_s);
    QVERIFY(!undo->isEnabled() && !redo->isEnabled());

    // A drag on the picture pans it: one history entry.
    EditCanvas *canvas = scene.page->canvas();
    const QPoint middle = canvas->rect().center();
    QTest::mousePress(canvas, Qt::LeftButton, {}, middle);
    QTest::mouseMove(canvas, middle + QPoint(40, 10));
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, middle + QPoint(40, 10));
    QCOMPARE(scene.page->session().offset(), QPointF(40, 10));
    QVERIFY(undo->isEnabled());
    QTest::mouseClick(undo, Qt::LeftButton);
    QCOMPARE(scene.page->session().offset(), QPointF());
    QVERIFY(redo->isEnabled());
    QTest::mouseClick(redo, Qt::LeftButton);
    QCOMPARE(scene.page->session().offset(), QPointF(40, 10));

    // The wheel zooms about the pointer.
    QWheelEvent wheel(QPointF(middle), canvas->mapToGlobal(QPointF(middle)), QPoint(),
                      QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(canvas, &wheel);
    QVERIFY(scene.page->session().scale() > 1.0);

    // Held, "Hold to Compare" shows the opening edits.
    auto *compare = scene.find<QPushButton>(u"editCompare"_s);
    QTest::mousePress(compare, Qt::LeftButton);
    QCOMPARE(scene.page->session().offset(), QPointF());
    QTest::mouseRelease(compare, Qt::LeftButton);
    QVERIFY(scene.page->session().offset() != QPointF());
}

void TestImageEditPage::panelsChangeTheEdits()
{
    EditorScene scene(request());
    QVERIFY(scene.ready);
    QVERIFY(QTest::qWaitForWindowActive(&scene.rig.app->window()));

    // Adjust: a row opens its slider; moving it sets the value; the row's click sets it to 0.
    auto *contrast = scene.find<QWidget>(u"adjust_contrast"_s);
    QTest::mouseClick(contrast, Qt::LeftButton);
    QCOMPARE(scene.page->session().selectedAdjustment(), u"contrast"_s);
    auto *slider = scene.find<QSlider>(u"adjustSlider"_s);
    QCOMPARE(slider->accessibleName(), u"Contrast"_s);
    slider->setFocus(Qt::TabFocusReason);
    QTest::keyClick(slider, Qt::Key_PageUp);
    QVERIFY(scene.page->session().adjustments().value(u"contrast").value() > 0);
    QTRY_VERIFY(scene.page->session().canUndo()); // the keys' steps settle into one change
    QCOMPARE(contrast->findChild<QLabel *>(u"adjustValue"_s)->text(),
             QString::number(int(scene.page->session().adjustments().value(u"contrast").value())));
    QTest::mouseClick(contrast, Qt::LeftButton);
    QCOMPARE(scene.page->session().adjustments().value(u"contrast"), 0.0);

    // Filter: a tile selects it; its caption then shows the strength; the intensity follows.
    QTest::mouseClick(scene.find<QPushButton>(u"editTab_filter"_s), Qt::LeftButton);
    auto *sepia = scene.find<QAbstractButton>(u"filter_sepia"_s);
    QTest::keyClick(sepia, Qt::Key_Return);
    QCOMPARE(scene.page->session().selectedFilter(), u"sepia"_s);
    QCOMPARE(sepia->text(), u"100%"_s);
    auto *intensity = scene.find<QSlider>(u"intensitySlider"_s);
    QVERIFY(intensity->isVisible());
    intensity->setValue(40);
    QCOMPARE(sepia->text(), u"40%"_s);
    QTRY_VERIFY(scene.page->canvas()->isFilterCurrent());

    // Transform: three right turns show -90° on the fine rotation.
    QTest::mouseClick(scene.find<QPushButton>(u"editTab_transform"_s), Qt::LeftButton);
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(scene.find<QPushButton>(u"editRotateRight"_s), Qt::LeftButton);
    QCOMPARE(scene.find<QLabel>(u"rotationText"_s)->text(), u"-90°"_s);
    QCOMPARE(scene.find<QSlider>(u"rotationSlider"_s)->value(), -90);

    // Contain shows the two swatches; cover hides them and keeps the colour.
    QVERIFY(!scene.find<QToolButton>(u"edit_swatch000000"_s)->isVisible());
    QTest::mouseClick(scene.find<QPushButton>(u"edit_contain"_s), Qt::LeftButton);
    QVERIFY(scene.find<QToolButton>(u"edit_swatch000000"_s)->isVisible());
    QTest::mouseClick(scene.find<QToolButton>(u"edit_swatch000000"_s), Qt::LeftButton);
    QTest::mouseClick(scene.find<QPushButton>(u"edit_cover"_s), Qt::LeftButton);
    QVERIFY(!scene.find<QToolButton>(u"edit_swatch000000"_s)->isVisible());
    QCOMPARE(scene.page->session().displaySettings().fillColor, u"#000000"_s);
}

void TestImageEditPage::unknownPanelKeepsTheScreenOpen()
{
    // A frame that has not told its panel size: "Done" cannot make a picture, the screen stays.
    EditorScene scene(request(0, 0));
    QVERIFY(scene.ready);
    // The editor's debug line says why; a release build keeps it off unless asked for.
    QLoggingCategory::setFilterRules(u"quillora.editor.debug=true"_s);
    QTest::ignoreMessage(QtDebugMsg,
                         "Error capturing frame: Exception: The panel's size is unknown");
    scene.page->done();
    QTest::qWait(500);
    QLoggingCategory::setFilterRules(QString());
    QVERIFY(!scene.closed);
    QCOMPARE(scene.rig.navigator().currentPage(), scene.page);
}

QTEST_MAIN(TestImageEditPage)
#include "tst_image_edit_page.moc"
