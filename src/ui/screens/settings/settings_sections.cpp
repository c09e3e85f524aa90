/*
 * Builds the two cards of the settings screen and fills them from values handed in from outside.
 * The configuration card takes a complete State and answers with signals, while the information
 * card takes an optional device and shows either its rows or a placeholder. Both create their rows
 * once in the constructor and keep the value labels in hashes, so later updates only look up a
 * label and change its text. The hash keys tie the two phases together: a setting or label that is
 * updated must have been given a row during construction.
 */
#include "settings_sections.h"

#include "kit/busy_button.h"
#include "kit/elided_label.h"
#include "kit/icon_tool_button.h"
#include "kit/row_button.h"
#include "kit/toggle_switch.h"
#include "models/device_info_text.h"
#include "models/device_settings.h"
#include "theme/app_theme.h"
#include "theme/icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace quillora {

namespace {

// The name field may shrink from 180 to 120 pixels. The same two limits apply to the field and to
// the widget around it, so they stay aligned.
constexpr int nameFieldWidth = 180;
constexpr int nameFieldMinWidth = 120;
constexpr int saveButtonHeight = 48;

// A line one pixel high; its colour is left to the style sheet, which can select it by the "role"
// property.
QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setProperty("role", u"divider"_s);
    line->setFixedHeight(1);
    return line;
}

// The label takes its colour as a pointer to a ThemeColors member, not as a fixed colour, so the
// theme in use decides it.
QLabel *cardHeader(const QString &text, QWidget *parent)
{
    auto *header = new QLabel(text, parent);
    header->setObjectName(u"cardHeader"_s);
    AppTheme::followText(header, 17, &ThemeColors::textPrimary, 600);
    return header;
}

QLabel *rowLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    AppTheme::followText(label, 15, &ThemeColors::textPrimary);
    return label;
}

} // namespace

// --- Device Configuration ----------------------------------------------------------------------

