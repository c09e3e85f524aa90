#include "quiet_hours.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace quillora::quiet_hours {

namespace {

constexpr qint64 secondsPerDay = 24 * 3600;

QDateTime utcAt(qint64 secondsSinceEpoch)
{
    return QDateTime::fromSecsSinceEpoch(secondsSinceEpoch, Qt::UTC);
}

/// The offset from UTC that a wall-clock reading in `zone` stands for. `wall` is the reading's
/// date and time counted as if they were UTC. Every offset is taken from the zone's own table:
/// QDateTime made from a local reading inside a skipped hour is invalid on Qt 6.4.
int offsetOfWallClock(qint64 wall, const QTimeZone &zone)
{
    // The offsets a day either side: they differ only when the clocks change in between.
    const int before = zone.offsetFromUtc(utcAt(wall - secondsPerDay));
    const int after = zone.offsetFromUtc(utcAt(wall + secondsPerDay));
    // An offset fits when the moment it gives reads `wall` on the zone's clock.
    const auto fits = [&](int offset) {
        return zone.offsetFromUtc(utcAt(wall - offset)) == offset;
    };
    // Both fit in a repeated hour: the earlier offset gives the first occurrence. Neither fits in
    // a skipped hour: the reading is taken on the clock as it was before the change.
    if (fits(before) || !fits(after))
        return before;
    return after;
}

QString twoDigits(int value)
{
    return QString::number(value).rightJustified(2, u'0');
}

} // namespace

QTimeZone systemZone()
{
    const QTimeZone zone = QTimeZone::systemTimeZone();
    if (zone.isValid())
        return zone;
    return QTimeZone(QDateTime::currentDateTime().offsetFromUtc());
}

LocalDay today(const QTimeZone &zone)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    return {now.addSecs(zone.offsetFromUtc(now)).date(), zone};
}

LocalDay dayOf(const QDateTime &moment)
{
    return {moment.date(), moment.timeSpec() == Qt::TimeZone ? moment.timeZone() : systemZone()};
}

QTime parseUtcToLocal(const QString &text, int defaultHour, const LocalDay &day)
{
    const QStringList parts = text.split(u':');
    if (text.isEmpty() || parts.size() != 2)
        return QTime(defaultHour, 0);
    bool ok = false;
    int hour = parts.at(0).toInt(&ok);
    if (!ok)
        hour = defaultHour;
    int minute = parts.at(1).toInt(&ok);
    if (!ok)
        minute = 0;
    // Out-of-range values roll over into the next or previous day, hour by hour.
    const QDateTime utc = QDateTime(day.date, QTime(0, 0), Qt::UTC)
                              .addSecs(qint64(hour) * 3600 + qint64(minute) * 60);
    const QTime local = utc.addSecs(day.zone.offsetFromUtc(utc)).time();
    return QTime(local.hour(), local.minute());
}

QString localToUtcTimeString(QTime time, const LocalDay &day)
{
    const qint64 wall =
        QDateTime(day.date, QTime(time.hour(), time.minute()), Qt::UTC).toSecsSinceEpoch();
    const QTime utc = utcAt(wall - offsetOfWallClock(wall, day.zone)).time();
    return twoDigits(utc.hour()) + u':' + twoDigits(utc.minute());
}

bool isStoredTime(const QString &text)
{
    static const QRegularExpression pattern(u"^([01][0-9]|2[0-3]):[0-5][0-9]$"_s);
    return pattern.match(text).hasMatch();
}

QString utcTextToSend(QTime local, const QString &stored, const LocalDay &day)
{
    // The default hour does not matter here: a stored time of day always has an hour.
    if (isStoredTime(stored) &&
        parseUtcToLocal(stored, 0, day) == QTime(local.hour(), local.minute()))
        return stored;
    return localToUtcTimeString(local, day);
}

json::OrderedObject settingsRecord(const QString &beginUtc, const QString &endUtc, bool on)
{
    json::OrderedObject settings;
    settings.insert(u"silence_on", on)
        .insert(u"silence_begin", beginUtc)
        .insert(u"silence_end", endUtc);
    return settings;
}

} // namespace quillora::quiet_hours
