#pragma once

#include "kit/overlay_dialog.h"
#include "models/device_settings.h"

#include <QList>

#include <optional>

namespace quillora {

class RowButton;

/// A choice from an option table: one row per option, the current one in the primary colour
/// with a check mark. A row closes the dialog with its option; Escape and a tap outside close it
/// without a choice. With `closeButton`, a close icon stands beside the title.
class OptionPickerDialog final : public OverlayDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OptionPickerDialog)

public:
    OptionPickerDialog(QWidget *anchor, const QString &title,
                       QList<device_settings::Option> options, const QString &current,
                       bool closeButton);

    /// Shows the dialog and waits: the chosen option's value, none when closed without one.
    QCoro::Task<std::optional<qint64>> choose();

    const QList<RowButton *> &rows() const { return m_rows; }
    /// The row drawn as the current choice, or -1.
    int currentRow() const { return m_currentRow; }

private:
    QList<device_settings::Option> m_options;
    QList<RowButton *> m_rows;
    int m_currentRow = -1;
};

} // namespace quillora
