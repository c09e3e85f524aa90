#pragma once

#include "models/named_values.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <utility>

namespace quillora {

/// 4 × 5 colour matrix, row-major: rows give R', G', B', A'; columns multiply R, G, B, A (0…255,
/// not premultiplied) and the fifth column adds an offset in the same units.
using ColorMatrix = std::array<double, 20>;

inline constexpr ColorMatrix identityMatrix{1, 0, 0, 0, 0, //
                                            0, 1, 0, 0, 0, //
                                            0, 0, 1, 0, 0, //
                                            0, 0, 0, 1, 0};

/// A colour-matrix filter: what the editor draws a picture through.
class ColorFilter
{
public:
    explicit ColorFilter(const ColorMatrix &matrix = identityMatrix)
        : m_matrix(matrix)
    {}

    const ColorMatrix &matrix() const { return m_matrix; }
    bool isIdentity() const { return m_matrix == identityMatrix; }

    /// The picture with the matrix applied to every pixel; each channel is clamped to 0…255.
    QImage apply(const QImage &image) const;

    friend bool operator==(const ColorFilter &, const ColorFilter &) = default;

private:
    ColorMatrix m_matrix;
};

/// One preset colour filter.
struct FilterPreset
{
    QString id;
    QString displayName;
    ColorMatrix matrix;

    /// The preset blended with the identity: t = 0 gives the identity, t = 1 the preset.
    ColorMatrix getMatrixWithIntensity(double t) const;
};

/// The table of the ten preset filters, in the order the editor shows them.
class FilterPresets
{
public:
    static const QList<FilterPreset> &all();
    /// The preset with this id, or "original" for any other text.
    static const FilterPreset &getById(QStringView id);
};

/// Builds the colour filter of a preset, its strength and the seven adjustments.
class ColorFilterManager
{
public:
    /// The ten preset ids in table order.
    static const QStringList &filterNames();
    /// id → display name, in table order.
    static const QList<std::pair<QString, QString>> &filterDisplayNames();

    /// The preset at full strength without adjustments, for the small filter tiles.
    static ColorFilter getFilterPreview(QStringView id);
    /// The preset blended by `intensity` (percent), then the adjustments (−100…100) folded in.
    static ColorFilter buildColorFilter(const NamedValues &adjustments, QStringView filterId,
                                        double intensity);

    // The building blocks, public so their arithmetic can be checked on its own.

    static ColorMatrix applyAdjustments(const ColorMatrix &matrix, const NamedValues &adjustments);
    static ColorMatrix saturationMatrix(double s);
    static ColorMatrix hueRotationMatrix(double turns);
    /// a ∘ b: applies b first, then a. The alpha row of the result is always 0, 0, 0, 1, 0.
    static ColorMatrix multiplyMatrices(const ColorMatrix &a, const ColorMatrix &b);
};

} // namespace quillora
