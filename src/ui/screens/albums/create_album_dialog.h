#pragma once

#include "kit/overlay_dialog.h"

#include <QString>

#include <optional>

class QLineEdit;

namespace quillora {

/// The name of a new album, typed in a field that has the keyboard focus from the start.
/// "Create" and Enter answer the name as typed; "Cancel", Escape and the back action answer
/// nothing. A tap outside does not close it. Two wordings: the send screen's "Create New Album",
/// and the album section's "Create Album", which waits for a name that is not empty.
class CreateAlbumDialog final : public OverlayDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CreateAlbumDialog)

public:
    enum class Outcome { Cancel, Create };
    Q_ENUM(Outcome)
    enum class Wording { NewAlbum, Album };

    explicit CreateAlbumDialog(QWidget *anchor, Wording wording = Wording::NewAlbum);

    /// Shows the dialog and waits: the field's text after "Create", none after "Cancel".
    QCoro::Task<std::optional<QString>> ask();

    QLineEdit *nameField() const { return m_name; }

private:
    Wording m_wording;
    QLineEdit *m_name;
};

} // namespace quillora