DeviceConfigSection::DeviceConfigSection(QWidget *parent)
    : QFrame(parent)
    , m_name(new QLineEdit(this))
    , m_nameError(new QLabel(this))
    , m_counter(new QLabel(this))
    , m_beep(new ToggleSwitch(this))
    , m_save(new BusyButton(icons::save, saveButtonHeight, this))
{
    // Rows are added from top to bottom in the order they appear. The column itself has no
    // spacing, so the gaps come from row margins and explicit spacers, and the dividers sit
    // exactly between rows.
    setObjectName(u"deviceConfigSection"_s);
    setProperty("role", u"card"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(0);
    column->addWidget(cardHeader(tr("Device Configuration"), this));
    column->addSpacing(12);

    // "Device Name": the field, then its error on the left and the byte counter on the right.
    auto *nameRow = new QHBoxLayout;
    nameRow->setContentsMargins(0, 12, 0, 12);
    auto *nameLabel = rowLabel(tr("Device Name"), this);
    nameRow->addWidget(nameLabel, 1, Qt::AlignTop);
    auto *fieldColumn = new QVBoxLayout;
    fieldColumn->setSpacing(4);
    m_name->setObjectName(u"deviceNameField"_s);
    m_name->setPlaceholderText(tr("Enter name"));
    m_name->setAccessibleName(tr("Device Name"));
    // 180 px wide; a little narrower when the wide layout's two fifths are tight.
    m_name->setMinimumWidth(nameFieldMinWidth);
    m_name->setMaximumWidth(nameFieldWidth);
    nameLabel->setBuddy(m_name);
    fieldColumn->addWidget(m_name);
    auto *under = new QHBoxLayout;
    m_nameError->setObjectName(u"deviceNameError"_s);
    // Plain text keeps QLabel from reading markup into a message that happens to contain angle
    // brackets.
    m_nameError->setTextFormat(Qt::PlainText);
    m_nameError->setWordWrap(true);
    AppTheme::followText(m_nameError, 12, &ThemeColors::danger);
    m_counter->setObjectName(u"deviceNameCounter"_s);
    m_counter->setAlignment(Qt::AlignRight | Qt::AlignTop);
    AppTheme::followText(m_counter, 12, &ThemeColors::textSecondary);
    under->addWidget(m_nameError, 1);
    under->addWidget(m_counter);
    fieldColumn->addLayout(under);
    // A layout cannot limit its own width, so a widget holds the field, the error and the counter.
    // A long error then wraps within 180 pixels instead of pushing the row wider.
    auto *fieldHost = new QWidget(this);
    fieldHost->setMinimumWidth(nameFieldMinWidth);
    fieldHost->setMaximumWidth(nameFieldWidth);
    fieldHost->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    fieldHost->setLayout(fieldColumn);
    fieldColumn->setContentsMargins(0, 0, 0, 0);
    nameRow->addWidget(fieldHost, 0, Qt::AlignTop);
    column->addLayout(nameRow);
    // textEdited fires for typing but not for setText(), so a name written by setState() is not
    // sent back as an edit.
    connect(m_name, &QLineEdit::textEdited, this, &DeviceConfigSection::nameEdited);

    // "Sound Feedback".
    column->addWidget(divider(this));
    auto *beepRow = new QHBoxLayout;
    beepRow->setContentsMargins(0, 12, 0, 12);
    beepRow->addWidget(rowLabel(tr("Sound Feedback"), this), 1);
    m_beep->setObjectName(u"soundFeedbackSwitch"_s);
    m_beep->setAccessibleName(tr("Sound Feedback"));
    m_beep->setCheckable(true);
    beepRow->addWidget(m_beep);
    column->addLayout(beepRow);
    connect(m_beep, &ToggleSwitch::clicked, this, &DeviceConfigSection::beepToggled);

    // The three settings chosen from a table.
    auto *rows = new QVBoxLayout;
    rows->setSpacing(0);
    rows->setContentsMargins(0, 0, 0, 0);
    // setState() writes to exactly these three rows without checking for them, so a setting added
    // there needs its row here too.
    addOptionRow(rows, SettingsState::Setting::AutoSleep, tr("Auto Sleep"), u"autoSleepRow"_s);
    addOptionRow(rows, SettingsState::Setting::WakeSensitivity, tr("Wake Sensitivity"),
                 u"wakeSensitivityRow"_s);
    addOptionRow(rows, SettingsState::Setting::MaxSleepDuration, tr("Max Sleep Duration"),
                 u"maxSleepDurationRow"_s);
    column->addLayout(rows);

    // "Save Settings" under a top border.
    column->addWidget(divider(this));
    column->addSpacing(16);
    m_save->setObjectName(u"saveSettingsButton"_s);
    m_save->setAccessibleName(tr("Save Settings"));
    m_save->setText(tr("Save Settings"));
    column->addWidget(m_save);
    connect(m_save, &QPushButton::clicked, this, &DeviceConfigSection::saveRequested);
}

// Adds a divider and a clickable row with the title on the left, and the current value and a
// chevron on the right. The value label stays empty until setState() fills it.
RowButton *DeviceConfigSection::addOptionRow(QVBoxLayout *rows, SettingsState::Setting setting,
                                             const QString &title, const QString &objectName)
{
    rows->addWidget(divider(this));
    auto *row = new RowButton(this);
    row->setObjectName(objectName);
    row->setTitle(title);
    row->setPadding(QMargins(0, 14, 0, 14));
    row->setRadius(0);
    AppTheme::followText(row->titleLabel(), 15, &ThemeColors::textPrimary);
    auto *trailing = new QWidget;
    auto *line = new QHBoxLayout(trailing);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(4);
    auto *value = new QLabel(trailing);
    value->setObjectName(u"optionValue"_s);
    // Shown literally, whatever characters the label contains.
    value->setTextFormat(Qt::PlainText);
    AppTheme::followText(value, 14, &ThemeColors::textSecondary);
    auto *chevron = new IconLabel(icons::chevronRight, 20, trailing);
    chevron->followColor(&ThemeColors::textTertiary);
    line->addWidget(value);
    line->addWidget(chevron);
    row->setTrailing(trailing);
    rows->addWidget(row);
    // The row and its value label are stored under the same integer key, so optionRow(),
    // optionLabel() and setState() can reach them without searching the widget tree.
    m_optionRows.insert(int(setting), row);
    m_optionValues.insert(int(setting), value);
    // The setting is captured by value, so each row reports its own and one signal serves them
    // all.
    connect(row, &RowButton::clicked, this, [this, setting] { Q_EMIT optionRequested(setting); });
    return row;
}

// Gives null for a setting that has no row.
RowButton *DeviceConfigSection::optionRow(SettingsState::Setting setting) const
{
    return m_optionRows.value(int(setting));
}

// Reads the text from the label itself, so it tells what is on display and not what the session
// holds. A setting without a row gives an empty string.
QString DeviceConfigSection::optionLabel(SettingsState::Setting setting) const
{
    const QLabel *value = m_optionValues.value(int(setting));
    return value ? value->text() : QString();
}

// Shows a complete state. It can run after each keystroke, because an edit travels through the
// session and comes back here, so the field and its style are touched only when they differ.
void DeviceConfigSection::setState(const State &state)
{
    // Only a change from outside replaces the text: typing keeps its cursor.
    if (m_name->text() != state.name) {
        m_name->setText(state.name);
        // setText() leaves the cursor at the end, which would scroll a long name to its tail. A
        // focused field is left alone, since the user may be typing in it.
        if (!m_name->hasFocus())
            m_name->setCursorPosition(0); // a long name shows its beginning
    }
    // An unset property reads as false, so the first state without an error causes no restyling.
    if (m_name->property("error").toBool() != state.nameError.has_value()) {
        m_name->setProperty("error", state.nameError.has_value());
        // Qt does not reevaluate property selectors when a dynamic property changes; removing and
        // reapplying the style makes the new "error" value take effect.
        m_name->style()->unpolish(m_name);
        m_name->style()->polish(m_name);
    }
    m_nameError->setText(state.nameError.value_or(QString()));
    // Hidden as well as emptied, so that without an error the label takes no room under the field.
    m_nameError->setVisible(state.nameError.has_value());
    // Both numbers come from device_settings, so the counter uses the same byte count and limit as
    // that module. The two-argument arg() replaces both places in one pass.
    m_counter->setText(u"%1/%2"_s.arg(QString::number(device_settings::nameBytes(state.name)),
                                      QString::number(device_settings::maxNameBytes)));
    m_beep->setChecked(state.beepOn);

    const std::pair<SettingsState::Setting, QString> labels[] = {
        {SettingsState::Setting::AutoSleep, state.autoSleepLabel},
        {SettingsState::Setting::WakeSensitivity, state.wakeSensitivityLabel},
        {SettingsState::Setting::MaxSleepDuration, state.maxSleepLabel},
    };
    for (const auto &[setting, label] : labels) {
        m_optionValues.value(int(setting))->setText(label);
        // The value sits in a child label, so it is repeated as the row's description for screen
        // readers, which otherwise get only the row itself.
        m_optionRows.value(int(setting))->setAccessibleDescription(label);
    }

    // The button is locked for as long as a save runs. The caption is passed along with the busy
    // state on each call.
    m_save->setEnabled(!state.isSaving);
    m_save->setBusy(state.isSaving, tr("Save Settings"));
}

// --- Device Information ------------------------------------------------------------------------

DeviceInfoSection::DeviceInfoSection(QWidget *parent)
    : QFrame(parent)
    , m_noDevice(new QWidget(this))
    , m_details(new QWidget(this))
    , m_copy(
          makeIconToolButton(icons::contentCopy, tr("Copy device info"), u"copyDeviceInfo"_s, this))
    , m_rows(new QVBoxLayout)
    , m_sdNote(new QLabel(this))
    , m_erase(new QPushButton(tr("Erase All Data"), this))
{
    // The placeholder and the details share the outer layout, and setDevice() shows one of them at
    // a time. The copy button and the erase link are created on the card, but their layouts move
    // them into m_details, so both vanish when no frame is connected.
    setObjectName(u"deviceInfoSection"_s);
    setProperty("role", u"card"_s);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 20, 20, 20);
    outer->addWidget(m_noDevice);
    outer->addWidget(m_details);

    auto *noDeviceColumn = new QVBoxLayout(m_noDevice);
    auto *noDevice = new QLabel(tr("No device connected"), m_noDevice);
    noDevice->setObjectName(u"infoNoDevice"_s);
    noDevice->setAlignment(Qt::AlignCenter);
    AppTheme::followText(noDevice, 15, &ThemeColors::textSecondary);
    noDeviceColumn->addWidget(noDevice, 0, Qt::AlignCenter);

    auto *column = new QVBoxLayout(m_details);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *header = new QHBoxLayout;
    header->addWidget(cardHeader(tr("Device Information"), m_details), 1);
    header->addWidget(m_copy);
    column->addLayout(header);
    column->addSpacing(8);
    connect(m_copy, &QToolButton::clicked, this, &DeviceInfoSection::copyRequested);

    m_rows->setSpacing(0);
    m_rows->setContentsMargins(0, 0, 0, 0);
    const QString monospace = u"monospace"_s;
    // The rows are the lines of the copied text, in its order.
    const DeviceModel blank{QString(), QString()};
    for (const auto &[label, unused] : deviceInfoRows(blank)) {
        Q_UNUSED(unused)
        auto *row = new QHBoxLayout;
        row->setContentsMargins(0, 7, 0, 7);
        row->setSpacing(16);
        auto *name = new QLabel(label, m_details);
        AppTheme::followText(name, 14, &ThemeColors::textSecondary);
        auto *value = new ElidedLabel(m_details);
        // Spaces are removed for the object name, so "File System" becomes "infoValue_FileSystem".
        value->setObjectName(u"infoValue_"_s + QString(label).remove(u' '));
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value->setTextInteractionFlags(Qt::NoTextInteraction);
        row->addWidget(name);
        row->addWidget(value, 1);
        m_rows->addLayout(row);
        // The label text is the key by which setDevice() and value() find this widget again.
        m_values.insert(label, value);
        // The note is placed right below the row it explains. The comparison needs the exact
        // label, and setDevice() looks up the same text.
        if (label == u"File System") {
            m_sdNote->setObjectName(u"sdCardNote"_s);
            m_sdNote->setWordWrap(true);
            m_sdNote->setTextFormat(Qt::PlainText);
            m_sdNote->setText(
                tr("Please check if the SD card is properly inserted. If you have removed or "
                   "reinserted the SD card, poke the reset hole to power cycle the device."));
            AppTheme::followStyle(m_sdNote, [](const ThemeColors &c) -> QString {
                QColor tint = AppTheme::error;
                // An alpha of 26 out of 255 is about 10 percent, which leaves a faint red tint
                // behind the text.
                tint.setAlpha(26);
                return u"QLabel { background: rgba(%1,%2,%3,%4); color: %5; border-radius: 8px;"
                       u" padding: 10px; font-size: 13px; }"_s.arg(
                           QString::number(tint.red()), QString::number(tint.green()),
                           QString::number(tint.blue()), QString::number(tint.alpha()),
                           c.danger.name());
            });
            m_rows->addWidget(m_sdNote);
        }
    }
    // m_rows was created without a parent and gets its owner here. This also moves the SD card
    // note from the card into m_details, so it is hidden together with the rows.
    column->addLayout(m_rows);
    column->addStretch(1);

    // The guarded factory reset, as a red underlined link at the bottom right.
    m_erase->setObjectName(u"eraseAllDataLink"_s);
    m_erase->setAccessibleName(tr("Erase All Data"));
    m_erase->setCursor(Qt::PointingHandCursor);
    m_erase->setFlat(true);
    // The button's own sheet replaces the usual button look with that of a link. The focus border
    // is kept as a separate rule, so keyboard users can still see where they are.
    AppTheme::followStyle(m_erase, [](const ThemeColors &c) -> QString {
        return u"QPushButton { background: transparent; color: %1; text-decoration: underline;"
               u" padding: 4px 2px; font-size: 14px; font-weight: 400; border: none; }"
               u"QPushButton:focus { border: 2px solid %2; border-radius: 6px; }"_s.arg(
                   AppTheme::error.name(), c.primary.name());
    });
    auto *eraseRow = new QHBoxLayout;
    eraseRow->setContentsMargins(0, 12, 0, 0);
    eraseRow->addStretch(1);
    eraseRow->addWidget(m_erase);
    column->addLayout(eraseRow);
    connect(m_erase, &QPushButton::clicked, this, &DeviceInfoSection::eraseRequested);

    // Monospace values: the look's plain face is set for every widget, so the face goes in the
    // values' own sheets.
    // "Not Ready" is red.
    for (QLabel *value : std::as_const(m_values)) {
        // The "alarm" property is read inside the callback, not captured, so a restyling uses the
        // state that setDevice() last stored.
        AppTheme::follow(value, [value, monospace] {
            const QColor colour = value->property("alarm").toBool()
                                      ? AppTheme::error
                                      : AppTheme::current().colors().textPrimary;
            value->setStyleSheet(
                u"font-family: %1; font-size: 13px; color: %2;"_s.arg(monospace, colour.name()));
        });
    }
    // Starts with the placeholder, so the card is consistent before a first device is passed in.
    setDevice(std::nullopt);
}

