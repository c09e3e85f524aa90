#include "confirm_dialog.h"

#include <QPushButton>

using namespace Qt::StringLiterals;

namespace quillora {

DeleteConfirmDialog::DeleteConfirmDialog(QWidget *anchor, const QString &title, const QString &text)
    : OverlayDialog(anchor)
{
    setObjectName(u"deleteConfirmDialog"_s);
    setTitle(title);
    addText(text);
    QPushButton *cancel = addButton(tr("Cancel"), Outcome::Cancel);
    setEscapeButton(cancel);
    addButton(tr("Delete"), Outcome::Delete, ButtonRole::Danger);
    // What is deleted cannot be brought back: a stray Enter keeps it, and "Delete" takes a
    // deliberate click or Tab then Space.
    setDefaultButton(cancel);
}

QCoro::Task<bool> DeleteConfirmDialog::confirm()
{
    const std::optional<Outcome> outcome = co_await run<Outcome>();
    co_return outcome == Outcome::Delete;
}

DiscardChangesDialog::DiscardChangesDialog(QWidget *anchor, const QString &text)
    : OverlayDialog(anchor)
{
    setObjectName(u"discardChangesDialog"_s);
    setTitle(tr("Discard changes?"));
    addText(text);
    QPushButton *cancel = addButton(tr("Cancel"), Outcome::Cancel);
    setEscapeButton(cancel);
    addButton(tr("Discard"), Outcome::Discard, ButtonRole::Danger);
    // Work is lost only on purpose: Enter keeps it.
    setDefaultButton(cancel);
}

QCoro::Task<bool> DiscardChangesDialog::confirm()
{
    const std::optional<Outcome> outcome = co_await run<Outcome>();
    co_return outcome == Outcome::Discard;
}

} // namespace quillora
