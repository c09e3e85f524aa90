/*
 * Recolours pictures with colour matrices of four rows (red, green, blue, alpha) and five columns,
 * stored row by row; the fifth column is an offset on the 0 to 255 scale. buildColorFilter() picks
 * a preset, blends it with the identity by its intensity and folds the adjustments into the same
 * matrix. However many settings are active, ColorFilter::apply() thus makes a single pass over the
 * pixels. The preset table is the one source for lookups, identifiers and display names.
 */
#include "color_filter.h"

#include <QThread>
#include <QtConcurrent/QtConcurrentMap>
#include <QtMath>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace quillora {

namespace {

// Takes the red, green and blue rows and adds the alpha row 0, 0, 0, 1, 0, so that no preset
// changes transparency.
FilterPreset preset(QString id, QString displayName, std::array<double, 15> rgbRows)
{
    ColorMatrix m{};
    std::copy(rgbRows.begin(), rgbRows.end(), m.begin());
    m[15] = 0;
    m[16] = 0;
    m[17] = 0;
    m[18] = 1;
    m[19] = 0;
    return {std::move(id), std::move(displayName), m};
}

/// From this many pixels on, a filter is applied on all cores.
constexpr qsizetype parallelFrom = 512 * 512;

// 127.5 becomes 128 and -3 becomes 0. 300 is clamped to 255 first, so the sum of 255.5 truncates
// to 255 and still fits a byte.
inline quint8 clampChannel(float value)
{
    // +0.5 then truncate: round half up, after clamping into the channel's range.
    return static_cast<quint8>(std::clamp(value, 0.0f, 255.0f) + 0.5f);
}

} // namespace

// A null picture or an identity filter returns the input as it is, in its own format; any other
// result is in ARGB32.
QImage ColorFilter::apply(const QImage &image) const
{
    if (image.isNull() || isIdentity())
        return image;

    // Colours in this format are not multiplied by alpha, so the matrix works on the plain channel
    // values. The caller's picture stays untouched, because bits() below detaches shared data.
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    std::array<float, 20> m{};
    std::transform(m_matrix.begin(), m_matrix.end(), m.begin(),
                   [](double v) { return static_cast<float>(v); });

    const int width = out.width();
    // The bands write through one pointer taken here: scanLine() would detach on each call.
    uchar *const bits = out.bits();
    // Held as qsizetype so that the row offset y * bytesPerLine is not computed in int, which a
    // very large picture could overflow.
    const qsizetype bytesPerLine = out.bytesPerLine();
    const auto applyRows = [bits, bytesPerLine, &m, width](int from, int to) {
        for (int y = from; y < to; ++y) {
            auto *line = reinterpret_cast<QRgb *>(bits + y * bytesPerLine);
            for (int x = 0; x < width; ++x) {
                const QRgb p = line[x];
                // All four channels are read before the pixel is overwritten, since each output
                // channel depends on all of them.
                const float r = qRed(p), g = qGreen(p), b = qBlue(p), a = qAlpha(p);
                line[x] =
                    qRgba(clampChannel(m[0] * r + m[1] * g + m[2] * b + m[3] * a + m[4]),
                          clampChannel(m[5] * r + m[6] * g + m[7] * b + m[8] * a + m[9]),
                          clampChannel(m[10] * r + m[11] * g + m[12] * b + m[13] * a + m[14]),
                          clampChannel(m[15] * r + m[16] * g + m[17] * b + m[18] * a + m[19]));
            }
        }
    };
    // A large picture (the editor's preview on each slider step, the renderer's output) is
    // shared among the cores in bands of rows; each pixel's result does not depend on the split.
    const qsizetype pixels = qsizetype(width) * out.height();
    const int cores = QThread::idealThreadCount();
    // Below 262144 pixels, or with a single core, the calling thread does the whole picture.
    if (pixels < parallelFrom || cores < 2) {
        applyRows(0, out.height());
        return out;
    }
    // Rounded up to give at most four bands per core. 1000 rows on 8 cores make (1000 + 31) / 32 =
    // 32 rows a band: 32 bands, the last one starting at row 992 with 8 rows.
    const int bandHeight = std::max(1, (out.height() + cores * 4 - 1) / (cores * 4));
    QList<int> bands;
    for (int y = 0; y < out.height(); y += bandHeight)
        bands.append(y);
    // The bands share no row, so they need no lock. The call must block: the workers use locals of
    // this function by reference and write into out.
    QtConcurrent::blockingMap(
        bands, [&](int from) { applyRows(from, std::min(from + bandHeight, out.height())); });
    return out;
}

// Blends each entry linearly between the identity and the preset. "warm" at 0.5 has a red factor
// of 0.5 + 0.65 = 1.15 and a red offset of 5. t is not clamped, so values outside 0 to 1
// extrapolate.
ColorMatrix FilterPreset::getMatrixWithIntensity(double t) const
{
    if (id == u"original" || t == 0.0)
        return identityMatrix;
    if (t == 1.0)
        return matrix;
    ColorMatrix result{};
    for (size_t i = 0; i < result.size(); ++i)
        result[i] = identityMatrix[i] * (1.0 - t) + matrix[i] * t;
    return result;
}

