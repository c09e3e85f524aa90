#pragma once

#include "models/device_model.h"
#include "utils/json.h"

#include <QList>
#include <QString>

#include <optional>

namespace quillora {

/// The frame's own settings as the settings screen and the command line offer them: the option
/// tables of the three timed settings, the name's limits and the record that saves them.
namespace device_settings {

/// One choice of an option table: the value sent to the frame and the label shown for it.
struct Option
{
    qint64 value = 0;
    QString label{};

    friend bool operator==(const Option &, const Option &) = default;
};

/// "Auto Sleep": seconds without activity before the frame sleeps (-1: never).
const QList<Option> &autoSleepOptions();
/// "Wake Sensitivity": 0 (very low) to 4 (very high).
const QList<Option> &wakeSensitivityOptions();
/// "Max Sleep Duration": the longest the frame may sleep, in seconds.
const QList<Option> &maxSleepOptions();

/// The label of the first option whose value, written in decimal, equals `current`; "Custom"
/// when none does (also for an empty text).
QString labelForValue(const QList<Option> &options, const QString &current);
/// The option whose value is `value`, or none.
std::optional<Option> optionFor(const QList<Option> &options, qint64 value);
/// The values of a table in its order, for messages that list what is accepted: "-1, 10, 30".
QString acceptedValues(const QList<Option> &options);

/// The most bytes a frame name may take in UTF-8, counted after trimming.
inline constexpr int maxNameBytes = 16;
/// The UTF-8 length of `text` as typed (the field's counter).
int nameBytes(const QString &text);
/// Why `text` cannot be the frame's name, or none when it can: "Name cannot be empty" when
/// nothing is left after trimming, "Name too long (n/16 bytes)" when the trimmed text is longer.
std::optional<QString> nameError(const QString &text);
/// Why `text` cannot be saved as the name of a frame now called `current`. The frame's own name,
/// given back exactly as it has it, can always be saved (a name set elsewhere may be longer than
/// the limit, and a user who changes only the sound must not be stopped by it), unless it is
/// blank; any other text is checked as above.
std::optional<QString> nameError(const QString &text, const QString &current);
/// The name a save sends for `text` when the frame is called `current`: the frame's own name as
/// it is when `text` is that name, otherwise `text` trimmed.
QString nameToSend(const QString &text, const QString &current);

/// What a save sends: the trimmed name and the four settings of the settings screen.
struct Values
{
    QString name{};
    qint64 maxIdleTime = 0;
    qint64 wakeSensitivity = 0;
    qint64 sleepDuration = 0;
    bool beepOn = true;
};
/// The values the frame reported in `device`.
Values valuesOf(const DeviceModel &device);

/// The "/settings" body that saves them, members in the frame's order: "name", "max_idle",
/// "idx_wake_sens", "sleep_duration", "beep_on".
json::OrderedObject settingsRecord(const Values &values);

/// The frame's storage as "used / total GB" with two decimals ("-" while its file system is not
/// ready); with `percentage`, followed by " (p%)", p with one decimal, or "0" for a total below 1.
QString storageText(const DeviceModel &device, bool percentage);

} // namespace device_settings
} // namespace quillora
