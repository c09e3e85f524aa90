#pragma once

#include "kit/overlay_dialog.h"

namespace quillora {

/// "Enable Device Logging?": the offer to switch a frame's logging on, with "Don't remind me",
/// "Cancel" and "Enable" (Enter). A tap outside or Escape answers nothing.
class LogPromptDialog final : public OverlayDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LogPromptDialog)

public:
    enum class Outcome { Dismiss, Cancel, Enable };
    Q_ENUM(Outcome)

    explicit LogPromptDialog(QWidget *anchor);
};

} // namespace quillora