// Built on the first call and kept until the program ends, so references to its presets stay
// valid. "original" must stay first: getById() falls back to the first entry.
const QList<FilterPreset> &FilterPresets::all()
{
    // clang-format off
    static const QList<FilterPreset> presets{
        preset(u"original"_s, u"Original"_s, {1, 0, 0, 0, 0,
                                              0, 1, 0, 0, 0,
                                              0, 0, 1, 0, 0}),
        preset(u"warm"_s, u"Warm"_s,         {1.3, 0, 0, 0, 10,
                                              0, 1.1, 0, 0, 0,
                                              0, 0, 0.7, 0, 0}),
        preset(u"cool"_s, u"Cool"_s,         {0.8, 0, 0, 0, 0,
                                              0, 1.0, 0, 0, 0,
                                              0, 0, 1.4, 0, 5}),
        preset(u"vivid"_s, u"Vivid"_s,       {1.4, -0.2, -0.2, 0, 0,
                                              -0.1, 1.3, -0.2, 0, 0,
                                              -0.1, -0.2, 1.3, 0, 0}),
        preset(u"mono"_s, u"Mono"_s,         {0.299, 0.587, 0.114, 0, 0,
                                              0.299, 0.587, 0.114, 0, 0,
                                              0.299, 0.587, 0.114, 0, 0}),
        preset(u"sepia"_s, u"Sepia"_s,       {0.393, 0.769, 0.189, 0, 0,
                                              0.349, 0.686, 0.168, 0, 0,
                                              0.272, 0.534, 0.131, 0, 0}),
        preset(u"vintage"_s, u"Vintage"_s,   {1.1, 0.05, 0.08, 0, 15,
                                              0.05, 0.95, 0.05, 0, 10,
                                              0.08, 0.05, 0.8, 0, 5}),
        preset(u"fade"_s, u"Fade"_s,         {0.8, 0, 0, 0, 30,
                                              0, 0.8, 0, 0, 30,
                                              0, 0, 0.8, 0, 30}),
        preset(u"chrome"_s, u"Chrome"_s,     {1.5, -0.25, -0.25, 0, -5,
                                              -0.2, 1.4, -0.2, 0, -5,
                                              -0.1, -0.2, 1.3, 0, -5}),
        preset(u"noir"_s, u"Noir"_s,         {0.15, 0.15, 0.15, 0, -20,
                                              0.15, 0.15, 0.15, 0, -20,
                                              0.15, 0.15, 0.15, 0, -20}),
    };
    // clang-format on
    return presets;
}

// An unknown identifier gives "original", which leaves the picture unchanged, rather than an
// error.
const FilterPreset &FilterPresets::getById(QStringView id)
{
    const QList<FilterPreset> &presets = all();
    for (const FilterPreset &p : presets) {
        if (p.id == id)
            return p;
    }
    return presets.first();
}

const QStringList &ColorFilterManager::filterNames()
{
    // Collected once from the preset table and in its order, so a new preset shows up here without
    // further work.
    static const QStringList names = [] {
        QStringList ids;
        for (const FilterPreset &p : FilterPresets::all())
            ids.append(p.id);
        return ids;
    }();
    return names;
}

const QList<std::pair<QString, QString>> &ColorFilterManager::filterDisplayNames()
{
    static const QList<std::pair<QString, QString>> names = [] {
        QList<std::pair<QString, QString>> result;
        for (const FilterPreset &p : FilterPresets::all())
            result.emplace_back(p.id, p.displayName);
        return result;
    }();
    return names;
}

// Shows the preset at full strength, without adjustments.
ColorFilter ColorFilterManager::getFilterPreview(QStringView id)
{
    return ColorFilter(FilterPresets::getById(id).matrix);
}

// The intensity is a percentage: 50 becomes a blend of 0.5. The adjustments are applied after the
// blend, so the intensity does not weaken them.
ColorFilter ColorFilterManager::buildColorFilter(const NamedValues &adjustments,
                                                 QStringView filterId, double intensity)
{
    const ColorMatrix base =
        FilterPresets::getById(filterId).getMatrixWithIntensity(intensity / 100.0);
    return ColorFilter(applyAdjustments(base, adjustments));
}

