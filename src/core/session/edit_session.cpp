/*
 * Keeps the live edits in plain members and the undo history as a list of full snapshots with an
 * index into it. A control changes a member, saveToHistory() appends the result, and undo and redo
 * move the index and load that snapshot back. Sliders and gestures change the live value while
 * moving and save once at the end. Comparing swaps the opening edits in for a while without
 * touching the history.
 */
#include "edit_session.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace quillora {

EditSession::EditSession(const EditOptions &initialOptions, const DisplaySettings &displaySettings,
                         QObject *parent)
    : QObject(parent)
    , m_settings(displaySettings)
    , m_openingSettings(displaySettings)
    , m_baseline(initialOptions)
    , m_selectedAdjustment(EditOptions::adjustmentNames().first())
{
    // Loaded before saving, so that entry 0 holds these edits; the index goes from -1 to 0 and
    // there is nothing to undo yet.
    load(initialOptions);
    saveToHistory(); // the opening state is the history's first entry
}

EditOptions EditSession::currentOptions() const
{
    return EditOptions{.scale = m_scale,
                       .offset = m_offset,
                       .rotation = m_rotation,
                       .horizontalFlip = m_horizontalFlip,
                       .verticalFlip = m_verticalFlip,
                       .adjustments = m_adjustments,
                       .selectedFilter = m_selectedFilter,
                       .filterIntensities = m_filterIntensities};
}

double EditSession::selectedFilterIntensity() const
{
    return m_filterIntensities.value(m_selectedFilter, 100.0);
}

// Replaces the edits alone: tab, selected adjustment, display settings and history stay. It emits
// nothing, so callers announce the change themselves.
void EditSession::load(const EditOptions &options)
{
    m_scale = options.scale;
    m_offset = options.offset;
    m_rotation = options.rotation;
    m_horizontalFlip = options.horizontalFlip;
    m_verticalFlip = options.verticalFlip;
    m_adjustments = options.effectiveAdjustments();
    m_selectedFilter = options.selectedFilter;
    m_filterIntensities = options.effectiveFilterIntensities();
}

void EditSession::saveToHistory()
{
    // With 5 entries and the index at 2, entries 3 and 4 go and the new one becomes entry 3.
    if (m_index < m_history.size() - 1)
        m_history.resize(m_index + 1); // a new change drops what was undone
    m_history.append(currentOptions());
    m_index = m_history.size() - 1;
    // A 51st entry pushes out the oldest, and the index drops from 50 to 49 to stay on the newest.
    // The opening state can be lost here, which is why comparing uses m_baseline.
    if (m_history.size() > maxHistory) {
        m_history.removeFirst();
        --m_index;
    }
}

void EditSession::selectTab(Tab tab)
{
    if (tab == m_tab)
        return;
    m_tab = tab;
    Q_EMIT changed();
}

void EditSession::undo()
{
    if (!canUndo())
        return;
    --m_index;
    load(m_history.at(m_index));
    Q_EMIT changed();
}

void EditSession::redo()
{
    if (!canRedo())
        return;
    ++m_index;
    load(m_history.at(m_index));
    Q_EMIT changed();
}

void EditSession::clickAdjustment(const QString &name)
{
    // Selecting a row changes no edit, so only the reset below is saved.
    if (name != m_selectedAdjustment) {
        m_selectedAdjustment = name;
    } else {
        m_adjustments.insert(name, 0.0);
        saveToHistory();
    }
    Q_EMIT changed();
}

void EditSession::setAdjustmentValue(double value)
{
    m_adjustments.insert(m_selectedAdjustment, std::clamp(value, -100.0, 100.0));
    Q_EMIT changed();
}

void EditSession::adjustmentReleased()
{
    saveToHistory();
    Q_EMIT changed();
}

void EditSession::clickFilter(const QString &id)
{
    if (id != m_selectedFilter)
        m_selectedFilter = id;
    else
        m_filterIntensities.insert(id, EditOptions::defaultFilterIntensity(id));
    // Both cases are saved: unlike an adjustment row, the choice of filter is itself an edit.
    saveToHistory();
    Q_EMIT changed();
}

void EditSession::setFilterIntensity(double percent)
{
    // Stored under the filter's own id, so its strength is still there after a visit to another
    // filter.
    m_filterIntensities.insert(m_selectedFilter, std::clamp(percent, 0.0, 100.0));
    Q_EMIT changed();
}

void EditSession::intensityReleased()
{
    saveToHistory();
    Q_EMIT changed();
}

void EditSession::resetView()
{
    // Set directly, because setViewTransform() ignores calls outside an interaction.
    m_scale = 1.0;
    m_offset = {};
    saveToHistory();
    Q_EMIT changed();
}

void EditSession::flipHorizontal()
{
    m_horizontalFlip = !m_horizontalFlip;
    saveToHistory();
    Q_EMIT changed();
}

void EditSession::flipVertical()
{
    m_verticalFlip = !m_verticalFlip;
    saveToHistory();
    Q_EMIT changed();
}

void EditSession::rotateBy(double degrees)
{
    m_rotation += degrees; // no wrapping: three right turns are 270
    saveToHistory();
    Q_EMIT changed();
}

void EditSession::setRotation(double degrees)
{
    m_rotation = degrees;
    Q_EMIT changed();
}

void EditSession::rotationReleased()
{
    saveToHistory();
    Q_EMIT changed();
}

void EditSession::beginInteraction()
{
    m_interacting = true;
}

void EditSession::setViewTransform(double scale, QPointF offset)
{
    // Changes that do not come from the user (loading a snapshot) are not copied back.
    if (!m_interacting)
        return;
    // A zoom of 7 becomes 5; the offset is taken as given.
    m_scale = std::clamp(scale, minScale, maxScale);
    m_offset = offset;
    Q_EMIT changed();
}

void EditSession::endInteraction()
{
    if (!m_interacting)
        return;
    // Cleared before the signal, so listeners already see the interaction as over.
    m_interacting = false;
    saveToHistory();
    Q_EMIT changed();
}

void EditSession::setOrientation(const QString &orientation)
{
    m_settings = m_settings.copyWith(orientation);
    Q_EMIT changed();
}

void EditSession::setFillMode(const QString &fillMode)
{
    m_settings = m_settings.copyWith(std::nullopt, fillMode);
    Q_EMIT changed();
}

void EditSession::setFillColor(const QString &fillColor)
{
    m_settings = m_settings.copyWith(std::nullopt, std::nullopt, fillColor);
    Q_EMIT changed();
}

void EditSession::beginCompare()
{
    // A second begin would save the baseline over the user's edits.
    if (m_compareSaved)
        return;
    m_compareSaved = currentOptions();
    load(m_baseline);
    Q_EMIT changed();
}

void EditSession::endCompare()
{
    if (!m_compareSaved)
        return;
    // The saved edits are taken out first, so isComparing() is already false when changed() goes
    // out.
    load(*std::exchange(m_compareSaved, std::nullopt));
    Q_EMIT changed();
}

} // namespace quillora
