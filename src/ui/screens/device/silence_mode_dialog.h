#pragma once

#include "kit/overlay_dialog.h"

#include <QTime>

#include <optional>

class QLabel;

namespace quillora {

class ToggleSwitch;

/// The quiet-hours dialog ("Silence Mode"): a switch and, while it is on, the local start and
/// end times, each picked with the in-window time picker. "Save" (Enter) hands the choice back;
/// "Cancel", Escape or a tap outside hands back none.
class SilenceModeDialog final : public OverlayDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SilenceModeDialog)

public:
    enum class Outcome { Cancel, Save };
    Q_ENUM(Outcome)

    struct Choice
    {
        bool enabled = false;
        QTime from{};
        QTime to{};
    };

    SilenceModeDialog(QWidget *anchor, const Choice &initial, bool use24HourClock);

    /// Shows the dialog and waits; the choice when "Save" closed it.
    QCoro::Task<std::optional<Choice>> choose();

    const Choice &choice() const { return m_choice; }
    /// A time of day as the dialog shows it: "h:mm AM" in the application's "en"/"US" form, or
    /// "HH:mm" when the system asks for a 24-hour clock.
    static QString timeText(QTime time, bool use24HourClock);

    ToggleSwitch *enableSwitch() const { return m_switch; }
    QPushButton *fromField() const { return m_from; }
    QPushButton *toField() const { return m_to; }

private:
    QCoro::Task<> pickTime(bool from);
    void render();

    Choice m_choice;
    bool m_use24HourClock;
    ToggleSwitch *m_switch;
    QWidget *m_times;
    QPushButton *m_from;
    QPushButton *m_to;
};

} // namespace quillora