// The order of the steps is part of the result: contrast, for example, leaves the offset that
// brightness added before it unscaled. An adjustment that is missing or 0 is skipped.
ColorMatrix ColorFilterManager::applyAdjustments(const ColorMatrix &matrix,
                                                 const NamedValues &adjustments)
{
    ColorMatrix m = matrix;
    const auto value = [&](QStringView name) { return adjustments.value(name, 0.0); };

    // 100 adds 255, the whole range of a channel.
    if (const double b = value(u"brightness"); b != 0.0) {
        m[4] += 2.55 * b;
        m[9] += 2.55 * b;
        m[14] += 2.55 * b;
    }
    // Scales around the middle value 128. A contrast of 50 gives a factor of 1.5 and an offset of
    // -64, so on an otherwise unchanged matrix 128 stays 192 - 64 = 128.
    if (const double c = value(u"contrast"); c != 0.0) {
        const double k = 1.0 + c / 100.0;
        m[0] *= k;
        m[6] *= k;
        m[12] *= k;
        m[4] += (1.0 - k) * 128.0;
        m[9] += (1.0 - k) * 128.0;
        m[14] += (1.0 - k) * 128.0;
    }
    // The right-hand matrix acts on the pixel first, so saturation changes the source colours
    // before the preset and the steps above. -100 gives a factor of 0, which is grey.
    if (const double s = value(u"saturation"); s != 0.0)
        m = multiplyMatrices(m, saturationMatrix(1.0 + s / 100.0));
    // A doubling per 100: 100 gives a factor of 2, -100 one of 0.5. The offsets are not scaled.
    if (const double e = value(u"exposure"); e != 0.0) {
        const double k = std::pow(2.0, e / 100.0);
        m[0] *= k;
        m[6] *= k;
        m[12] *= k;
    }
    if (const double h = value(u"highlights"); h != 0.0) {
        m[4] += 0.5 * h;
        m[9] += 0.5 * h;
        m[14] += 0.5 * h;
    }
    // Half as strong as contrast and without its offset: 50 gives a factor of 1.25, and black
    // stays where it was.
    if (const double d = value(u"shadows"); d != 0.0) {
        const double k = 1.0 + d / 200.0;
        m[0] *= k;
        m[6] *= k;
        m[12] *= k;
    }
    // Given in degrees, so 90 is a quarter turn. Multiplied in last from the right, it acts on the
    // pixel before all the other steps.
    if (const double u = value(u"hue"); u != 0.0)
        m = multiplyMatrices(m, hueRotationMatrix(u / 360.0));
    return m;
}

// Mixes the identity, weighted by s, with rows that all compute the same brightness, weighted by 1
// - s. The brightness weights add up to 1, so each colour row does too and greys stay as they are;
// s = 1 gives the identity, s = 0 a grey picture.
ColorMatrix ColorFilterManager::saturationMatrix(double s)
{
    const double i = 1.0 - s;
    return {0.213 * i + s,
            0.715 * i,
            0.072 * i,
            0,
            0, //
            0.213 * i,
            0.715 * i + s,
            0.072 * i,
            0,
            0, //
            0.213 * i,
            0.715 * i,
            0.072 * i + s,
            0,
            0, //
            0,
            0,
            0,
            1,
            0};
}

// Turns colours around the grey axis. In each colour row the constant parts add up to 1 and the
// cosine and sine parts to 0, so greys keep their value at any angle. At 0 turns the matrix is the
// identity.
ColorMatrix ColorFilterManager::hueRotationMatrix(double turns)
{
    const double theta = turns * 2.0 * M_PI;
    const double c = std::cos(theta);
    const double n = std::sin(theta);
    return {0.213 + 0.787 * c - 0.213 * n,
            0.715 - 0.715 * c - 0.715 * n,
            0.072 - 0.072 * c + 0.928 * n,
            0,
            0,
            0.213 - 0.213 * c + 0.143 * n,
            0.715 + 0.285 * c + 0.140 * n,
            0.072 - 0.072 * c - 0.283 * n,
            0,
            0,
            0.213 - 0.213 * c - 0.787 * n,
            0.715 - 0.715 * c + 0.715 * n,
            0.072 + 0.928 * c + 0.072 * n,
            0,
            0,
            0,
            0,
            0,
            1,
            0};
}

// The result has the effect of applying b first and then a, so swapping the arguments changes it.
// Both are treated as if they had a fifth row 0, 0, 0, 0, 1.
ColorMatrix ColorFilterManager::multiplyMatrices(const ColorMatrix &a, const ColorMatrix &b)
{
    ColorMatrix result{};
    for (size_t i = 0; i < 4; ++i) {
        for (size_t j = 0; j < 5; ++j) {
            double sum = 0.0;
            for (size_t k = 0; k < 4; ++k)
                sum += a[i * 5 + k] * b[k * 5 + j];
            // The offset of b has already passed through a's factors; a's own offset is added on
            // top. With a factor of 2 and an offset of 3 in a, an offset of 5 in b becomes 13.
            if (j == 4)
                sum += a[i * 5 + 4];
            result[i * 5 + j] = sum;
        }
    }
    // Whatever the inputs hold, the alpha row is reset here, so a product leaves transparency
    // alone.
    result[15] = 0;
    result[16] = 0;
    result[17] = 0;
    result[18] = 1;
    result[19] = 0;
    return result;
}

} // namespace quillora
