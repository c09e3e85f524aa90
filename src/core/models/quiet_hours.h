#pragma once

#include "utils/json.h"

#include <QDate>
#include <QString>
#include <QTime>
#include <QTimeZone>

namespace quillora {

/// Quiet hours as the frame stores them: the start and end in UTC as "HH:mm" text. People edit
/// them in local time. A conversion is made on one calendar day in one time zone (today in the
/// computer's zone unless told otherwise), with the offset in force at that time of that day,
/// daylight saving time included.
namespace quiet_hours {

/// A calendar date in a time zone: where and when a conversion is made.
struct LocalDay
{
    QDate date{};
    QTimeZone zone{};
};

/// The computer's time zone (a fixed offset when the platform names none Qt knows).
QTimeZone systemZone();
/// Today's date in `zone`.
LocalDay today(const QTimeZone &zone = systemZone());
/// The day of `moment` in the time zone it is expressed in.
LocalDay dayOf(const QDateTime &moment);

/// The local time of day for a stored UTC text. A text that is empty or not two parts around ":"
/// gives `defaultHour`:00 as it is, without conversion; an hour that is not a number counts as
/// `defaultHour` in UTC, a minute that is not a number as 0. Values out of range roll over into
/// the next or previous unit.
QTime parseUtcToLocal(const QString &text, int defaultHour, const LocalDay &day = today());

/// The UTC text ("HH:mm") of a local time of day on `day`. A time that the clocks skip on that
/// day (the hour lost in spring) counts as the same clock time before the change; a time they
/// repeat (the hour gained in autumn) as its first occurrence.
QString localToUtcTimeString(QTime time, const LocalDay &day = today());

/// The UTC text to send for a local time shown for `stored`, left as it was or chosen anew:
/// `stored` itself when it is a time of day ("HH:mm") that shows as `local` on `day`, so a time
/// nobody changed goes back as the frame has it (also on a day the clocks change, when the way
/// back is not the way there); otherwise `local` converted.
QString utcTextToSend(QTime local, const QString &stored, const LocalDay &day = today());

/// Whether `text` is a time of day as the frame stores it: "HH:mm", 00:00 to 23:59.
bool isStoredTime(const QString &text);

/// The frame's settings record that stores quiet hours: on or off, and the UTC texts of their
/// start and end (sent also while they are off).
json::OrderedObject settingsRecord(const QString &beginUtc, const QString &endUtc, bool on);

/// The hours used when the frame has none stored.
inline constexpr int defaultBeginHour = 23;
inline constexpr int defaultEndHour = 6;

} // namespace quiet_hours
} // namespace quillora
