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

/// The question before work that is not kept would be lost (a batch of pictures, a playlist's
/// unsaved changes, a picture's edits): "Discard changes?" with `text` saying what goes, and
/// "Cancel" (the default: Enter and Escape keep the work) or a red "Discard".
class DiscardChangesDialog final : public OverlayDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DiscardChangesDialog)

public:
    enum class Outcome { Cancel, Discard };
    Q_ENUM(Outcome)

    DiscardChangesDialog(QWidget *anchor, const QString &text);

    /// True after "Discard".
    QCoro::Task<bool> confirm();
};

} // namespace quillora
