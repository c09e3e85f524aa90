#pragma once

#include "models/device_model.h"
#include "session/settings_session.h"

#include <QFrame>
#include <QHash>
#include <QString>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace quillora {

class BusyButton;
class RowButton;
class ToggleSwitch;

/// The settings screen's "Device Configuration" card: the name field with its error and byte
/// counter, the sound switch, the three option rows and "Save Settings". It shows a value
/// state and emits what the user asks for.
class DeviceConfigSection final : public QFrame
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DeviceConfigSection)

public:
    struct State
    {
        QString name{};
        std::optional<QString> nameError{};
        bool beepOn = true;
        QString autoSleepLabel{};
        QString wakeSensitivityLabel{};
        QString maxSleepLabel{};
        bool isSaving = false;
    };

    explicit DeviceConfigSection(QWidget *parent = nullptr);

    void setState(const State &state);

    QLineEdit *nameField() const { return m_name; }
    QLabel *nameErrorLabel() const { return m_nameError; }
    QLabel *nameCounter() const { return m_counter; }
    ToggleSwitch *beepSwitch() const { return m_beep; }
    RowButton *optionRow(SettingsSession::Setting setting) const;
    /// The label the option row shows.
    QString optionLabel(SettingsSession::Setting setting) const;
    BusyButton *saveButton() const { return m_save; }

Q_SIGNALS:
    void nameEdited(const QString &text);
    void beepToggled(bool on);
    void optionRequested(SettingsSession::Setting setting);
    void saveRequested();

private:
    RowButton *addOptionRow(QVBoxLayout *rows, SettingsSession::Setting setting,
                            const QString &title, const QString &objectName);

    QLineEdit *m_name;
    QLabel *m_nameError;
    QLabel *m_counter;
    ToggleSwitch *m_beep;
    QHash<int, RowButton *> m_optionRows;
    QHash<int, QLabel *> m_optionValues;
    BusyButton *m_save;
};

/// The settings screen's "Device Information" card: the frame's identity and health as label
/// and value rows, the SD-card note when its file system is not ready, a copy button and the
/// "Erase All Data" link; "No device connected" without a frame.
class DeviceInfoSection final : public QFrame
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DeviceInfoSection)

public:
    explicit DeviceInfoSection(QWidget *parent = nullptr);

    void setDevice(const std::optional<DeviceModel> &device);

    /// The value shown beside `label` ("" when there is no such row or no frame).
    QString value(const QString &label) const;
    bool isSdCardNoteShown() const;
    bool isNoDeviceShown() const;
    QToolButton *copyButton() const { return m_copy; }
    QPushButton *eraseLink() const { return m_erase; }

Q_SIGNALS:
    void copyRequested();
    void eraseRequested();

private:
    QWidget *m_noDevice;
    QWidget *m_details;
    QToolButton *m_copy;
    QVBoxLayout *m_rows;
    QHash<QString, QLabel *> m_values;
    QLabel *m_sdNote;
    QPushButton *m_erase;
};

} // namespace quillora