// Without a device it only switches to the placeholder and returns. The rows then keep their old
// texts, which is why the query methods below check visibility first.
void DeviceInfoSection::setDevice(const std::optional<DeviceModel> &device)
{
    m_noDevice->setVisible(!device);
    m_details->setVisible(device.has_value());
    if (!device)
        return;
    for (const auto &[label, value] : deviceInfoRows(*device, true)) {
        // Used without a null check: the labels for a real device must be among those the
        // constructor got for the blank one.
        QLabel *shown = m_values.value(label);
        shown->setText(value);
        // The label names the value and the full text describes it, so a screen reader gets both
        // even when the visible text is shortened.
        shown->setAccessibleName(label);
        shown->setAccessibleDescription(value);
    }
    const bool ready = device->isFileSystemReady();
    QLabel *fileSystem = m_values.value(u"File System"_s);
    // The alarm should be the opposite of ready, so equal values mean that the stored one is out
    // of date. With no alarm set and a file system that is not ready, false equals false and the
    // value turns red; with a ready one, false differs from true and the style sheet is left
    // alone.
    if (fileSystem->property("alarm").toBool() == ready) {
        fileSystem->setProperty("alarm", !ready);
        const ThemeColors &c = AppTheme::current().colors();
        const QColor colour = ready ? c.textPrimary : c.danger;
        fileSystem->setStyleSheet(
            u"font-family: monospace; font-size: 13px; color: %1;"_s.arg(colour.name()));
    }
    m_sdNote->setVisible(!ready);
}

// Hidden details give an empty string, because the rows may still hold the texts of a frame that
// has gone.
QString DeviceInfoSection::value(const QString &label) const
{
    // isVisibleTo() asks whether the details would show if the card did, so the answer is also
    // right while the screen itself is not on display.
    if (!m_details->isVisibleTo(this))
        return {};
    const QLabel *shown = m_values.value(label);
    return shown ? shown->text() : QString();
}

bool DeviceInfoSection::isSdCardNoteShown() const
{
    // The note keeps its own visibility when the frame goes, since setDevice() returns before
    // reaching it; the details therefore have to be showing as well.
    return m_details->isVisibleTo(this) && m_sdNote->isVisibleTo(this);
}

bool DeviceInfoSection::isNoDeviceShown() const
{
    return m_noDevice->isVisibleTo(this);
}

} // namespace quillora
