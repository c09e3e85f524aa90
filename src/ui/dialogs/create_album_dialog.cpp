/*
 * Asks for an album's name in a single text field and answers the text, or none when the dialog
 * ends in another way than "Create".
 */
#include "create_album_dialog.h"

#include <QLineEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace quillora {

CreateAlbumDialog::CreateAlbumDialog(QWidget *anchor)
    : OverlayDialog(anchor)
    , m_name(new QLineEdit(panel()))
{
    setObjectName(u"createAlbumDialog"_s);
    setBarrierDismissible(false);
    setTitle(tr("Create New Album"));
    setPanelWidth(340);
    m_name->setObjectName(u"albumNameField"_s);
    m_name->setPlaceholderText(tr("Enter album name"));
    m_name->setAccessibleName(tr("Enter album name"));
    contentLayout()->addWidget(m_name);
    setEscapeButton(addButton(tr("Cancel"), Outcome::Cancel));
    // The default button: Enter in the field creates the album.
    addButton(tr("Create"), Outcome::Create, ButtonRole::Primary);
    setInitialFocus(m_name);
}

QCoro::Task<std::optional<QString>> CreateAlbumDialog::ask()
{
    QString typed;
    // The text goes into a local of this waiting coroutine, so the field need not be read after
    // the dialog has closed.
    std::function<void()> read = [this, &typed] { typed = m_name->text(); };
    const std::optional<Outcome> outcome = co_await run<Outcome>(std::move(read));
    // An ending without an outcome also counts as no answer. An empty name after "Create" is
    // returned as empty text, not as none.
    if (outcome != Outcome::Create)
        co_return std::nullopt;
    co_return typed;
}

} // namespace quillora
