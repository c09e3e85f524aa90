#pragma once

#include "app/navigator.h"

#include <QString>

#include <qcoro/qcorotask.h>

class QWidget;

namespace quillora {

/// The back action of a screen that holds work it would lose: allowed while there is none,
/// otherwise "Discard changes?" is asked (Cancel the default) and the screen leaves on "Discard".
/// A screen inherits it next to QWidget and says what its work is.
class UnsavedWorkGuard : public PopGuard
{
public:
    bool allowsPop() const override { return m_leaving || !hasUnsavedWork(); }
    void onPopRefused() override;

protected:
    UnsavedWorkGuard(QWidget &screen, Navigator &navigator);
    ~UnsavedWorkGuard() override = default;

    virtual bool hasUnsavedWork() const = 0;
    /// The line under the question: what "Discard" loses.
    virtual QString discardedWork() const = 0;

private:
    QCoro::Task<> askToDiscard();

    QWidget &m_screen;
    Navigator &m_navigator;
    bool m_asking = false;
    bool m_leaving = false;
};

} // namespace quillora
