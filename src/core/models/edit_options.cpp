/*
 * Fills in the defaults of an edit, tells whether it changes the picture, and writes, compares and
 * hashes it. The stored maps hold just what was set. The effective variants add every known name
 * for callers that need the full list, while JSON, equality and hash work on the stored maps.
 */
#include "edit_options.h"

#include "imaging/color_filter.h"

#include <QHashFunctions>

using namespace Qt::StringLiterals;

namespace quillora {

const QStringList &EditOptions::adjustmentNames()
{
    static const QStringList names{u"brightness"_s, u"contrast"_s, u"saturation"_s, u"exposure"_s,
                                   u"highlights"_s, u"shadows"_s,  u"hue"_s};
    return names;
}

double EditOptions::defaultFilterIntensity(QStringView filterId)
{
    return filterId == u"original" ? 0.0 : 100.0;
}

NamedValues EditOptions::effectiveAdjustments() const
{
    NamedValues result;
    // Inserting the defaults first fixes the order, because a later insert overwrites in place.
    // Stored {hue: 10, brightness: 5} still comes out with brightness first; a name outside the
    // list would be appended at the end.
    for (const QString &name : adjustmentNames())
        result.insert(name, 0.0);
    for (const auto &[name, value] : adjustments)
        result.insert(name, value);
    return result;
}

NamedValues EditOptions::effectiveFilterIntensities() const
{
    NamedValues result;
    // Same scheme as the adjustments: the manager's filter order is laid down first, then stored
    // strengths replace the defaults.
    for (const QString &id : ColorFilterManager::filterNames())
        result.insert(id, defaultFilterIntensity(id));
    for (const auto &[id, value] : filterIntensities)
        result.insert(id, value);
    return result;
}

bool EditOptions::hasFilter() const
{
    // The strength is not looked at: a filter chosen at 0 percent still counts as a change.
    return selectedFilter != u"original";
}

bool EditOptions::hasAdjustments() const
{
    // An adjustment moved and set back to 0 stays in the map but is no change. The negated
    // comparison makes NaN count as one.
    for (const auto &entry : adjustments) {
        if (!(entry.second == 0.0))
            return true;
    }
    return false;
}

bool EditOptions::hasTransform() const
{
    // Values are compared as they stand, so a rotation of 360 counts as a transform although the
    // picture looks the same.
    return scale != 1.0 || offset.x() != 0.0 || offset.y() != 0.0 || rotation != 0.0 ||
           horizontalFlip || verticalFlip;
}

bool EditOptions::hasChanges() const
{
    return hasAdjustments() || hasFilter() || hasTransform();
}

json::OrderedObject EditOptions::toJson() const
{
    json::OrderedObject offsetJson;
    offsetJson.insert(u"x", offset.x()).insert(u"y", offset.y());
    json::OrderedObject adjustmentsJson;
    // Writes the stored entries, not the effective ones, so names left at their defaults do not
    // appear.
    for (const auto &[name, value] : adjustments)
        adjustmentsJson.insert(name, value);
    json::OrderedObject intensitiesJson;
    for (const auto &[id, value] : filterIntensities)
        intensitiesJson.insert(id, value);

    json::OrderedObject o;
    o.insert(u"scale", scale)
        .insert(u"offset", offsetJson)
        .insert(u"rotation", rotation)
        .insert(u"horizontalFlip", horizontalFlip)
        .insert(u"verticalFlip", verticalFlip)
        .insert(u"adjustments", adjustmentsJson)
        .insert(u"selectedFilter", selectedFilter)
        .insert(u"filterIntensities", intensitiesJson);
    return o;
}

bool operator==(const EditOptions &a, const EditOptions &b)
{
    // Exact comparisons on purpose: an edit that moved the picture by a hair is still an edit.
    return a.scale == b.scale && a.offset.x() == b.offset.x() && a.offset.y() == b.offset.y() &&
           a.rotation == b.rotation && a.horizontalFlip == b.horizontalFlip &&
           a.verticalFlip == b.verticalFlip && a.selectedFilter == b.selectedFilter &&
           a.adjustments == b.adjustments && a.filterIntensities == b.filterIntensities;
}

size_t qHash(const EditOptions &o, size_t seed)
{
    // Must cover no field that equality ignores, or equal edits could get different hashes and be
    // missed in a hash table.
    return qHashMulti(seed, o.scale, o.offset.x(), o.offset.y(), o.rotation, o.horizontalFlip,
                      o.verticalFlip, o.selectedFilter, o.adjustments, o.filterIntensities);
}

} // namespace quillora
