#pragma once

#include "dialogs/overlay_dialog.h"

#include <QString>

#include <optional>

class QLineEdit;

namespace quillora {

/// "Create New Album": the name of a new album, typed in a field that has the keyboard focus
/// from the start. "Create" and Enter answer the name as typed; "Cancel", Escape and the back
/// action answer nothing. A tap outside does not close it.
class CreateAlbumDialog final : public OverlayDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CreateAlbumDialog)

public:
    enum class Outcome { Cancel, Create };
    Q_ENUM(Outcome)

    explicit CreateAlbumDialog(QWidget *anchor);

    /// Shows the dialog and waits: the field's text after "Create", none after "Cancel".
    QCoro::Task<std::optional<QString>> ask();

    QLineEdit *nameField() const { return m_name; }

private:
    QLineEdit *m_name;
};

} // namespace quillora
