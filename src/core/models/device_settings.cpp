/*
 * Holds the fixed choices for the timed settings, checks and tidies a new frame name, and turns a
 * device record into the JSON of a save or a storage text. For a save, valuesOf takes the current
 * values from the record and settingsRecord writes them under the frame's keys. A typed name
 * passes through nameError first, and nameToSend then gives the text to send. The two must treat
 * an unchanged name alike. The only lasting state is the option tables, which are built on first
 * use.
 */
#include "device_settings.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace quillora::device_settings {

const QList<Option> &autoSleepOptions()
{
    // Built on the first call and kept until the program ends, so callers may hold the returned
    // reference. The order here is also the order in which acceptedValues lists the values.
    static const QList<Option> table{
        {-1, u"Never"_s},  {10, u"10 sec"_s}, {30, u"30 sec"_s}, {60, u"1 min"_s},
        {120, u"2 min"_s}, {180, u"3 min"_s}, {300, u"5 min"_s}, {600, u"10 min"_s},
    };
    return table;
}

const QList<Option> &wakeSensitivityOptions()
{
    static const QList<Option> table{
        {0, u"Very Low"_s}, {1, u"Low"_s}, {2, u"Medium"_s}, {3, u"High"_s}, {4, u"Very High"_s},
    };
    return table;
}

const QList<Option> &maxSleepOptions()
{
    static const QList<Option> table{
        {43200, u"12 Hours"_s}, {86400, u"1 Day"_s},   {172800, u"2 Days"_s},
        {259200, u"3 Days"_s},  {432000, u"5 Days"_s}, {604800, u"7 Days"_s},
    };
    return table;
}

QString labelForValue(const QList<Option> &options, const QString &current)
{
    // Text is compared with text, not number with number: "30" finds "30 sec", while "030" or "
    // 30" ends as "Custom".
    for (const Option &option : options) {
        if (QString::number(option.value) == current)
            return option.label;
    }
    return u"Custom"_s;
}

std::optional<Option> optionFor(const QList<Option> &options, qint64 value)
{
    for (const Option &option : options) {
        if (option.value == value)
            return option;
    }
    return std::nullopt;
}

QString acceptedValues(const QList<Option> &options)
{
    QStringList values;
    for (const Option &option : options)
        values.append(QString::number(option.value));
    return values.join(u", "_s);
}

int nameBytes(const QString &text)
{
    return int(text.toUtf8().size());
}

std::optional<QString> nameError(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return u"Name cannot be empty"_s;
    // Bytes are counted, not characters: sixteen ASCII letters just fit, while six characters of
    // three bytes each make 18 and are refused.
    const int bytes = nameBytes(trimmed);
    if (bytes > maxNameBytes)
        return u"Name too long (%1/%2 bytes)"_s.arg(QString::number(bytes),
                                                    QString::number(maxNameBytes));
    return std::nullopt;
}

std::optional<QString> nameError(const QString &text, const QString &current)
{
    // A blank current name does not take this way out. It falls through to the plain check, which
    // reports it as empty.
    if (text == current && !text.trimmed().isEmpty())
        return std::nullopt;
    return nameError(text);
}

QString nameToSend(const QString &text, const QString &current)
{
    // An unchanged name keeps its outer spaces: trimming " Hall " to "Hall" would rename the frame
    // when the user only changed another setting.
    return text == current ? current : text.trimmed();
}

Values valuesOf(const DeviceModel &device)
{
    // The name is copied untrimmed, so that nameToSend can still recognise it as unchanged.
    Values values;
    values.name = device.name();
    values.maxIdleTime = device.maxIdleTime();
    values.wakeSensitivity = device.wakeSensitivity();
    values.sleepDuration = device.sleepDuration();
    values.beepOn = device.beepOn();
    return values;
}

json::OrderedObject settingsRecord(const Values &values)
{
    json::OrderedObject settings;
    settings.insert(u"name", values.name)
        .insert(u"max_idle", values.maxIdleTime)
        .insert(u"idx_wake_sens", values.wakeSensitivity)
        .insert(u"sleep_duration", values.sleepDuration)
        .insert(u"beep_on", values.beepOn);
    return settings;
}

QString storageText(const DeviceModel &device, bool percentage)
{
    if (!device.isFileSystemReady())
        return u"-"_s;
    // The unit is 2^30 bytes, so a total of 32,000,000,000 bytes is shown as 29.80.
    constexpr double gib = 1024.0 * 1024.0 * 1024.0;
    const double total = double(device.totalSize()) / gib;
    // The frame reports free space, so the used part is derived. A total of 4 GiB with 3 GiB free
    // gives "1.00 / 4.00 GB", and the percentage adds " (25.0%)".
    const double used = total - double(device.freeSize()) / gib;
    QString text =
        u"%1 / %2 GB"_s.arg(QString::number(used, 'f', 2), QString::number(total, 'f', 2));
    if (percentage) {
        // A frame that reports no size (yet) would divide by zero.
        const QString percent =
            device.totalSize() < 1
                ? u"0"_s
                : QString::number(double(device.totalSize() - device.freeSize()) /
                                      double(device.totalSize()) * 100.0,
                                  'f', 1);
        text += u" ("_s + percent + u"%)"_s;
    }
    return text;
}

} // namespace quillora::device_settings
