#include "quiet_hours.h"

#include <QDateTime>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace quillora::quiet_hours {

QTime parseUtcToLocal(const QString &text, int defaultHour)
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
    const QDateTime utc = QDateTime(QDate::currentDate(), QTime(0, 0), Qt::UTC)
                              .addSecs(qint64(hour) * 3600 + qint64(minute) * 60);
    const QTime local = utc.toLocalTime().time();
    return QTime(local.hour(), local.minute());
}

QString localToUtcTimeString(QTime time)
{
    const QDateTime local(QDate::currentDate(), QTime(time.hour(), time.minute()), Qt::LocalTime);
    const QTime utc = local.toUTC().time();
    return u"%1:%2"_s.arg(utc.hour(), 2, 10, QChar(u'0')).arg(utc.minute(), 2, 10, QChar(u'0'));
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
