#pragma once

#include "models/named_values.h"
#include "utils/json.h"

#include <QPointF>
#include <QString>
#include <QStringList>

namespace quillora {

/// What the user did to one picture in the image editor. Construct with designated initializers
/// (`EditOptions{.rotation = 90.0}`); omitted fields keep their defaults.
struct EditOptions
{
    double scale = 1.0;
    QPointF offset{0.0, 0.0};
    double rotation = 0.0;
    bool horizontalFlip = false;
    bool verticalFlip = false;
    NamedValues adjustments{};
    QString selectedFilter = QStringLiteral("original");
    NamedValues filterIntensities{};

    /// The adjustment names in display order: brightness, contrast, saturation, exposure,
    /// highlights, shadows, hue.
    static const QStringList &adjustmentNames();
    /// Default strength of a filter in percent: 0 for "original", 100 for the others.
    static double defaultFilterIntensity(QStringView filterId);

    /// The seven adjustments with their defaults, overwritten by `adjustments`.
    NamedValues effectiveAdjustments() const;
    /// The ten filters with their default strengths, overwritten by `filterIntensities`.
    NamedValues effectiveFilterIntensities() const;

    bool hasFilter() const;
    bool hasAdjustments() const;
    bool hasTransform() const;
    bool hasChanges() const;

    json::OrderedObject toJson() const;

    friend bool operator==(const EditOptions &a, const EditOptions &b);
};

size_t qHash(const EditOptions &options, size_t seed = 0);

} // namespace quillora
