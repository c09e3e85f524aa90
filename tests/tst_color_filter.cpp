#include "imaging/color_filter.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace quillora;

namespace {
bool near(double a, double b)
{
    return std::abs(a - b) < 1e-9;
}

void compareMatrix(const ColorMatrix &actual, const ColorMatrix &expected)
{
    for (size_t i = 0; i < actual.size(); ++i)
        QVERIFY2(near(actual[i], expected[i]),
                 qPrintable(u"entry %1: %2 != %3"_s.arg(i).arg(actual[i]).arg(expected[i])));
}
} // namespace

class TestColorFilter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void presetTable();
    void matrixEntries_data();
    void matrixEntries();
    void identityCases();
    void contrastMinusHundredMakesMidGrey();
    void multiplyComposesAndFixesAlpha();
    void saturationAndHueAreSkippedAtZero();
    void applyClampsAndKeepsAlpha();
};

void TestColorFilter::presetTable()
{
    QCOMPARE(ColorFilterManager::filterNames(),
             (QStringList{u"original"_s, u"warm"_s, u"cool"_s, u"vivid"_s, u"mono"_s, u"sepia"_s,
                          u"vintage"_s, u"fade"_s, u"chrome"_s, u"noir"_s}));
    QCOMPARE(ColorFilterManager::filterDisplayNames().at(6),
             (std::pair{u"vintage"_s, u"Vintage"_s}));
    const ColorMatrix cool = FilterPresets::getById(u"cool").matrix;
    QCOMPARE(cool[4], 0.0);
    QCOMPARE(cool[14], 5.0);
    const ColorMatrix vintage = FilterPresets::getById(u"vintage").matrix;
    QCOMPARE(vintage[4], 15.0);
    QCOMPARE(vintage[9], 10.0);
    QCOMPARE(vintage[14], 5.0);
    for (const FilterPreset &preset : FilterPresets::all()) {
        QCOMPARE(preset.matrix[18], 1.0);
        QCOMPARE(preset.matrix[19], 0.0);
    }
    QCOMPARE(FilterPresets::getById(u"unknown").id, u"original"_s);
}

// Single entries of built filters: (filter, intensity, adjustments, index, value).
void TestColorFilter::matrixEntries_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<double>("intensity");
    QTest::addColumn<NamedValues>("adjustments");
    QTest::addColumn<int>("index");
    QTest::addColumn<double>("value");

    QTest::newRow("sepia 50 [0]") << u"sepia"_s << 50.0 << NamedValues{} << 0 << 0.6965;
    QTest::newRow("sepia 50 [1]") << u"sepia"_s << 50.0 << NamedValues{} << 1 << 0.3845;
    QTest::newRow("sepia 50 [18]") << u"sepia"_s << 50.0 << NamedValues{} << 18 << 1.0;
    const NamedValues brightness{{u"brightness"_s, 10}};
    QTest::newRow("warm + brightness [4]") << u"warm"_s << 100.0 << brightness << 4 << 35.5;
    QTest::newRow("warm + brightness [9]") << u"warm"_s << 100.0 << brightness << 9 << 25.5;
    QTest::newRow("warm + brightness [14]") << u"warm"_s << 100.0 << brightness << 14 << 25.5;
    const NamedValues contrast{{u"contrast"_s, 100}};
    QTest::newRow("contrast 100 [0]") << u"original"_s << 100.0 << contrast << 0 << 2.0;
    QTest::newRow("contrast 100 [12]") << u"original"_s << 100.0 << contrast << 12 << 2.0;
    QTest::newRow("contrast 100 [9]") << u"original"_s << 100.0 << contrast << 9 << -128.0;
    QTest::newRow("contrast only scales the diagonal")
        << u"vivid"_s << 100.0 << contrast << 1 << -0.2;
    QTest::newRow("exposure -100 halves")
        << u"original"_s << 0.0 << NamedValues{{u"exposure"_s, -100}} << 6 << 0.5;
    QTest::newRow("exposure 100 doubles")
        << u"original"_s << 0.0 << NamedValues{{u"exposure"_s, 100}} << 12 << 2.0;
    QTest::newRow("highlights") << u"original"_s << 0.0 << NamedValues{{u"highlights"_s, -50}} << 4
                                << -25.0;
    QTest::newRow("shadows") << u"original"_s << 0.0 << NamedValues{{u"shadows"_s, 100}} << 0
                             << 1.5;
    QTest::newRow("fade 25 scales offsets") << u"fade"_s << 25.0 << NamedValues{} << 4 << 7.5;
    QTest::newRow("saturation 0 gives grey weights")
        << u"original"_s << 0.0 << NamedValues{{u"saturation"_s, -100}} << 1 << 0.715;
}

