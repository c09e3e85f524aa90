#pragma once

#include "models/device_settings.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace quillora {

class BluetoothProvider;
class DeviceProvider;

/// The settings screen's state: the texts of the name field and of the three option settings
/// (each the decimal value of its choice), the sound switch, the name's error and whether a save
/// runs; and its operations (refresh from the frame, save, erase). Widget-free; the screen shows
/// it and re-renders on changed().
class SettingsSession final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsSession)

public:
    /// The three settings chosen from a table.
    enum class Setting { AutoSleep, WakeSensitivity, MaxSleepDuration };

    SettingsSession(DeviceProvider &devices, BluetoothProvider &bluetooth,
                    QObject *parent = nullptr);

    const QString &nameText() const { return m_nameText; }
    /// The field's text as typed; validated at once.
    void setNameText(const QString &text);
    QString optionText(Setting setting) const;
    /// A choice of the picker: the option's value as decimal text. Nothing is sent yet.
    void setOptionText(Setting setting, const QString &text);
    bool beepOn() const { return m_beepOn; }
    void setBeepOn(bool on);
    const std::optional<QString> &nameError() const { return m_nameError; }
    bool isSaving() const { return m_isSaving; }
    bool isInitialized() const { return m_initialized; }

    /// The table of a setting.
    static const QList<device_settings::Option> &options(Setting setting);
    /// The label of the setting's current text ("Custom" when it is in no table).
    QString optionLabel(Setting setting) const;

    /// The screen has its dependencies: the first time a frame is held, refreshes from it.
    /// Without a frame nothing is loaded and a later call tries again.
    void open();
    /// Reads the device information and, when a frame is still held, fills the fields from the
    /// record it then holds: the fresh one, or after a failed read the one held before. A frame
    /// without a WiFi address leaves the fields as they are.
    QCoro::Task<> refreshDeviceInfo();
    /// Sets the name's error from `text`; true when the name can be saved. The frame's own name,
    /// given back unchanged, can always be saved (it may be longer than a new name may be).
    bool validateName(const QString &text);
    /// Saves the fields through the device holder: the name trimmed, or the frame's own name as
    /// it is when the field holds it unchanged. Nothing is sent, and a Notice thrown, when the
    /// name is invalid (its error is then under the field) or no frame is held ("No device
    /// connected"); a refusal or failure, or an option text that is no number, throws
    /// UserError("Unable to save settings. Please try again.").
    QCoro::Task<> saveSettings();
    /// Erases the frame (factory reset); throws the holder's failure.
    QCoro::Task<> eraseAllData();
    /// Drops every Bluetooth link, as after an erase.
    QCoro::Task<> disconnectAllDevices();

Q_SIGNALS:
    void changed();

private:
    /// The name of the frame held now ("" without one).
    QString frameName() const;

    DeviceProvider &m_devices;
    BluetoothProvider &m_bluetooth;
    QString m_nameText;
    QString m_maxIdleText;
    QString m_wakeSensText;
    QString m_sleepDurationText;
    bool m_beepOn = true;
    std::optional<QString> m_nameError;
    bool m_isSaving = false;
    bool m_initialized = false;
};

} // namespace quillora
