#pragma once

#include "models/display_settings.h"
#include "models/edit_options.h"

#include <QList>
#include <QObject>

#include <optional>

namespace quillora {

/// The image editor's state without the screen: the current edits and display settings, the
/// undo history, "Hold to Compare", and what each control does to them. The screen shows it and
/// forwards the user's actions; everything here can be checked without a window.
class EditSession final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EditSession)

public:
    static constexpr int maxHistory = 50;
    static constexpr double minScale = 0.5;
    static constexpr double maxScale = 5.0;

    enum class Tab { Adjust, Filter, Transform };
    Q_ENUM(Tab)

    EditSession(const EditOptions &initialOptions, const DisplaySettings &displaySettings,
                QObject *parent = nullptr);

    /// The current edits (adjustments with all seven names, intensities with all ten filters).
    EditOptions currentOptions() const;
    const DisplaySettings &displaySettings() const { return m_settings; }
    /// The adjustments in display order, with their current values.
    const NamedValues &adjustments() const { return m_adjustments; }
    const QString &selectedFilter() const { return m_selectedFilter; }
    /// The selected filter's strength in percent (100 when it has none).
    double selectedFilterIntensity() const;
    double rotation() const { return m_rotation; }
    bool horizontalFlip() const { return m_horizontalFlip; }
    bool verticalFlip() const { return m_verticalFlip; }
    double scale() const { return m_scale; }
    QPointF offset() const { return m_offset; }

    Tab selectedTab() const { return m_tab; }
    void selectTab(Tab tab);
    const QString &selectedAdjustment() const { return m_selectedAdjustment; }

    // History.
    bool canUndo() const { return m_index >= 1; }
    bool canRedo() const { return m_index < m_history.size() - 1; }
    qsizetype historySize() const { return m_history.size(); }
    /// Something differs from what the editor opened with: an edit not undone, or another
    /// orientation, fit or margin colour.
    bool hasChanges() const { return canUndo() || m_settings != m_openingSettings; }
    qsizetype historyIndex() const { return m_index; }
    void undo();
    void redo();

    // The adjust panel.
    /// A click on a row: selects it, or, on the selected row, sets its value back to 0.
    void clickAdjustment(const QString &name);
    /// The selected adjustment's slider moving; `released` ends the drag (one history entry).
    void setAdjustmentValue(double value);
    void adjustmentReleased();

    // The filter panel.
    /// A click on a tile: selects it, or, on the selected tile, sets its strength back to its
    /// default (0 for "original", 100 for the others).
    void clickFilter(const QString &id);
    void setFilterIntensity(double percent);
    void intensityReleased();

    // The transform panel.
    /// Back to scale 1 and no pan; the turn and the mirrors stay.
    void resetView();
    void flipHorizontal();
    void flipVertical();
    void rotateBy(double degrees);
    /// The fine-rotation slider moving (a value in −180…180) and released.
    void setRotation(double degrees);
    void rotationReleased();

    // The picture view.
    void beginInteraction();
    /// Pan and zoom while interacting: the zoom is kept within 0.5…5.
    void setViewTransform(double scale, QPointF offset);
    /// Pointer released, or the gesture ended: one history entry when something was interacting.
    void endInteraction();
    bool isInteracting() const { return m_interacting; }

    // Display settings (not part of the history).
    void setOrientation(const QString &orientation);
    void setFillMode(const QString &fillMode);
    void setFillColor(const QString &fillColor);

    // "Hold to Compare": the edits the editor was opened with, while held.
    void beginCompare();
    void endCompare();
    bool isComparing() const { return m_compareSaved.has_value(); }

Q_SIGNALS:
    /// Anything shown changed.
    void changed();

private:
    void load(const EditOptions &options);
    void saveToHistory();

    DisplaySettings m_settings;
    DisplaySettings m_openingSettings;
    EditOptions m_baseline;
    double m_scale = 1.0;
    QPointF m_offset;
    double m_rotation = 0.0;
    bool m_horizontalFlip = false;
    bool m_verticalFlip = false;
    NamedValues m_adjustments;
    QString m_selectedFilter;
    NamedValues m_filterIntensities;
    Tab m_tab = Tab::Adjust;
    QString m_selectedAdjustment;
    QList<EditOptions> m_history;
    qsizetype m_index = -1;
    bool m_interacting = false;
    std::optional<EditOptions> m_compareSaved;
};

} // namespace quillora