void TestColorFilter::matrixEntries()
{
    QFETCH(QString, filter);
    QFETCH(double, intensity);
    QFETCH(NamedValues, adjustments);
    QFETCH(int, index);
    QFETCH(double, value);
    const ColorMatrix m =
        ColorFilterManager::buildColorFilter(adjustments, filter, intensity).matrix();
    QVERIFY2(near(m[index], value), qPrintable(QString::number(m[index], 'g', 17)));
}

void TestColorFilter::identityCases()
{
    for (const double intensity : {0.0, 37.0, 100.0}) {
        QVERIFY(ColorFilterManager::buildColorFilter({}, u"original", intensity).isIdentity());
        QVERIFY(
            ColorFilterManager::buildColorFilter({}, u"no-such-filter", intensity).isIdentity());
    }
    QVERIFY(ColorFilterManager::buildColorFilter({}, u"noir", 0).isIdentity());
    compareMatrix(ColorFilterManager::getFilterPreview(u"noir").matrix(),
                  FilterPresets::getById(u"noir").matrix);
    QCOMPARE(FilterPresets::getById(u"chrome").getMatrixWithIntensity(1.0),
             FilterPresets::getById(u"chrome").matrix);
}

void TestColorFilter::contrastMinusHundredMakesMidGrey()
{
    const ColorFilter filter =
        ColorFilterManager::buildColorFilter({{u"contrast"_s, -100}}, u"original", 100);
    const ColorMatrix &m = filter.matrix();
    QCOMPARE(m[0], 0.0);
    QCOMPARE(m[4], 128.0);
    QImage image(2, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(0, 10, 255, 255));
    image.setPixel(1, 0, qRgba(200, 100, 50, 255));
    const QImage out = filter.apply(image);
    QCOMPARE(out.pixel(0, 0), qRgba(128, 128, 128, 255));
    QCOMPARE(out.pixel(1, 0), qRgba(128, 128, 128, 255));
}

void TestColorFilter::multiplyComposesAndFixesAlpha()
{
    ColorMatrix scaleRed = identityMatrix;
    scaleRed[0] = 2;
    ColorMatrix shift = identityMatrix;
    shift[4] = 10;
    shift[15] = 0.5; // an odd alpha row in an input
    // a ∘ b applies b first: (2R) + 10 versus 2(R + 10).
    const ColorMatrix ab = ColorFilterManager::multiplyMatrices(shift, scaleRed);
    QCOMPARE(ab[0], 2.0);
    QCOMPARE(ab[4], 10.0);
    const ColorMatrix ba = ColorFilterManager::multiplyMatrices(scaleRed, shift);
    QCOMPARE(ba[4], 20.0);
    for (const ColorMatrix &m : {ab, ba}) {
        QCOMPARE(m[15], 0.0);
        QCOMPARE(m[16], 0.0);
        QCOMPARE(m[17], 0.0);
        QCOMPARE(m[18], 1.0);
        QCOMPARE(m[19], 0.0);
    }
}

void TestColorFilter::saturationAndHueAreSkippedAtZero()
{
    const ColorMatrix warm = FilterPresets::getById(u"warm").matrix;
    const NamedValues zeros{{u"hue"_s, 0}, {u"saturation"_s, 0}, {u"brightness"_s, 0}};
    QCOMPARE(ColorFilterManager::applyAdjustments(warm, zeros), warm);
    compareMatrix(ColorFilterManager::saturationMatrix(1.0), identityMatrix);
    compareMatrix(ColorFilterManager::hueRotationMatrix(0.0), identityMatrix);
    // A half turn of hue: the W3C matrix at θ = π.
    const ColorMatrix half = ColorFilterManager::hueRotationMatrix(0.5);
    QVERIFY(near(half[0], 0.213 - 0.787));
    QVERIFY(near(half[6], 0.715 - 0.285));
}

void TestColorFilter::applyClampsAndKeepsAlpha()
{
    const ColorFilter filter =
        ColorFilterManager::buildColorFilter({{u"brightness"_s, 100}}, u"original", 0);
    QImage image(1, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(10, 20, 30, 77));
    const QImage out = filter.apply(image);
    QCOMPARE(out.pixel(0, 0), qRgba(255, 255, 255, 77));
    const QImage sepia = ColorFilterManager::getFilterPreview(u"sepia").apply(image);
    // R' = 0.393·10 + 0.769·20 + 0.189·30 = 24.98 → 25
    QCOMPARE(qRed(sepia.pixel(0, 0)), 25);
}

QTEST_GUILESS_MAIN(TestColorFilter)
#include "tst_color_filter.moc"
