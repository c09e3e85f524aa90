/*
 * Builds a dialog with an hour and a minute field, each between two arrow buttons, and on a
 * 12-hour clock an exclusive AM/PM pair. The widgets hold the only copy of the time: setTime()
 * spreads a QTime over them and time() puts it together again, both converting between 12 and 24
 * hours. pick() runs the dialog and gives the time only when the outcome is Ok.
 */
#include "time_picker_dialog.h"

#include "kit/accessibility.h"
#include "theme/app_theme.h"
#include "theme/icons.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace quillora {

namespace {

/// A wrapping number field that shows two digits.
class TwoDigitSpinBox final : public QSpinBox
{
public:
    TwoDigitSpinBox(int minimum, int maximum, QWidget *parent)
        : QSpinBox(parent)
    {
        setRange(minimum, maximum);
        // Stepping past an end comes round, 59 to 00 in the minutes; the hour is not carried
        // along.
        setWrapping(true);
        setAlignment(Qt::AlignCenter);
        setFixedWidth(88);
        setButtonSymbols(QAbstractSpinBox::NoButtons); // the arrows above and below instead
    }

protected:
    QString textFromValue(int value) const override
    {
        // Pads to two places in base 10, so 7 shows as "07".
        return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
    }

    // Selecting is queued because a mouse press that brings the focus is handled after this event,
    // and would place the cursor and drop a selection made here.
    void focusInEvent(QFocusEvent *event) override
    {
        QSpinBox::focusInEvent(event);
        // However the field is reached, typing replaces its two digits: "30" in the minute
        // field is half past, not "0030" refused.
        QMetaObject::invokeMethod(this, &QAbstractSpinBox::selectAll, Qt::QueuedConnection);
    }
};

/// The field with an arrow above that counts up and one below that counts down.
QVBoxLayout *withArrows(QSpinBox *field, QWidget *parent)
{
    auto *column = new QVBoxLayout;
    column->setSpacing(4);
    const auto arrow = [&](char16_t glyph, const QString &name, int step) {
        auto *button = new QToolButton(parent);
        // The field's object name must be set before this runs: "timePickerHour" gives
        // "timePickerHourUp" and "timePickerHourDown".
        button->setObjectName(field->objectName() + name);
        button->setCursor(Qt::PointingHandCursor);
        // The field itself counts with the arrow keys, and tells screen readers its value.
        button->setFocusPolicy(Qt::NoFocus);
        button->setProperty(accessibility::mouseOnlyProperty, true);
        button->setAccessibleName(step > 0 ? TimePickerDialog::tr("Later")
                                           : TimePickerDialog::tr("Earlier"));
        button->setAutoRaise(true);
        button->setIconSize(QSize(24, 24));
        button->setFixedSize(88, 28);
        AppTheme::follow(button, [button, glyph] {
            const ThemeColors &c = AppTheme::current().colors();
            button->setIcon(materialIcon(glyph, c.textSecondary, 24));
            button->setStyleSheet(
                u"QToolButton { border: none; border-radius: 8px; }"
                u"QToolButton:hover { background: %1; }"_s.arg(c.inputFill.name()));
        });
        // stepBy() follows the field's range and wrapping, so Later on 23 gives 00. With the field
        // as context, the connection ends when the field is destroyed.
        QObject::connect(button, &QToolButton::clicked, field,
                         [field, step] { field->stepBy(step); });
        return button;
    };
    column->addWidget(arrow(icons::keyboardArrowUp, u"Up"_s, 1));
    column->addWidget(field);
    column->addWidget(arrow(icons::keyboardArrowDown, u"Down"_s, -1));
    return column;
}

} // namespace

