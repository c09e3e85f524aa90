#include "theme_provider.h"

#include "utils/async.h"

#include <QSettings>
#include <QTimer>

#include <qcoro/qcorotimer.h>

using namespace Qt::StringLiterals;

namespace quillora {

QString toText(AppThemeMode mode)
{
    switch (mode) {
    case AppThemeMode::System:
        return u"AppThemeMode.system"_s;
    case AppThemeMode::Light:
        return u"AppThemeMode.light"_s;
    case AppThemeMode::Dark:
        return u"AppThemeMode.dark"_s;
    }
    return {};
}

ThemeProvider::ThemeProvider(QObject *parent)
    : QObject(parent)
{
    startDetached(loadTheme(), u"ThemeProvider.loadTheme"_s);
}

QCoro::Task<> ThemeProvider::loadTheme()
{
    QPointer<ThemeProvider> self(this);
    // The store is read on the next turn of the event loop, as a platform store would answer:
    // the first frame shows the system look and switches once if another look was stored.
    QTimer tick;
    tick.setSingleShot(true);
    tick.start(0);
    co_await tick;
    if (!self)
        co_return;

    const QSettings settings;
    const QVariant stored = settings.value(QString(settingsKey), 0);
    bool ok = false;
    const int index = stored.toInt(&ok);
    // Anything but a whole number 0…2 is ignored: the look stays System and nothing is announced.
    if (!ok || stored.typeId() == QMetaType::Double || index < 0 || index > 2)
        co_return;
    m_themeMode = static_cast<AppThemeMode>(index);
    Q_EMIT changed();
}

QCoro::Task<> ThemeProvider::setThemeMode(AppThemeMode mode)
{
    m_themeMode = mode;
    QSettings settings;
    settings.setValue(QString(settingsKey), static_cast<int>(mode));
    settings.sync();
    if (settings.status() != QSettings::NoError)
        co_return;
    Q_EMIT changed();
}

} // namespace quillora
