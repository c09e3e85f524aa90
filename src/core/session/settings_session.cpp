/*
 * Keeps the settings form as texts between two conversions: refreshDeviceInfo() turns the held
 * frame record into field texts, and saveSettings() parses them back into a record for the device
 * provider. Edits in between change only this object and are announced with changed(). The name is
 * checked on every edit and again before a save. Both coroutines may outlive the session, so they
 * check a QPointer before touching its fields after a wait.
 */
#include "settings_session.h"

#include "models/playlist.h"
#include "providers/bluetooth_provider.h"
#include "providers/device_provider.h"
#include "utils/async.h"
#include "utils/debug_lines.h"
#include "utils/errors.h"

#include <QDebug>
#include <QLoggingCategory>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace quillora {

namespace {

Q_LOGGING_CATEGORY(lcSettings, "quillora.settings", quillora::debugLinesFrom)

/// A decimal integer as the option texts hold it; none for anything else (an empty text
/// before the first refresh, say).
std::optional<qint64> decimal(const QString &text)
{
    // The flag tells a real 0 from a failed parse, which also returns 0: "0" and "-1" give values,
    // while "" and "12.5" give none.
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

} // namespace

SettingsSession::SettingsSession(DeviceProvider &devices, BluetoothProvider &bluetooth,
                                 QObject *parent)
    : QObject(parent)
    , m_devices(devices)
    , m_bluetooth(bluetooth)
{}

void SettingsSession::setNameText(const QString &text)
{
    m_nameText = text;
    validateName(text); // announces
}

QString SettingsSession::optionText(Setting setting) const
{
    switch (setting) {
    case Setting::AutoSleep:
        return m_maxIdleText;
    case Setting::WakeSensitivity:
        return m_wakeSensText;
    // Leaves the switch so that the function ends in a return. With no default case, a compiler
    // can warn when a new Setting is not handled.
    case Setting::MaxSleepDuration:
        break;
    }
    return m_sleepDurationText;
}

void SettingsSession::setOptionText(Setting setting, const QString &text)
{
    switch (setting) {
    case Setting::AutoSleep:
        m_maxIdleText = text;
        break;
    case Setting::WakeSensitivity:
        m_wakeSensText = text;
        break;
    case Setting::MaxSleepDuration:
        m_sleepDurationText = text;
        break;
    }
    Q_EMIT changed();
}

void SettingsSession::setBeepOn(bool on)
{
    m_beepOn = on;
    Q_EMIT changed();
}

const QList<device_settings::Option> &SettingsSession::options(Setting setting)
{
    switch (setting) {
    case Setting::AutoSleep:
        return device_settings::autoSleepOptions();
    case Setting::WakeSensitivity:
        return device_settings::wakeSensitivityOptions();
    case Setting::MaxSleepDuration:
        break;
    }
    return device_settings::maxSleepOptions();
}

QString SettingsSession::optionLabel(Setting setting) const
{
    const QString text = optionText(setting);
    const QList<device_settings::Option> &table = options(setting);
    if (text.isEmpty() || device_settings::optionFor(table, text.toLongLong()))
        return device_settings::labelForValue(table, text);
    // A value of no row is shown with its value: "Custom: 45 sec".
    bool number = false;
    const qint64 value = text.toLongLong(&number);
    if (!number)
        return device_settings::labelForValue(table, text);
    // Sensitivity is a plain number, not a time, and a negative value is no duration either, so
    // both are shown as digits: -5 reads ": -5" after the label.
    const QString shown = setting == Setting::WakeSensitivity ? QString::number(value)
                          : value < 0                         ? QString::number(value)
                                                              : playlist::formatDuration(value);
    return device_settings::labelForValue(table, text) + u": "_s + shown;
}

void SettingsSession::open()
{
    if (m_initialized || !m_devices.connectedDevice())
        return;
    // Set before the refresh starts, so a second open() does not start another, even if this one
    // fails.
    m_initialized = true;
    startDetached(refreshDeviceInfo(), u"refresh device info"_s);
}

QCoro::Task<> SettingsSession::refreshDeviceInfo()
{
    const std::optional<DeviceModel> &held = m_devices.connectedDevice();
    if (!held || held->wifiIP().isEmpty())
        co_return;
    // Copied, because the provider's record may be replaced during the wait.
    const QString ip = held->wifiIP();
    QPointer<SettingsSession> self(this);
    const std::optional<DeviceModel> read = co_await m_devices.getDeviceInfo(ip);
    if (!self)
        co_return;
    if (!read) {
        // The holder has written the reason to the application log. The fields are filled from
        // the record it holds, so that the screen shows the frame as last known and can save.
        qCDebug(lcSettings).noquote()
            << "Failed to refresh device info: the device information could not "
               "be read from"
            << ip;
    }
    // Asked for again after the wait: the frame may be gone or its record renewed by now.
    const std::optional<DeviceModel> &device = m_devices.connectedDevice();
    if (!device)
        co_return;
    m_nameText = device->name();
    // Written as plain decimal, the form decimal() reads back on saving: 300 becomes "300".
    // Whatever was typed during the wait is overwritten.
    m_maxIdleText = QString::number(device->maxIdleTime());
    m_wakeSensText = QString::number(device->wakeSensitivity());
    m_sleepDurationText = QString::number(device->sleepDuration());
    m_beepOn = device->beepOn();
    m_nameError.reset(); // the frame's own name
    Q_EMIT changed();
}

QString SettingsSession::frameName() const
{
    const std::optional<DeviceModel> &device = m_devices.connectedDevice();
    return device ? device->name() : QString();
}

bool SettingsSession::validateName(const QString &text)
{
    m_nameError = device_settings::nameError(text, frameName());
    Q_EMIT changed();
    return !m_nameError;
}

QCoro::Task<> SettingsSession::saveSettings()
{
    // Checked before the frame and before m_isSaving is set: an invalid name is reported even
    // without a frame, and neither Notice leaves the saving flag on.
    if (!validateName(m_nameText))
        throw Notice(m_nameError.value_or(QString()));
    const std::optional<DeviceModel> &held = m_devices.connectedDevice();
    if (!held)
        throw Notice(tr("No device connected"));
    m_isSaving = true;
    Q_EMIT changed();

    QPointer<SettingsSession> self(this);
    bool saved = false;
    const std::optional<qint64> maxIdle = decimal(m_maxIdleText);
    const std::optional<qint64> wake = decimal(m_wakeSensText);
    const std::optional<qint64> sleep = decimal(m_sleepDurationText);
    // One unreadable text stops the whole save. An empty field before the first refresh sends
    // nothing and ends in the same UserError as a refusal by the frame.
    if (maxIdle && wake && sleep) {
        // The record carries what the screen shows; the holder sends its five settings.
        DeviceModel::Changes changes;
        // The address and WiFi address come from the held record, as the form has no field for
        // them.
        changes.wifiIP = held->wifiIP();
        changes.maxIdleTime = *maxIdle;
        changes.wakeSensitivity = *wake;
        changes.sleepDuration = *sleep;
        changes.beepOn = m_beepOn;
        DeviceModel record(device_settings::nameToSend(m_nameText, held->name()), held->address(),
                           changes);
        try {
            co_await m_devices.updateSettings(std::move(record));
            // Reached only when the update did not throw. Being a local, it still decides the
            // outcome if the session is destroyed during the wait.
            saved = true;
        } catch (const std::exception &error) {
            qCDebug(lcSettings).noquote() << "Failed to save settings:" << errorText(error);
        }
    }
    // The flag is dropped before the throw below, so the form is usable again for a retry.
    if (self) {
        m_isSaving = false;
        Q_EMIT changed();
    }
    if (!saved)
        throw UserError(tr("Unable to save settings. Please try again."));
}

QCoro::Task<> SettingsSession::eraseAllData()
{
    // Neither this nor disconnectAllDevices() changes the fields or emits changed(); a failure
    // passes to the awaiting caller.
    co_await m_devices.restore();
}

QCoro::Task<> SettingsSession::disconnectAllDevices()
{
    co_await m_bluetooth.disconnectAllDevices();
}

} // namespace quillora
