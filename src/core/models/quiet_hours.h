#pragma once

#include "utils/json.h"

#include <QString>
#include <QTime>

namespace quillora {

/// Quiet hours as the frame stores them: the start and end in UTC as "HH:mm" text. People edit
/// them in local time; the conversions use today's offset between the two (daylight saving time
/// included).
namespace quiet_hours {

/// The local time of day for a stored UTC text. A text that is empty or not two parts around ":"
/// gives `defaultHour`:00 as it is, without conversion; an hour that is not a number counts as
/// `defaultHour` in UTC, a minute that is not a number as 0. Values out of range roll over into
/// the next or previous unit.
QTime parseUtcToLocal(const QString &text, int defaultHour);

/// The UTC text ("HH:mm") of a local time of day, taken on today's date.
QString localToUtcTimeString(QTime time);

/// The frame's settings record that stores quiet hours: on or off, and the UTC texts of their
/// start and end (sent also while they are off).
json::OrderedObject settingsRecord(const QString &beginUtc, const QString &endUtc, bool on);

/// The hours used when the frame has none stored.
inline constexpr int defaultBeginHour = 23;
inline constexpr int defaultEndHour = 6;

} // namespace quiet_hours
} // namespace quillora
