/*
 * Provides two dialogs on top of OverlayDialog: one lists options as rows and returns the value
 * picked, the other asks before an erase and keeps its button disabled until a countdown ends.
 * Each awaits the base class's run() and turns the outcome into a plain value. A dismissed picker
 * gives an empty optional, and a dismissed confirmation gives false.
 */
#include "settings_dialogs.h"

#include "theme/app_theme.h"
#include "theme/icons.h"
#include "utils/time_scale.h"
#include "widgets/icon_tool_button.h"
#include "widgets/row_button.h"

#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace quillora {

namespace {

/// The picker's content is at most half the window's height, less its title and margins.
constexpr int pickerChrome = 120;

} // namespace

OptionPickerDialog::OptionPickerDialog(QWidget *anchor, const QString &title,
                                       QList<device_settings::Option> options,
                                       const QString &current, bool closeButton)
    : OverlayDialog(anchor)
    , m_options(std::move(options))
{
    setObjectName(u"optionPickerDialog"_s);
    setTitle(title);
    if (closeButton) {
        QToolButton *close =
            makeIconToolButton(icons::close, tr("Close"), u"optionPickerClose"_s, this);
        connect(close, &QToolButton::clicked, this, [this] { dismiss(); });
        addTitleWidget(close);
    }
    // A window 800 high allows 280 of content before the rows scroll; at a height of 480 or less
    // the limit stays at 120.
    if (QWidget *window = anchor ? anchor->window() : nullptr)
        setMaximumContentHeight(std::max(120, window->height() / 2 - pickerChrome));

    const ThemeColors &c = AppTheme::current().colors();
    for (qsizetype i = 0; i < m_options.size(); ++i) {
        const device_settings::Option &option = m_options.at(i);
        // Compared as decimal text, so a `current` of "05" does not match the value 5 and leaves
        // that row unmarked.
        const bool selected = QString::number(option.value) == current;
        auto *row = new RowButton(panel());
        row->setObjectName(u"option_"_s + QString::number(option.value));
        row->setTitle(option.label);
        row->setPadding(QMargins(16, 12, 16, 12));
        // Checked marks the current choice for assistive technology; every row stays in the
        // keyboard's way (an exclusive group would keep only the checked one there).
        row->setCheckable(true);
        row->setChecked(selected);
        row->titleLabel()->setStyleSheet(u"font-size: 15px; font-weight: %1; color: %2;"_s.arg(
            selected ? u"600"_s : u"400"_s, (selected ? c.primary : c.textPrimary).name()));
        if (selected) {
            auto *check = new IconLabel(icons::check, 20);
            check->setColor(c.primary);
            row->setTrailing(check);
            m_currentRow = int(i);
            setInitialFocus(row);
        }
        // A row closes the dialog with its position, not its value; choose() turns the position
        // back into a value from its own copy of the list.
        const int index = int(i);
        connect(row, &RowButton::clicked, this, [this, index] { closeWith(index); });
        contentLayout()->addWidget(row);
        m_rows.append(row);
    }
    // No option matched `current`, so the keyboard starts on the first row; an empty list sets no
    // initial focus.
    if (m_currentRow < 0 && !m_rows.isEmpty())
        setInitialFocus(m_rows.constFirst());
}

QCoro::Task<std::optional<qint64>> OptionPickerDialog::choose()
{
    // Copied before the wait: the dialog deletes itself after closing, so m_options may be gone
    // once the task resumes.
    const QList<device_settings::Option> options = m_options;
    const std::optional<int> index = co_await run<int>();
    if (!index || *index < 0 || *index >= options.size())
        co_return std::nullopt;
    co_return options.at(*index).value;
}

EraseConfirmDialog::EraseConfirmDialog(QWidget *anchor)
    : OverlayDialog(anchor)
{
    setObjectName(u"eraseConfirmDialog"_s);
    setTitle(tr("Erase All Data"));
    addText(tr("Are you sure you want to erase all data? This will restore factory settings and "
               "cannot be undone."));
    QPushButton *cancel = addButton(tr("Cancel"), Outcome::Cancel);
    setEscapeButton(cancel);
    m_confirm = addButton(tr("Erase All Data"), Outcome::Erase, ButtonRole::Danger);
    // An erase cannot be undone: the keyboard starts on "Cancel" and a stray Enter cancels;
    // only a deliberate press erases.
    setDefaultButton(cancel);
    setInitialFocus(cancel);
    setBarrierDismissible(false);
    m_timer.setInterval(TimeScale::scaled(countdownTick));
    connect(&m_timer, &QTimer::timeout, this, &EraseConfirmDialog::tick);
    // Puts the button into its starting state before the first tick.
    render();
}

// A repeated show neither restarts a running countdown nor begins a new one once the erase is
// allowed.
void EraseConfirmDialog::showEvent(QShowEvent *event)
{
    OverlayDialog::showEvent(event);
    // The countdown runs from the opening; it stops with the dialog.
    if (!m_canErase && !m_timer.isActive())
        m_timer.start();
}

void EraseConfirmDialog::tick()
{
    // From 3 the ticks give 2, 1 and 0; the third one unlocks the button and stops the timer.
    m_countdown = std::max(0, m_countdown - 1);
    if (m_countdown == 0) {
        m_canErase = true;
        m_timer.stop();
    }
    render();
}

void EraseConfirmDialog::render()
{
    m_confirm->setEnabled(m_canErase);
    m_confirm->setText(m_canErase ? tr("Erase All Data")
                                  : tr("Erase All Data (%1)").arg(m_countdown));
    // Keeps the name that assistive technology reads equal to the label, which changes with the
    // countdown.
    m_confirm->setAccessibleName(m_confirm->text());
}

QCoro::Task<bool> EraseConfirmDialog::confirm()
{
    const std::optional<Outcome> outcome = co_await run<Outcome>();
    // An empty optional equals no outcome, so a dismissal gives false just as "Cancel" does.
    co_return outcome == Outcome::Erase;
}

} // namespace quillora
