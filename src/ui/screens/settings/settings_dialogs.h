#pragma once

#include "kit/overlay_dialog.h"
#include "models/device_settings.h"

#include <QList>
#include <QTimer>

#include <chrono>
#include <optional>

class QPushButton;

namespace quillora {

class RowButton;

/// The question before the frame is erased: "Cancel", and a red confirm button that stays
/// disabled for five seconds, counting down in its label ("Erase All Data (5)" … "(1)").
class EraseConfirmDialog final : public OverlayDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EraseConfirmDialog)

public:
    enum class Outcome { Cancel, Erase };
    Q_ENUM(Outcome)

    /// The seconds the confirm button waits, one tick each.
    static constexpr int countdownStart = 5;
    static constexpr std::chrono::seconds countdownTick{1};

    explicit EraseConfirmDialog(QWidget *anchor);

    /// Shows the dialog and waits: true after the confirm button.
    QCoro::Task<bool> confirm();

    int countdown() const { return m_countdown; }
    bool canErase() const { return m_canErase; }
    QPushButton *confirmButton() const { return m_confirm; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void tick();
    void render();

    QPushButton *m_confirm;
    QTimer m_timer;
    int m_countdown = countdownStart;
    bool m_canErase = false;
};

} // namespace quillora
