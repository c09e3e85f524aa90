#pragma once

#include "kit/overlay_dialog.h"

#include <QString>

namespace quillora {

/// The question before an album or a picture is deleted: "Cancel" or a red "Delete".
class DeleteConfirmDialog final : public OverlayDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DeleteConfirmDialog)

public:
    enum class Outcome { Cancel, Delete };
    Q_ENUM(Outcome)

    DeleteConfirmDialog(QWidget *anchor, const QString &title, const QString &text);

    /// True after "Delete".
    QCoro::Task<bool> confirm();
};

} // namespace quillora
