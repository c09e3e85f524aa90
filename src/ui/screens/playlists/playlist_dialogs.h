#pragma once

#include "kit/overlay_dialog.h"

#include <QString>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;

namespace quillora {

class MessageBar;

/// The name of a new playlist, typed in a field that has the keyboard focus from the start, and
/// taken as typed. Two wordings: the device screen's ("Create", hint "Enter name"; "Create" and
/// Enter wait for a name that is not empty), and the playlists screen's ("Confirm", hint "Enter
/// playlist name"; Enter in the field does nothing, and "Confirm" without a name says so on the
/// message bar). Either way the dialog stays open until there is a name or it is cancelled.
class CreatePlaylistDialog final : public OverlayDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CreatePlaylistDialog)

public:
    enum class Outcome { Cancel, Create, Confirm };
    Q_ENUM(Outcome)
    enum class Wording { Section, Screen };

    CreatePlaylistDialog(QWidget *anchor, Wording wording, MessageBar &messageBar);

    /// Shows the dialog and waits: the name after "Create"/"Confirm", none after "Cancel".
    QCoro::Task<std::optional<QString>> ask();

    QLineEdit *nameField() const { return m_name; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Wording m_wording;
    MessageBar &m_messageBar;
    QLineEdit *m_name;
};

/// "Custom Duration": a display time as a count of minutes, hours or days, from 5 minutes to
/// 7 days. "OK" is enabled only while the entry lies in that range.
class CustomDurationDialog final : public OverlayDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CustomDurationDialog)

public:
    enum class Outcome { Cancel, Ok };
    Q_ENUM(Outcome)

    /// Starts from the custom time held (0: none, which starts at 15 min).
    CustomDurationDialog(QWidget *anchor, qint64 customSeconds);

    /// Shows the dialog and waits: the seconds after "OK", none after "Cancel".
    QCoro::Task<std::optional<qint64>> choose();

    QLineEdit *countField() const { return m_count; }
    QComboBox *unitBox() const { return m_unit; }
    /// The seconds the entry stands for now, when it is valid.
    std::optional<qint64> entry() const;

private:
    void revalidate();

    QLineEdit *m_count;
    QComboBox *m_unit;
};

} // namespace quillora
