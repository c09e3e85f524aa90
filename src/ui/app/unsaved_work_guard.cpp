/*
 * Asks before a screen with unsaved work is left: a refused pop starts askToDiscard(), and
 * "Discard" sets m_leaving so that the second pop passes allowsPop().
 */
#include "unsaved_work_guard.h"

#include "kit/confirm_dialog.h"
#include "utils/async.h"

#include <QPointer>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace quillora {

UnsavedWorkGuard::UnsavedWorkGuard(QWidget &screen, Navigator &navigator)
    : m_screen(screen)
    , m_navigator(navigator)
{}

void UnsavedWorkGuard::onPopRefused()
{
    // A second back press while the question is open must not stack another one.
    if (!m_asking)
        startDetached(askToDiscard(), u"discard changes"_s);
}

QCoro::Task<> UnsavedWorkGuard::askToDiscard()
{
    m_asking = true;
    const QPointer<QWidget> screen(&m_screen);
    Navigator *navigator = &m_navigator;
    auto *question = new DiscardChangesDialog(&m_screen, discardedWork());
    const bool discard = co_await question->confirm();
    if (!screen)
        co_return; // the screen went, and this guard with it
    m_asking = false;
    // pop() leaves the page on top, so if that is another page by now, nothing is popped.
    if (!discard || navigator->currentPage() != screen)
        co_return;
    m_leaving = true;
    navigator->pop();
}

} // namespace quillora
