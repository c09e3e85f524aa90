#pragma once

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

namespace quillora {

/// The appearance choices; the numbers are what is stored.
enum class AppThemeMode { System = 0, Light = 1, Dark = 2 };

/// "AppThemeMode.system" …
QString toText(AppThemeMode mode);

/// Holds and stores the user's appearance choice under the preference "dark_mode".
class ThemeProvider final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ThemeProvider)

public:
    static constexpr auto settingsKey = QLatin1StringView("dark_mode");

    /// Starts with System and loads the stored choice on the next turn of the event loop.
    explicit ThemeProvider(QObject *parent = nullptr);

    AppThemeMode themeMode() const { return m_themeMode; }

    /// Takes the choice at once, stores it, and announces it once it is stored. When the store
    /// cannot be written the choice holds for this run only and nothing is announced.
    QCoro::Task<> setThemeMode(AppThemeMode mode);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> loadTheme();

    AppThemeMode m_themeMode = AppThemeMode::System;
};

} // namespace quillora
