/*
 * Fills an AppEnvironment with the application's version and build number, the system's clock
 * style and the desktop's URL opener, and sends web links through that replaceable opener after
 * checking them.
 */
#include "app_environment.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QLocale>

using namespace Qt::StringLiterals;

namespace quillora {

AppEnvironment AppEnvironment::fromPlatform()
{
    AppEnvironment environment;
    environment.version = QCoreApplication::applicationVersion();
    environment.buildNumber = QStringLiteral(QUILLORA_BUILD_NUMBER);
    // A short time format without an AM/PM marker is the system asking for a 24-hour clock.
    environment.use24HourClock =
        !QLocale::system().timeFormat(QLocale::ShortFormat).contains(u"ap"_s, Qt::CaseInsensitive);
    environment.openUrl = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    return environment;
}

bool openWebLink(const AppEnvironment &environment, const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme != u"http" && scheme != u"https")
        return false;
    // An environment without an opener gives false; calling an empty std::function would throw.
    return environment.openUrl && environment.openUrl(url);
}

} // namespace quillora