// The hour field runs 0 to 23, or 1 to 12 on a 12-hour clock. The AM and PM buttons are created
// only for the latter and stay null otherwise, so code that uses them must check the clock first.
TimePickerDialog::TimePickerDialog(QWidget *anchor, QTime initial, bool use24HourClock)
    : OverlayDialog(anchor)
    , m_use24HourClock(use24HourClock)
    , m_hour(new TwoDigitSpinBox(use24HourClock ? 0 : 1, use24HourClock ? 23 : 12, panel()))
    , m_minute(new TwoDigitSpinBox(0, 59, panel()))
{
    setObjectName(u"timePickerDialog"_s);
    setTitle(tr("Select time"));
    setPanelWidth(340);
    const QString fieldSheet =
        u"QSpinBox { font-size: 28px; font-weight: 600; padding: 8px 8px; }"_s;
    m_hour->setStyleSheet(fieldSheet);
    m_minute->setStyleSheet(fieldSheet);

    m_hour->setObjectName(u"timePickerHour"_s);
    m_minute->setObjectName(u"timePickerMinute"_s);
    m_hour->setAccessibleName(tr("Hour"));
    m_minute->setAccessibleName(tr("Minute"));
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    row->addStretch(1);
    row->addLayout(withArrows(m_hour, panel()));
    auto *colon = new QLabel(u":"_s, panel());
    AppTheme::followText(colon, 28, &ThemeColors::textPrimary, 600);
    row->addWidget(colon);
    row->addLayout(withArrows(m_minute, panel()));
    if (!use24HourClock) {
        auto *periods = new QVBoxLayout;
        periods->setSpacing(4);
        auto *group = new QButtonGroup(this);
        // The period labels come from the US English locale whatever the system's language is.
        const QLocale english(QLocale::English, QLocale::UnitedStates);
        m_am = new QPushButton(english.amText(), panel());
        m_pm = new QPushButton(english.pmText(), panel());
        m_am->setObjectName(u"timePickerAm"_s);
        m_pm->setObjectName(u"timePickerPm"_s);
        for (QPushButton *button : {m_am, m_pm}) {
            button->setCheckable(true);
            // In a QDialog, an auto-default button with the focus takes Enter; with this off,
            // choosing AM or PM leaves Enter to the dialog's default button.
            button->setAutoDefault(false);
            button->setCursor(Qt::PointingHandCursor);
            AppTheme::followStyle(button, [](const ThemeColors &c) {
                return u"QPushButton { background: transparent; color: %1; border: 1px solid %2;"
                       u" border-radius: 8px; padding: 4px 10px; font-size: 13px; }"
                       u"QPushButton:checked { background: %3; color: %4; border-color: %3; }"_s
                           .arg(c.textSecondary.name(), c.border.name(), c.primary.name(),
                                c.onPrimary.name());
            });
            group->addButton(button);
            periods->addWidget(button);
        }
        group->setExclusive(true);
        row->addLayout(periods);
    }
    row->addStretch(1);
    contentLayout()->addLayout(row);

    setEscapeButton(addButton(tr("Cancel"), Outcome::Cancel));
    addButton(tr("OK"), Outcome::Ok, ButtonRole::Primary);
    setInitialFocus(m_hour);
    // Comes last because setTime() uses the period buttons on a 12-hour clock. An invalid time
    // becomes midnight, shown there as 12:00 AM.
    setTime(initial.isValid() ? initial : QTime(0, 0));
}

QTime TimePickerDialog::time() const
{
    int hour = m_hour->value();
    if (!m_use24HourClock) {
        // 3 PM gives 3 % 12 + 12 = 15; 12 PM gives 0 + 12 = 12; 12 AM stays at 0. Without the
        // remainder, 12 PM would come out as 24, which is no valid hour.
        hour %= 12; // 12 AM is midnight, 12 PM noon
        if (m_pm->isChecked())
            hour += 12;
    }
    return QTime(hour, m_minute->value());
}

// Expects a valid time; the constructor replaces an invalid one before calling. Seconds are
// dropped.
void TimePickerDialog::setTime(QTime time)
{
    if (m_use24HourClock) {
        m_hour->setValue(time.hour());
    } else {
        // Hour 0 leaves 0 and shows as 12 with AM; 12 also leaves 0 but is not below 12, so it
        // shows as 12 with PM; 13 shows as 1 with PM.
        const int hour12 = time.hour() % 12;
        m_hour->setValue(hour12 == 0 ? 12 : hour12);
        (time.hour() < 12 ? m_am : m_pm)->setChecked(true);
    }
    m_minute->setValue(time.minute());
}

QCoro::Task<std::optional<QTime>> TimePickerDialog::pick()
{
    std::optional<QTime> picked;
    // Copies the time out of the fields into a local of the coroutine, so nothing after the
    // co_await touches the dialog. `picked` is captured by reference and stays alive in the
    // coroutine's frame while it is suspended; it remains empty unless the result is Ok.
    std::function<void()> read = [this, &picked] {
        if (result() == int(Outcome::Ok))
            picked = time();
    };
    co_await run(std::move(read));
    co_return picked;
}

} // namespace quillora
