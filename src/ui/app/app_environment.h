#pragma once

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace quillora {

/// What the application takes from the computer it runs on: its own version and build number,
/// the clock style, where update information is asked for, and the browser. main() fills it from
/// the platform; the demo points the update checks at its simulated service, and tests replace
/// the browser.
struct AppEnvironment
{
    QString version{};
    QString buildNumber{};
    /// The system asks for a 24-hour clock.
    bool use24HourClock = false;
    /// The time now in the computer's time zone (a date-time in that zone), for the quiet
    /// hours' conversions; empty: the system clock. Tests put the window on a day of their own.
    std::function<QDateTime()> now{};
    /// Replaces the update-information host setting (the demo's simulated service).
    std::optional<QString> updateServiceHost{};
    /// Opens a web address in the system's browser; false when it could not.
    std::function<bool(const QUrl &)> openUrl{};

    static AppEnvironment fromPlatform();
};

/// Hands `url` to the browser only when it is an http or https address with a host: addresses
/// from the update information or the settings must not reach other URL handlers (files,
/// custom schemes). False when refused or when the browser could not be opened.
bool openWebLink(const AppEnvironment &environment, const QUrl &url);

} // namespace quillora
