#include "image_utils.h"

#include <QCoreApplication>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace quillora {

bool isLandscapeImage(QStringView fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot < 2)
        return false;
    return fileName.mid(dot - 2, 2) == u"_L";
}

std::optional<QDateTime> pictureSentTime(QStringView fileName)
{
    // Milliseconds of today's dates have 13 digits; 1 to 15 covers every date a clock may show.
    static const QRegularExpression form(u"^([0-9]{1,15})(?:_CONTAIN[0-9A-F]{3,8})?_[LP]\\.jpg$"_s);
    const QRegularExpressionMatch match = form.match(fileName);
    if (!match.hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 milliseconds = match.capturedView(1).toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    const QDateTime sent = QDateTime::fromMSecsSinceEpoch(milliseconds, QTimeZone::utc());
    if (!sent.isValid())
        return std::nullopt;
    return sent;
}

std::optional<QString> pictureDescription(QStringView fileName, const QLocale &locale,
                                          const QTimeZone &zone)
{
    const std::optional<QDateTime> sent = pictureSentTime(fileName);
    if (!sent)
        return std::nullopt;
    const QDateTime local = sent->toTimeZone(zone);
    // The day, the month's short name and the year read the same in every locale's order of
    // numbers; the time is the locale's own short form, to the minute (some locales' short form
    // has seconds).
    static const QRegularExpression seconds(u"[:.]ss"_s);
    QString timeFormat = locale.timeFormat(QLocale::ShortFormat);
    timeFormat.remove(seconds);
    const QString when = locale.toString(local.date(), u"d MMM yyyy"_s) + u", "_s +
                         locale.toString(local.time(), timeFormat);
    const QString orientation = isLandscapeImage(fileName)
                                    ? QCoreApplication::translate("quillora::pictures", "landscape")
                                    : QCoreApplication::translate("quillora::pictures", "portrait");
    return QCoreApplication::translate("quillora::pictures", "Picture sent %1, %2")
        .arg(when, orientation);
}

QString pictureTitle(const QString &fileName)
{
    return pictureDescription(fileName).value_or(fileName);
}

} // namespace quillora
