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
        QVERIFY2(near(actual[i], expected[i]), qPrintable(u"entry %1: %2 != %3"_s.arg(
                                                   QString::number(i), QString::number(actual[i]),
                                                   QString::number(expected[i]))));
}

using Pixels = QList<QRgb>;

// The probe pixels. `sky` is half transparent and `clear` fully transparent: the matrix works on
// straight (not premultiplied) channels, so both must keep their colour and their alpha.
constexpr QRgb amber = qRgba(200, 120, 40, 255);
constexpr QRgb sky = qRgba(10, 200, 250, 128);
constexpr QRgb black = qRgba(0, 0, 0, 255);
constexpr QRgb white = qRgba(255, 255, 255, 255);
constexpr QRgb clear = qRgba(40, 80, 160, 0);
const Pixels probes{amber, sky, black, white};

QString describe(QRgb p)
{
    return u"(%1, %2, %3, %4)"_s.arg(QString::number(qRed(p)), QString::number(qGreen(p)),
                                     QString::number(qBlue(p)), QString::number(qAlpha(p)));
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
    void appliedPixels_data();
    void appliedPixels();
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

// Whole filters run over real pixels. Every expected value was worked out by hand from the preset
// table and the adjustment rules, then clamped to 0…255 and rounded half up. `slack` is 1 only in
// rows whose exact result ends in .5 on a coefficient that has no exact binary form, where the
// float arithmetic may land on either side; everywhere else the pixels must match exactly.
void TestColorFilter::appliedPixels_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<double>("intensity");
    QTest::addColumn<NamedValues>("adjustments");
    QTest::addColumn<Pixels>("input");
    QTest::addColumn<Pixels>("expected");
    QTest::addColumn<int>("slack");

    const NamedValues none;

    // --- The ten presets at full strength. The identity leaves every pixel as it was.
    QTest::newRow("original") << u"original"_s << 100.0 << none << probes << probes << 0;
    // R' = 1.3·200 + 10 = 270 → 255, G' = 1.1·120 = 132, B' = 0.7·40 = 28; black only gets the
    // red offset 10.
    QTest::newRow("warm") << u"warm"_s << 100.0 << none << Pixels{amber, sky, black}
                          << Pixels{qRgba(255, 132, 28, 255), qRgba(23, 220, 175, 128),
                                    qRgba(10, 0, 0, 255)}
                          << 0;
    // B' = 0.7·255 = 178.5 → 179; 0.7 is not exact in binary (0.7f is a hair under), so depending
    // on the precision of the sum this may come out as 178.
    QTest::newRow("warm, white lands on .5")
        << u"warm"_s << 100.0 << none << Pixels{white} << Pixels{qRgba(255, 255, 179, 255)} << 1;
    // R' = 0.8·200 = 160, G' = 120, B' = 1.4·40 + 5 = 61; sky B' = 1.4·250 + 5 = 355 → 255.
    QTest::newRow("cool") << u"cool"_s << 100.0 << none << probes
                          << Pixels{qRgba(160, 120, 61, 255), qRgba(8, 200, 255, 128),
                                    qRgba(0, 0, 5, 255), qRgba(204, 255, 255, 255)}
                          << 0;
    // R' = 1.4·200 − 0.2·120 − 0.2·40 = 248, G' = −0.1·200 + 1.3·120 − 0.2·40 = 128,
    // B' = −20 − 24 + 1.3·40 = 8; sky R' = 14 − 40 − 50 = −76 → 0.
    QTest::newRow("vivid") << u"vivid"_s << 100.0 << none << probes
                           << Pixels{qRgba(248, 128, 8, 255), qRgba(0, 209, 255, 128), black, white}
                           << 0;
    // 0.299·200 + 0.587·120 + 0.114·40 = 59.8 + 70.44 + 4.56 = 134.8 → 135 in every channel;
    // sky: 2.99 + 117.4 + 28.5 = 148.89 → 149.
    QTest::newRow("mono") << u"mono"_s << 100.0 << none << probes
                          << Pixels{qRgba(135, 135, 135, 255), qRgba(149, 149, 149, 128), black,
                                    white}
                          << 0;
    // R' = 0.393·200 + 0.769·120 + 0.189·40 = 78.6 + 92.28 + 7.56 = 178.44 → 178,
    // G' = 69.8 + 82.32 + 6.72 = 158.84 → 159, B' = 54.4 + 64.08 + 5.24 = 123.72 → 124;
    // white B' = 0.937·255 = 238.935 → 239; clear R' = 15.72 + 61.52 + 30.24 = 107.48 → 107.
    QTest::newRow("sepia") << u"sepia"_s << 100.0 << none << (Pixels(probes) << clear)
                           << Pixels{qRgba(178, 159, 124, 255), qRgba(205, 183, 142, 128), black,
                                     qRgba(255, 255, 239, 255), qRgba(107, 96, 75, 0)}
                           << 0;
    // R' = 1.1·200 + 0.05·120 + 0.08·40 + 15 = 244.2 → 244, G' = 10 + 114 + 2 + 10 = 136,
    // B' = 16 + 6 + 32 + 5 = 59; white B' = 0.93·255 + 5 = 242.15 → 242.
    QTest::newRow("vintage") << u"vintage"_s << 100.0 << none << probes
                             << Pixels{qRgba(244, 136, 59, 255), qRgba(56, 213, 216, 128),
                                       qRgba(15, 10, 5, 255), qRgba(255, 255, 242, 255)}
                             << 0;
    // R' = 0.8·200 + 30 = 190; black lifts to 30, white drops to 204 + 30 = 234.
    QTest::newRow("fade") << u"fade"_s << 100.0 << none << probes
                          << Pixels{qRgba(190, 126, 62, 255), qRgba(38, 190, 230, 128),
                                    qRgba(30, 30, 30, 255), qRgba(234, 234, 234, 255)}
                          << 0;
    // R' = 1.5·200 − 0.25·120 − 0.25·40 − 5 = 255, G' = −40 + 168 − 8 − 5 = 115,
    // B' = −20 − 24 + 52 − 5 = 3; black −5 → 0; every row sums to 1, so white is 255 − 5 = 250.
    QTest::newRow("chrome") << u"chrome"_s << 100.0 << none << probes
                            << Pixels{qRgba(255, 115, 3, 255), qRgba(0, 223, 255, 128), black,
                                      qRgba(250, 250, 250, 255)}
                            << 0;
    // 0.15·(200 + 120 + 40) − 20 = 34; black −20 → 0; white 0.45·255 − 20 = 94.75 → 95.
    QTest::newRow("noir") << u"noir"_s << 100.0 << none << probes
                          << Pixels{qRgba(34, 34, 34, 255), qRgba(49, 49, 49, 128), black,
                                    qRgba(95, 95, 95, 255)}
                          << 0;

    // --- A preset at partial strength: 0.6·identity + 0.4·vintage gives the rows
    // (1.04, 0.02, 0.032 | 6), (0.02, 0.98, 0.02 | 4), (0.032, 0.02, 0.92 | 2).
    // R' = 208 + 2.4 + 1.28 + 6 = 217.68 → 218, G' = 4 + 117.6 + 0.8 + 4 = 126.4 → 126,
    // B' = 6.4 + 2.4 + 36.8 + 2 = 47.6 → 48; white B' = 0.972·255 + 2 = 249.86 → 250.
    QTest::newRow("vintage 40%") << u"vintage"_s << 40.0 << none << probes
                                 << Pixels{qRgba(218, 126, 48, 255), qRgba(28, 205, 236, 128),
                                           qRgba(6, 4, 2, 255), qRgba(255, 255, 250, 255)}
                                 << 0;

    // --- Each adjustment alone on the identity, one positive and one negative value.
    // Offset 2.55·20 = 51: 200 + 51 = 251, 171, 91; sky B' = 301 → 255.
    QTest::newRow("brightness 20")
        << u"original"_s << 100.0 << NamedValues{{u"brightness"_s, 20}} << (Pixels(probes) << clear)
        << Pixels{qRgba(251, 171, 91, 255), qRgba(61, 251, 255, 128), qRgba(51, 51, 51, 255), white,
                  qRgba(91, 131, 211, 0)}
        << 0;
    // Offset 2.55·−40 = −102: 98, 18, 40 − 102 = −62 → 0; clear (−62, −22, 58) → (0, 0, 58).
    QTest::newRow("brightness -40") << u"original"_s << 100.0 << NamedValues{{u"brightness"_s, -40}}
                                    << (Pixels(probes) << clear)
                                    << Pixels{qRgba(98, 18, 0, 255), qRgba(0, 98, 148, 128), black,
                                              qRgba(153, 153, 153, 255), qRgba(0, 0, 58, 0)}
                                    << 0;
    // k = 1.4, offsets (1 − 1.4)·128 = −51.2: R' = 280 − 51.2 = 228.8 → 229,
    // G' = 168 − 51.2 = 116.8 → 117, B' = 56 − 51.2 = 4.8 → 5; black → 0, white → 255.
    QTest::newRow("contrast 40") << u"original"_s << 100.0 << NamedValues{{u"contrast"_s, 40}}
                                 << probes
                                 << Pixels{qRgba(229, 117, 5, 255), qRgba(0, 229, 255, 128), black,
                                           white}
                                 << 0;
    // k = 0.5, offsets +64: 100 + 64 = 164, 124, 84; white 127.5 + 64 = 191.5 → 192 (exact in
    // binary, so this is a strict check of rounding half up).
    QTest::newRow("contrast -50") << u"original"_s << 100.0 << NamedValues{{u"contrast"_s, -50}}
                                  << probes
                                  << Pixels{qRgba(164, 124, 84, 255), qRgba(69, 164, 189, 128),
                                            qRgba(64, 64, 64, 255), qRgba(192, 192, 192, 255)}
                                  << 0;
    // s = 1.6: rows (1.4722, −0.429, −0.0432), (−0.1278, 1.171, −0.0432),
    // (−0.1278, −0.429, 1.5568).
    // R' = 294.44 − 51.48 − 1.728 = 241.232 → 241, G' = −25.56 + 140.52 − 1.728 = 113.232 → 113,
    // B' = −25.56 − 51.48 + 62.272 = −14.768 → 0.
    QTest::newRow("saturation 60")
        << u"original"_s << 100.0 << NamedValues{{u"saturation"_s, 60}} << probes
        << Pixels{qRgba(241, 113, 0, 255), qRgba(0, 222, 255, 128), black, white} << 0;
    // s = 0.5: each channel is 0.5·itself + (0.1065·R + 0.3575·G + 0.036·B);
    // amber: 21.3 + 42.9 + 1.44 = 65.64, so 165.64 → 166, 125.64 → 126, 85.64 → 86.
    QTest::newRow("saturation -50")
        << u"original"_s << 100.0 << NamedValues{{u"saturation"_s, -50}} << probes
        << Pixels{qRgba(166, 126, 86, 255), qRgba(87, 182, 207, 128), black, white} << 0;
    // ×2^0.5 = ×1.41421: 282.84 → 255, 169.71 → 170, 56.57 → 57; sky R' = 14.14 → 14.
    QTest::newRow("exposure 50") << u"original"_s << 100.0 << NamedValues{{u"exposure"_s, 50}}
                                 << probes
                                 << Pixels{qRgba(255, 170, 57, 255), qRgba(14, 255, 255, 128),
                                           black, white}
                                 << 0;
    // ×0.5: 100, 60, 20; white 127.5 → 128 (exact in binary).
    QTest::newRow("exposure -100")
        << u"original"_s << 100.0 << NamedValues{{u"exposure"_s, -100}} << probes
        << Pixels{qRgba(100, 60, 20, 255), qRgba(5, 100, 125, 128), black,
                  qRgba(128, 128, 128, 255)}
        << 0;
    // Offset 0.5·25 = 12.5, exact in binary: 212.5 → 213, 132.5 → 133, 52.5 → 53, black 12.5 → 13
    // (rounding half to even would give 212, 132, 52, 12).
    QTest::newRow("highlights 25")
        << u"original"_s << 100.0 << NamedValues{{u"highlights"_s, 25}} << probes
        << Pixels{qRgba(213, 133, 53, 255), qRgba(23, 213, 255, 128), qRgba(13, 13, 13, 255), white}
        << 0;
    // Offset −17.5: 182.5 → 183, 102.5 → 103, 22.5 → 23; sky R' = −7.5 → 0; white 237.5 → 238.
    QTest::newRow("highlights -35")
        << u"original"_s << 100.0 << NamedValues{{u"highlights"_s, -35}} << probes
        << Pixels{qRgba(183, 103, 23, 255), qRgba(0, 183, 233, 128), black,
                  qRgba(238, 238, 238, 255)}
        << 0;
    // ×(1 + 60/200) = ×1.3: 260 → 255, 156, 52.
    QTest::newRow("shadows 60") << u"original"_s << 100.0 << NamedValues{{u"shadows"_s, 60}}
                                << probes
                                << Pixels{qRgba(255, 156, 52, 255), qRgba(13, 255, 255, 128), black,
                                          white}
                                << 0;
    // ×0.75: 150, 90, 30; sky 7.5 → 8 and 187.5 → 188 (exact); white 191.25 → 191.
    QTest::newRow("shadows -50") << u"original"_s << 100.0 << NamedValues{{u"shadows"_s, -50}}
                                 << probes
                                 << Pixels{qRgba(150, 90, 30, 255), qRgba(8, 150, 188, 128), black,
                                           qRgba(191, 191, 191, 255)}
                                 << 0;
    // c = n = 0.70711: rows (0.61888, −0.29616, 0.67729), (0.16350, 1.01552, −0.17902),
    // (−0.49411, 0.715, 0.77911). R' = 123.776 − 35.539 + 27.092 = 115.33 → 115,
    // G' = 32.700 + 121.862 − 7.161 = 147.40 → 147, B' = −98.821 + 85.8 + 31.164 = 18.14 → 18.
    // Each row sums to 1, so white stays white.
    QTest::newRow("hue 45") << u"original"_s << 100.0 << NamedValues{{u"hue"_s, 45}}
                            << (Pixels(probes) << clear)
                            << Pixels{qRgba(115, 147, 18, 255), qRgba(116, 160, 255, 128), black,
                                      white, qRgba(109, 59, 162, 0)}
                            << 0;
    // c = 0.70711, n = −0.70711: rows (0.92011, 0.715, −0.63511), (−0.03873, 0.81753, 0.22120),
    // (0.61888, −0.29616, 0.67729). R' = 184.022 + 85.8 − 25.404 = 244.42 → 244,
    // G' = −7.746 + 98.104 + 8.848 = 99.21 → 99, B' = 115.33 → 115; sky R' = −6.58 → 0.
    QTest::newRow("hue -45") << u"original"_s << 100.0 << NamedValues{{u"hue"_s, -45}} << probes
                             << Pixels{qRgba(244, 99, 115, 255), qRgba(0, 218, 116, 128), black,
                                       white}
                             << 0;

    // --- Combinations, where the order of folding shows.
    // The hue matrix is composed on the input side: the pixel is rotated first (amber becomes
    // 115.328, 147.402, 18.143 as in "hue 45"), then sepia 50 % with rows (0.6965, 0.3845, 0.0945),
    // (0.1745, 0.843, 0.084), (0.136, 0.267, 0.5655):
    // R' = 80.326 + 56.676 + 1.715 = 138.72 → 139, G' = 20.125 + 124.260 + 1.524 = 145.91 → 146,
    // B' = 15.685 + 39.356 + 10.260 = 65.30 → 65. (Sepia first, then hue, would give 131, 158, 70.)
    QTest::newRow("sepia 50% + hue 45")
        << u"sepia"_s << 50.0 << NamedValues{{u"hue"_s, 45}} << probes
        << Pixels{qRgba(139, 146, 65, 255), qRgba(174, 183, 247, 128), black,
                  qRgba(255, 255, 247, 255)}
        << 0;
    // All seven on warm. Offsets: 10 + 25.5 (brightness) − 25.6 (contrast, not scaling the
    // brightness) + 5 (highlights) = 14.9 for red, 4.9 for green and blue, so black → 15, 5, 5.
    // Red row: 1.3·1.2 = 1.56 (contrast) times saturation 0.7's row (0.7639, 0.2145, 0.0216)
    // gives (1.191684, 0.33462, 0.033696); exposure 2^0.2 = 1.148698 and shadows 0.9 scale only
    // the first: 1.231997. Hue 30 turns amber into (145.153, 138.551, 17.869) first, so
    // R' = 178.828 + 46.362 + 0.602 + 14.9 = 240.69 → 241.
    QTest::newRow("warm + all seven adjustments")
        << u"warm"_s << 100.0
        << NamedValues{{u"brightness"_s, 10}, {u"contrast"_s, 20},   {u"saturation"_s, -30},
                       {u"exposure"_s, 20},   {u"highlights"_s, 10}, {u"shadows"_s, -20},
                       {u"hue"_s, 30}}
        << probes
        << Pixels{qRgba(241, 191, 49, 255), qRgba(175, 238, 238, 128), qRgba(15, 5, 5, 255),
                  qRgba(255, 255, 224, 255)}
        << 0;
}

