// The image editor's geometry and the renderer behind its "Done": where the frame lies, what is
// captured, and the picture computed from the file with every edit in it.

#include "imaging/edit_renderer.h"
#include "imaging/editor_geometry.h"
#include "utils/errors.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace quillora;
namespace geometry = quillora::editor_geometry;

namespace {

/// A picture of four coloured quarters: red top left, green top right, blue bottom left, white
/// bottom right (portrait, 2 : 3).
QImage quarters(QSize size = {400, 600})
{
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    const int w = size.width() / 2;
    const int h = size.height() / 2;
    p.fillRect(0, 0, w, h, Qt::red);
    p.fillRect(w, 0, size.width() - w, h, Qt::green);
    p.fillRect(0, h, w, size.height() - h, Qt::blue);
    p.fillRect(w, h, size.width() - w, size.height() - h, Qt::white);
    return image;
}

/// The colour at a fraction of the picture's width and height.
QColor at(const QImage &image, double fx, double fy)
{
    return image.pixelColor(int(fx * (image.width() - 1)), int(fy * (image.height() - 1)));
}

bool near(const QColor &a, const QColor &b, int tolerance = 8)
{
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

const EditTarget panel{.deviceWidth = 300, .deviceHeight = 400, .view = {1000, 800}};

} // namespace

class TestEditRenderer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void frameAndCapture_data();
    void frameAndCapture();
    void normalizeRotation_data();
    void normalizeRotation();
    void rendersWhatTheFrameShows_data();
    void rendersWhatTheFrameShows();
    void filterActsOnThePictureOnly();
    void previewAndFullSizeRenderAlike();
    void fromTheFile();
    void unknownPanelOrNoPicture();
};

void TestEditRenderer::frameAndCapture_data()
{
    QTest::addColumn<QString>("orientation");
    QTest::addColumn<QSize>("device");
    QTest::addColumn<QSizeF>("view");
    QTest::addColumn<QSizeF>("frame");
    QTest::addColumn<QSize>("output");
    QTest::addColumn<double>("pixelRatio");
    QTest::newRow("portrait, 1000 x 800") << u"portrait"_s << QSize(1200, 1600) << QSizeF(1000, 800)
                                          << QSizeF(480, 640) << QSize(1200, 1600) << 2.5;
    QTest::newRow("landscape, 1000 x 800")
        << u"landscape"_s << QSize(1200, 1600) << QSizeF(1000, 800) << QSizeF(800, 600)
        << QSize(1600, 1200) << 2.0;
    QTest::newRow("landscape, 1000 x 500: height-bound")
        << u"landscape"_s << QSize(1200, 1600) << QSizeF(1000, 500) << QSizeF(400.0 * 4 / 3, 400)
        << QSize(1600, 1200) << 1600 / (400.0 * 4 / 3);
    QTest::newRow("a panel reporting 1600 x 1200, portrait")
        << u"portrait"_s << QSize(1600, 1200) << QSizeF(1000, 800) << QSizeF(480, 640)
        << QSize(1200, 1600) << 2.5;
    QTest::newRow("unknown panel, portrait: 0.75")
        << u"portrait"_s << QSize(0, 0) << QSizeF(1000, 800) << QSizeF(480, 640) << QSize(0, 0)
        << 0.0;
    QTest::newRow("unknown panel, landscape: 4/3")
        << u"landscape"_s << QSize(0, 0) << QSizeF(1000, 800) << QSizeF(800, 600) << QSize(0, 0)
        << 0.0;
}

void TestEditRenderer::frameAndCapture()
{
    QFETCH(QString, orientation);
    QFETCH(QSize, device);
    QFETCH(QSizeF, view);
    QFETCH(QSizeF, frame);
    QFETCH(QSize, output);
    QFETCH(double, pixelRatio);
    const DisplaySettings settings{.orientation = orientation};
    const geometry::Capture capture =
        geometry::capture(settings, device.width(), device.height(), view);
    QCOMPARE(capture.frame.width(), frame.width());
    QCOMPARE(capture.frame.height(), frame.height());
    QCOMPARE(capture.output, output);
    QCOMPARE(capture.pixelRatio, pixelRatio);
    // The capture starts where the centred frame does, in output pixels cut to whole ones.
    QCOMPARE(capture.topLeft, QPoint(int((view.width() - frame.width()) / 2 * pixelRatio),
                                     int((view.height() - frame.height()) / 2 * pixelRatio)));
}

