/*
 * Asks for confirmation before an erase and keeps the erase button locked until a countdown has
 * run out. Showing the dialog starts the timer, each tick lowers the count and redraws the button,
 * and zero unlocks it. Awaiting confirm() reduces the chosen outcome to a bool; the erase itself
 * is left to the caller.
 */
#include "settings_dialogs.h"

#include "kit/icon_tool_button.h"
#include "kit/row_button.h"
#include "theme/app_theme.h"
#include "theme/icons.h"
#include "utils/time_scale.h"

#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace quillora {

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
    // Drawn once before the first show, so the button is already disabled and reads "(5)" when the
    // dialog appears.
    render();
}

void EraseConfirmDialog::showEvent(QShowEvent *event)
{
    OverlayDialog::showEvent(event);
    // The countdown runs from the opening; it stops with the dialog.
    if (!m_canErase && !m_timer.isActive())
        m_timer.start();
}

void EraseConfirmDialog::tick()
{
    // From 5 the ticks give 4, 3, 2, 1 and 0, so the fifth tick unlocks the button and stops the
    // timer.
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
    m_confirm->setAccessibleName(m_confirm->text());
}

QCoro::Task<bool> EraseConfirmDialog::confirm()
{
    // An empty optional never equals Outcome::Erase, so a dialog that ends without an outcome
    // counts as a refusal.
    const std::optional<Outcome> outcome = co_await run<Outcome>();
    co_return outcome == Outcome::Erase;
}

} // namespace quillora
