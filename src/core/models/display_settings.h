#pragma once

#include "utils/json.h"

#include <QString>

#include <optional>

namespace quillora {

/// How a picture is laid onto the panel: orientation, fit mode and margin colour.
struct DisplaySettings
{
    QString orientation = QStringLiteral("portrait"); ///< "portrait" or "landscape"
    QString fillMode = QStringLiteral("cover");       ///< "cover" or "contain"
    QString fillColor = QStringLiteral("#FFFFFF");    ///< "#RRGGBB", the margins of contain

    /// Anything but "landscape" counts as portrait.
    bool isLandscape() const { return orientation == u"landscape"; }
    /// Anything but "cover" counts as contain.
    bool isCover() const { return fillMode == u"cover"; }

    DisplaySettings copyWith(std::optional<QString> orientation = std::nullopt,
                             std::optional<QString> fillMode = std::nullopt,
                             std::optional<QString> fillColor = std::nullopt) const;

    json::OrderedObject toJson() const;

    friend bool operator==(const DisplaySettings &, const DisplaySettings &) = default;
};

} // namespace quillora