void TestEditRenderer::normalizeRotation_data()
{
    QTest::addColumn<double>("rotation");
    QTest::addColumn<double>("shown");
    QTest::newRow("three right turns") << 270.0 << -90.0;
    QTest::newRow("half a turn") << 180.0 << 180.0;
    QTest::newRow("minus half a turn") << -180.0 << 180.0;
    QTest::newRow("minus 190") << -190.0 << 170.0;
    QTest::newRow("one and a half turns") << 540.0 << 180.0;
    QTest::newRow("a fine 12.5") << 12.5 << 12.5;
    QTest::newRow("four left turns") << -360.0 << 0.0;
}

void TestEditRenderer::normalizeRotation()
{
    QFETCH(double, rotation);
    QFETCH(double, shown);
    QCOMPARE(geometry::normalizeRotation(rotation), shown);
}

void TestEditRenderer::rendersWhatTheFrameShows_data()
{
    QTest::addColumn<EditOptions>("options");
    QTest::addColumn<DisplaySettings>("settings");
    // The colours near the four corners of the output.
    QTest::addColumn<QList<QColor>>("expected");
    const QColor red(Qt::red), green(Qt::green), blue(Qt::blue), white(Qt::white), black(Qt::black);
    // The 2 : 3 picture covers the 3 : 4 frame: its quarters meet in the middle.
    QTest::newRow("as it is") << EditOptions{} << DisplaySettings{}
                              << QList<QColor>{red, green, blue, white};
    QTest::newRow("mirrored left-right") << EditOptions{.horizontalFlip = true} << DisplaySettings{}
                                         << QList<QColor>{green, red, white, blue};
    QTest::newRow("mirrored top-bottom") << EditOptions{.verticalFlip = true} << DisplaySettings{}
                                         << QList<QColor>{blue, white, red, green};
    QTest::newRow("turned right") << EditOptions{.rotation = 90} << DisplaySettings{}
                                  << QList<QColor>{blue, red, white, green};
    QTest::newRow("turned half") << EditOptions{.rotation = 180} << DisplaySettings{}
                                 << QList<QColor>{white, blue, green, red};
    // Mirrors first, then the turn: left-right then a right turn is a transpose.
    QTest::newRow("mirrored, then turned right")
        << EditOptions{.rotation = 90, .horizontalFlip = true} << DisplaySettings{}
        << QList<QColor>{white, green, blue, red};
    // Panned right by the frame's width (480 view pixels): the frame shows the background.
    QTest::newRow("panned out of the frame") << EditOptions{.offset = {480, 0}} << DisplaySettings{}
                                             << QList<QColor>{white, white, white, white};
    // Zoomed to 2 about the view's centre: the frame shows the picture's middle, whose
    // quarters still meet in the middle.
    QTest::newRow("zoomed about the centre")
        << EditOptions{.scale = 2, .offset = {-500, -400}} << DisplaySettings{}
        << QList<QColor>{red, green, blue, white};
    QTest::newRow("contain on black: bands above and below")
        << EditOptions{} << DisplaySettings{.fillMode = u"contain"_s, .fillColor = u"#000000"_s}
        << QList<QColor>{black, black, black, black};
}

void TestEditRenderer::rendersWhatTheFrameShows()
{
    QFETCH(EditOptions, options);
    QFETCH(DisplaySettings, settings);
    QFETCH(QList<QColor>, expected);
    // For contain, a picture twice as wide as high leaves bands at the frame's top and bottom.
    const QImage picture = settings.isCover() ? quarters() : quarters(QSize(800, 400));
    const QImage out = EditRenderer::render(picture, picture.size(), options, settings, panel);
    QCOMPARE(out.size(), QSize(300, 400));
    // Turned a quarter, the laid-out picture leaves bands above and below: look inside them.
    const QList<QColor> corners{at(out, 0.05, 0.2), at(out, 0.95, 0.2), at(out, 0.05, 0.8),
                                at(out, 0.95, 0.8)};
    for (int i = 0; i < 4; ++i)
        QVERIFY2(near(corners.at(i), expected.at(i)),
                 qPrintable(u"corner %1 is %2, not %3"_s.arg(
                     QString::number(i), corners.at(i).name(), expected.at(i).name())));
    if (!settings.isCover()) {
        // The picture itself is in the middle band, whole: red left, green right.
        QVERIFY(near(at(out, 0.25, 0.45), Qt::red));
        QVERIFY(near(at(out, 0.75, 0.45), Qt::green));
    }
}

