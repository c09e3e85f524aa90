/*
 * Asks for the name of a new album, in one of two wordings that also behave differently. With
 * Wording::Album the Create button submits without closing, and ask() loops until there is a name;
 * with the other wording the button closes the dialog and whatever was typed is returned.
 * Cancelling gives no value in both.
 */
#include "create_album_dialog.h"

#include "theme/app_theme.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace quillora {

CreateAlbumDialog::CreateAlbumDialog(QWidget *anchor, Wording wording)
    : OverlayDialog(anchor)
    , m_wording(wording)
    , m_name(new QLineEdit(panel()))
{
    setObjectName(u"createAlbumDialog"_s);
    setBarrierDismissible(false);
    setPanelWidth(340);
    m_name->setObjectName(u"albumNameField"_s);
    const bool album = wording == Wording::Album;
    setTitle(album ? tr("Create Album") : tr("Create New Album"));
    if (album) {
        auto *label = new QLabel(tr("Album Name"), panel());
        label->setObjectName(u"albumNameLabel"_s);
        label->setBuddy(m_name);
        AppTheme::followText(label, 13, &ThemeColors::textSecondary, 500);
        contentLayout()->addWidget(label);
        m_name->setPlaceholderText(tr("Enter name"));
        m_name->setAccessibleName(tr("Album Name"));
    } else {
        m_name->setPlaceholderText(tr("Enter album name"));
        m_name->setAccessibleName(tr("Enter album name"));
    }
    contentLayout()->addWidget(m_name);
    setEscapeButton(addButton(tr("Cancel"), Outcome::Cancel));
    // The default button: Enter in the field creates the album. The album section's dialog
    // stays open until there is a name.
    addButton(tr("Create"), Outcome::Create, ButtonRole::Primary,
              album ? ButtonAction::Submits : ButtonAction::Closes);
    setInitialFocus(m_name);
}

QCoro::Task<std::optional<QString>> CreateAlbumDialog::ask()
{
    if (m_wording == Wording::Album) {
        // The dialog may be destroyed while the coroutine is suspended, so it is checked after the
        // wait before any member is used.
        QPointer<CreateAlbumDialog> self(this);
        while (self) {
            const std::optional<Outcome> submitted = co_await nextSubmission<Outcome>();
            if (!submitted || !self)
                co_return std::nullopt;
            const QString typed = m_name->text(); // taken as typed: no trimming
            // An empty field keeps the dialog open and waits for the next submission. A name of
            // spaces is not empty and is accepted.
            if (typed.isEmpty())
                continue;
            closeWith(Outcome::Create);
            co_return typed;
        }
        co_return std::nullopt;
    }
    QString typed;
    std::function<void()> read = [this, &typed] { typed = m_name->text(); };
    const std::optional<Outcome> outcome = co_await run<Outcome>(std::move(read));
    if (outcome != Outcome::Create)
        co_return std::nullopt;
    // Create on an empty field gives an empty string here, which a caller has to tell apart from
    // the null option of a cancel.
    co_return typed;
}

} // namespace quillora
