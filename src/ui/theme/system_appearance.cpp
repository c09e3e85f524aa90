/*
 * Holds a dark-or-light flag, read from the platform at construction; setDark() emits changed()
 * only when the flag really flips. On Windows the application's ThemeChange event triggers a new
 * registry reading. Elsewhere the reading compares colours of a palette copied once, so later
 * changes come in only through setDark().
 */
#include "system_appearance.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPalette>
#include <QSettings>

using namespace Qt::StringLiterals;

namespace quillora {

namespace {
// The platform's own palette, read before the application sets its look.
QPalette &platformPalette()
{
    static QPalette palette = QGuiApplication::palette();
    return palette;
}
} // namespace

SystemAppearance::SystemAppearance(QObject *parent)
    : QObject(parent)
{
    // Fixes the static copy here; first made after the application set its own palette, it would
    // hold that one instead.
    platformPalette();
    m_dark = readPlatform();
#ifdef Q_OS_WIN
    // Only Windows tells of a changed appearance through the application's ThemeChange event.
    if (qApp)
        qApp->installEventFilter(this);
#endif
}

void SystemAppearance::setDark(bool dark)
{
    if (dark == m_dark)
        return;
    m_dark = dark;
    Q_EMIT changed();
}

bool SystemAppearance::readPlatform()
{
#ifdef Q_OS_WIN
    const QSettings personalize(
        u"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"_s,
        QSettings::NativeFormat);
    // A missing value counts as 1, so as light.
    return personalize.value(u"AppsUseLightTheme"_s, 1).toInt() == 0;
#else
    const QPalette &palette = platformPalette();
    // Text lighter than its window means dark; equal lightness counts as light.
    return palette.color(QPalette::WindowText).lightness() >
           palette.color(QPalette::Window).lightness();
#endif
}

bool SystemAppearance::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == qApp && event->type() == QEvent::ThemeChange)
        setDark(readPlatform());
    return QObject::eventFilter(watched, event);
}

} // namespace quillora