void TestEditRenderer::filterActsOnThePictureOnly()
{
    // "Fade" lifts dark and dims light: the picture changes, the white margins of contain stay.
    const QImage picture = quarters(QSize(800, 400));
    EditOptions faded;
    faded.selectedFilter = u"fade"_s;
    const QImage out = EditRenderer::render(picture, picture.size(), faded,
                                            DisplaySettings{.fillMode = u"contain"_s}, panel);
    QCOMPARE(at(out, 0.5, 0.05), QColor(Qt::white));
    // Red through fade: 0.8 · 255 + 30 = 234, 0 + 30, 0 + 30.
    QVERIFY(near(at(out, 0.25, 0.45), QColor(234, 30, 30), 2));

    // At half strength with a hue turn, as the editor builds it.
    faded.filterIntensities.insert(u"fade"_s, 50);
    faded.adjustments.insert(u"hue"_s, 45);
    const QImage half = EditRenderer::render(picture, picture.size(), faded,
                                             DisplaySettings{.fillMode = u"contain"_s}, panel);
    const ColorFilter filter = EditRenderer::colorFilter(faded);
    QImage one(1, 1, QImage::Format_ARGB32);
    one.setPixelColor(0, 0, Qt::red);
    QVERIFY(near(at(half, 0.25, 0.45), filter.apply(one).pixelColor(0, 0), 2));
}

void TestEditRenderer::previewAndFullSizeRenderAlike()
{
    // The editor's preview is decoded small; the framing must not depend on it.
    const QImage full = quarters(QSize(4000, 6000));
    const QImage preview = full.scaled(400, 600);
    const EditOptions options{.scale = 1.5, .offset = {-300, -100}, .rotation = 30};
    const QImage a = EditRenderer::render(full, full.size(), options, {}, panel);
    const QImage b = EditRenderer::render(preview, full.size(), options, {}, panel);
    QCOMPARE(a.size(), b.size());
    int differing = 0;
    for (int y = 0; y < a.height(); y += 7)
        for (int x = 0; x < a.width(); x += 7)
            differing += !near(a.pixelColor(x, y), b.pixelColor(x, y), 40);
    // Only along the quarters' edges may the two differ (filtering), never in the framing.
    QVERIFY2(differing < 60, qPrintable(QString::number(differing)));
}

void TestEditRenderer::fromTheFile()
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(QImageWriter(&buffer, "png").write(quarters(QSize(2000, 3000))));
    const QByteArray jpeg = EditRenderer::renderJpeg(png, EditOptions{.rotation = 180}, {}, panel);
    QImage out;
    QVERIFY(out.loadFromData(jpeg, "JPEG"));
    QCOMPARE(out.size(), QSize(300, 400));
    QVERIFY(near(at(out, 0.05, 0.05), Qt::white, 12));
    QVERIFY(near(at(out, 0.95, 0.95), Qt::red, 12));

    QVERIFY_THROWS_EXCEPTION(UserError, EditRenderer::renderJpeg("not a picture", {}, {}, panel));
}

void TestEditRenderer::unknownPanelOrNoPicture()
{
    // A panel of unknown size cannot be rendered for: "Done" must not make a 0 x 0 picture.
    const EditTarget unknown{.deviceWidth = 0, .deviceHeight = 0};
    QVERIFY_THROWS_EXCEPTION(UserError,
                             EditRenderer::render(quarters(), QSizeF(400, 600), {}, {}, unknown));
    QVERIFY_THROWS_EXCEPTION(UserError,
                             EditRenderer::render(QImage(), QSizeF(400, 600), {}, {}, panel));
}

QTEST_MAIN(TestEditRenderer)
#include "tst_edit_renderer.moc"
