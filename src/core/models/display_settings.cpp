/*
 * Copies display settings with chosen values replaced and writes them as JSON in a fixed order,
 * without checking any value.
 */
#include "display_settings.h"

namespace quillora {

DisplaySettings DisplaySettings::copyWith(std::optional<QString> newOrientation,
                                          std::optional<QString> newFillMode,
                                          std::optional<QString> newFillColor) const
{
    // Only an absent argument keeps the old value; an empty string counts as a value and replaces
    // it.
    return DisplaySettings{newOrientation.value_or(orientation), newFillMode.value_or(fillMode),
                           newFillColor.value_or(fillColor)};
}

json::OrderedObject DisplaySettings::toJson() const
{
    json::OrderedObject o;
    o.insert(u"orientation", orientation)
        .insert(u"fillMode", fillMode)
        .insert(u"fillColor", fillColor);
    return o;
}

} // namespace quillora
