#pragma once

#include "kit/overlay_dialog.h"

#include <QTime>

#include <optional>

class QSpinBox;

namespace quillora {

/// A small time-of-day picker drawn in the window: hour and minute fields, and AM/PM unless the
/// system asks for a 24-hour clock. "OK" (Enter) picks the time; "Cancel", Escape or a tap outside
/// picks none. The fields take the keyboard (arrow keys count up and down); the arrows above and
/// below them are for the mouse.
class TimePickerDialog final : public OverlayDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TimePickerDialog)

public:
    enum class Outcome { Cancel, Ok };
    Q_ENUM(Outcome)

    TimePickerDialog(QWidget *anchor, QTime initial, bool use24HourClock);

    /// Shows the picker and waits; the time when "OK" closed it.
    QCoro::Task<std::optional<QTime>> pick();

    QTime time() const;
    void setTime(QTime time);

    QSpinBox *hourField() const { return m_hour; }
    QSpinBox *minuteField() const { return m_minute; }
    /// Null with a 24-hour clock.
    QPushButton *amButton() const { return m_am; }
    QPushButton *pmButton() const { return m_pm; }

private:
    bool m_use24HourClock;
    QSpinBox *m_hour;
    QSpinBox *m_minute;
    QPushButton *m_am = nullptr;
    QPushButton *m_pm = nullptr;
};

} // namespace quillora