void TestColorFilter::appliedPixels()
{
    QFETCH(QString, filter);
    QFETCH(double, intensity);
    QFETCH(NamedValues, adjustments);
    QFETCH(Pixels, input);
    QFETCH(Pixels, expected);
    QFETCH(int, slack);
    QCOMPARE(expected.size(), input.size());

    QImage image(int(input.size()), 1, QImage::Format_ARGB32);
    for (int x = 0; x < input.size(); ++x)
        image.setPixel(x, 0, input.at(x));
    const ColorFilter built = ColorFilterManager::buildColorFilter(adjustments, filter, intensity);
    const QImage out = built.apply(image);
    QCOMPARE(out.size(), image.size());

    for (int x = 0; x < input.size(); ++x) {
        const QRgb got = out.pixel(x, 0);
        const QRgb want = expected.at(x);
        const bool close = std::abs(qRed(got) - qRed(want)) <= slack &&
                           std::abs(qGreen(got) - qGreen(want)) <= slack &&
                           std::abs(qBlue(got) - qBlue(want)) <= slack &&
                           qAlpha(got) == qAlpha(want);
        QVERIFY2(close,
                 qPrintable(u"pixel %1 %2: got %3, expected %4"_s.arg(
                     QString::number(x), describe(input.at(x)), describe(got), describe(want))));
    }

    // A large picture is filtered in bands on all cores: each pixel comes out the same.
    const int n = int(input.size());
    QImage large(701, 697, QImage::Format_ARGB32);
    for (int y = 0; y < large.height(); ++y)
        for (int x = 0; x < large.width(); ++x)
            large.setPixel(x, y, input.at((x + y) % n));
    const QImage largeOut = built.apply(large);
    for (int y = 0; y < large.height(); ++y)
        for (int x = 0; x < large.width(); ++x)
            if (largeOut.pixel(x, y) != out.pixel((x + y) % n, 0))
                QFAIL(qPrintable(u"pixel %1, %2 of the large picture differs"_s.arg(
                    QString::number(x), QString::number(y))));
}

QTEST_GUILESS_MAIN(TestColorFilter)
#include "tst_color_filter.moc"
