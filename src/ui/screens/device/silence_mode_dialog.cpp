/*
 * Edits a private copy of the quiet-hours settings and hands it back only when the dialog closes
 * with Save. The switch and the two time fields write into m_choice, and render() then redraws the
 * fields from it, so m_choice is the one source for what is shown and returned. Each field opens a
 * time picker in a coroutine that may outlive the dialog. Callers await choose(), which gives an
 * empty optional for every outcome other than Save.
 */
#include "silence_mode_dialog.h"

#include "kit/time_picker_dialog.h"
#include "kit/toggle_switch.h"
#include "theme/app_theme.h"
#include "utils/async.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace quillora {

namespace {

/// A time field: its label above the time, the whole of it one button.
QPushButton *makeTimeField(const QString &label, const QString &name, QWidget *parent)
{
    auto *field = new QPushButton(parent);
    // The name tells the two fields apart, while the time label inside has the same name in both,
    // so render() looks it up within its own field.
    field->setObjectName(name);
    field->setCursor(Qt::PointingHandCursor);
    // Enter or Space on a field opens its picker; elsewhere Enter is "Save".
    field->setAutoDefault(true);
    field->setAccessibleName(label);
    AppTheme::followStyle(field, [](const ThemeColors &c) {
        return u"QPushButton { background: %1; border: 1px solid %2; border-radius: 12px;"
               u" padding: 0; }"
               u"QPushButton:hover { border-color: %3; }"_s.arg(c.inputFill.name(), c.border.name(),
                                                                c.textTertiary.name());
    });
    // A push button takes its size hint from its own text and icon, not from a layout inside it,
    // so the height is set by hand. Less the margins of 10 and 10 and the spacing of 2, 64 leaves
    // 42 for the two labels.
    field->setMinimumHeight(64);
    auto *column = new QVBoxLayout(field);
    column->setContentsMargins(16, 10, 16, 10);
    column->setSpacing(2);
    auto *caption = new QLabel(label, field);
    AppTheme::followText(caption, 12, &ThemeColors::textSecondary);
    auto *time = new QLabel(field);
    time->setObjectName(u"timeText"_s);
    AppTheme::followText(time, 18, &ThemeColors::textPrimary, 600);
    for (QLabel *text : {caption, time}) {
        // Lets clicks and hovering through to the button; otherwise the labels would cover most of
        // its area.
        text->setAttribute(Qt::WA_TransparentForMouseEvents);
        column->addWidget(text);
    }
    return field;
}

} // namespace

// The locale is fixed so that the text does not vary with the system language: 21:05 gives "21:05"
// or "9:05 PM".
QString SilenceModeDialog::timeText(QTime time, bool use24HourClock)
{
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    return english.toString(time, use24HourClock ? u"HH:mm"_s : u"h:mm AP"_s);
}

// m_times must stay declared before m_from and m_to in the class: members are initialised in
// declaration order, and both fields take it as their parent.
SilenceModeDialog::SilenceModeDialog(QWidget *anchor, const Choice &initial, bool use24HourClock)
    : OverlayDialog(anchor)
    , m_choice(initial)
    , m_use24HourClock(use24HourClock)
    , m_switch(new ToggleSwitch(panel()))
    , m_times(new QWidget(panel()))
    , m_from(makeTimeField(tr("From"), u"silenceFrom"_s, m_times))
    , m_to(makeTimeField(tr("To"), u"silenceTo"_s, m_times))
{
    setObjectName(u"silenceModeDialog"_s);
    setTitle(tr("Silence Mode"));
    addText(tr("Pause slideshow during the silence period."));

    auto *switchRow = new QHBoxLayout;
    auto *enableLabel = new QLabel(tr("Enable"), panel());
    AppTheme::followText(enableLabel, 15, &ThemeColors::textPrimary);
    m_switch->setObjectName(u"silenceEnable"_s);
    m_switch->setAccessibleName(tr("Enable"));
    switchRow->addWidget(enableLabel, 1);
    switchRow->addWidget(m_switch);
    contentLayout()->addLayout(switchRow);

    auto *timesRow = new QHBoxLayout(m_times);
    timesRow->setContentsMargins(0, 0, 0, 0);
    timesRow->setSpacing(12);
    timesRow->addWidget(m_from, 1);
    timesRow->addWidget(m_to, 1);
    contentLayout()->addWidget(m_times);

    connect(m_switch, &ToggleSwitch::toggled, this, [this](bool on) {
        m_choice.enabled = on;
        render();
    });
    // A click handler cannot await, so the picker coroutine is started detached.
    connect(m_from, &QPushButton::clicked, this,
            [this] { startDetached(pickTime(true), u"pick quiet-hours start"_s); });
    connect(m_to, &QPushButton::clicked, this,
            [this] { startDetached(pickTime(false), u"pick quiet-hours end"_s); });

    setEscapeButton(addButton(tr("Cancel"), Outcome::Cancel));
    addButton(tr("Save"), Outcome::Save, ButtonRole::Primary);
    m_switch->setChecked(m_choice.enabled);
    setInitialFocus(m_switch);
    // Called directly so that the times are filled in and shown or hidden even if setting the
    // switch above changed nothing.
    render();
}

QCoro::Task<std::optional<SilenceModeDialog::Choice>> SilenceModeDialog::choose()
{
    std::optional<Choice> chosen;
    // Captures a local of this coroutine by reference, which holds because the frame stays alive
    // while run() is awaited. After the wait only that local is used, not the dialog.
    std::function<void()> read = [this, &chosen] {
        if (result() == int(Outcome::Save))
            chosen = m_choice;
    };
    co_await run(std::move(read));
    co_return chosen;
}

QCoro::Task<> SilenceModeDialog::pickTime(bool from)
{
    // The dialog may be gone by the time the picker answers, so the guard is tested before any
    // member is touched. A picker closed without a time leaves the old one in place.
    QPointer<SilenceModeDialog> self(this);
    auto *picker = new TimePickerDialog(this, from ? m_choice.from : m_choice.to, m_use24HourClock);
    const std::optional<QTime> picked = co_await picker->pick();
    if (!self || !picked)
        co_return;
    (from ? m_choice.from : m_choice.to) = *picked;
    render();
}

void SilenceModeDialog::render()
{
    // Switching off only hides the times; they stay in m_choice and reappear when the switch goes
    // back on.
    m_times->setVisible(m_choice.enabled);
    for (const auto &[field, time] : {std::pair{m_from, m_choice.from}, {m_to, m_choice.to}}) {
        const QString text = timeText(time, m_use24HourClock);
        field->findChild<QLabel *>(u"timeText"_s)->setText(text);
        field->setAccessibleDescription(text); // read after the field's name
    }
}

} // namespace quillora
