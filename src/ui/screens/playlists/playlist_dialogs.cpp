/*
 * Holds two dialogs that a coroutine awaits for an optional value, where an empty optional means
 * that the user backed out. The name dialog judges the entry after each submission and waits again
 * until it is usable. The duration dialog judges it at each edit and enables "OK" accordingly, so
 * a single wait is enough there.
 */
#include "playlist_dialogs.h"

#include "app/message_bar.h"
#include "models/playlist.h"
#include "theme/app_theme.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>

using namespace Qt::StringLiterals;

namespace quillora {

// CreatePlaylistDialog -------------------------------------------------------------------------

CreatePlaylistDialog::CreatePlaylistDialog(QWidget *anchor, Wording wording, MessageBar &messageBar)
    : OverlayDialog(anchor)
    , m_wording(wording)
    , m_messageBar(messageBar)
    , m_name(new QLineEdit(panel()))
{
    setObjectName(u"createPlaylistDialog"_s);
    setBarrierDismissible(false);
    setPanelWidth(340);
    setTitle(tr("Create Playlist"));
    auto *label = new QLabel(tr("Playlist Name"), panel());
    label->setObjectName(u"playlistNameLabel"_s);
    label->setBuddy(m_name);
    AppTheme::followText(label, 13, &ThemeColors::textSecondary, 500);
    contentLayout()->addWidget(label);
    m_name->setObjectName(u"playlistNameField"_s);
    m_name->setAccessibleName(tr("Playlist Name"));
    // The wording decides the hint, the accepting button and what Enter does. ask() looks at it
    // again when the name is empty.
    const bool section = wording == Wording::Section;
    m_name->setPlaceholderText(section ? tr("Enter name") : tr("Enter playlist name"));
    contentLayout()->addWidget(m_name);
    setEscapeButton(addButton(tr("Cancel"), Outcome::Cancel));
    // Both accepting buttons are added as Submits: a press reaches ask() through nextSubmission()
    // and leaves the dialog open, so an empty name can be turned down. Closing is then up to
    // ask().
    if (section) {
        // The default button: Enter in the field creates the playlist.
        addButton(tr("Create"), Outcome::Create, ButtonRole::Primary, ButtonAction::Submits);
    } else {
        addButton(tr("Confirm"), Outcome::Confirm, ButtonRole::Primary, ButtonAction::Submits);
        // Here Enter in the field does nothing: "Confirm" takes a click, or Tab and Enter.
        m_name->installEventFilter(this);
    }
    setInitialFocus(m_name);
}

// Installed on the field only for the Screen wording. Returning true ends the key press here,
// before the field or the dialog can act on it. Return and the keypad's Enter are separate key
// codes, so both are tested; other events take the base class's way.
bool CreatePlaylistDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_name && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            return true;
    }
    return OverlayDialog::eventFilter(watched, event);
}

QCoro::Task<std::optional<QString>> CreatePlaylistDialog::ask()
{
    QPointer<CreatePlaylistDialog> self(this);
    // Each round handles one submission. An empty optional, or a dialog destroyed during the wait,
    // ends the loop without a name.
    while (self) {
        const std::optional<Outcome> submitted = co_await nextSubmission<Outcome>();
        if (!submitted || !self)
            co_return std::nullopt;
        // Copied before closeWith(), so the result does not depend on the field once the dialog
        // closes. Only "" is turned down: a single space counts as a name.
        const QString typed = m_name->text(); // taken as typed: no trimming
        if (typed.isEmpty()) {
            // The Section wording waits on without a word; the Screen wording tells the user why
            // nothing happened.
            if (m_wording == Wording::Screen)
                m_messageBar.showMessage(tr("Please enter playlist name"));
            continue;
        }
        closeWith(*submitted);
        co_return typed;
    }
    co_return std::nullopt;
}

// CustomDurationDialog -------------------------------------------------------------------------

CustomDurationDialog::CustomDurationDialog(QWidget *anchor, qint64 customSeconds)
    : OverlayDialog(anchor)
    , m_count(new QLineEdit(panel()))
    , m_unit(new QComboBox(panel()))
{
    setObjectName(u"customDurationDialog"_s);
    setPanelWidth(340);
    setTitle(tr("Custom Duration"));
    addText(tr("Range: 5 min to 7 days"));

    const playlist::CustomEntry start = playlist::customEntryFor(customSeconds);
    m_count->setObjectName(u"durationCount"_s);
    m_count->setPlaceholderText(tr("Number"));
    m_count->setAccessibleName(tr("Number"));
    // Keeps out signs, decimal points and letters but lets the field be empty while typing. The
    // range is not checked here; revalidate() sees to that.
    m_count->setValidator(
        new QRegularExpressionValidator(QRegularExpression(u"[0-9]*"_s), m_count));
    m_count->setText(QString::number(start.count));
    m_unit->setObjectName(u"durationUnit"_s);
    m_unit->setAccessibleName(tr("Unit"));
    m_unit->setCursor(Qt::PointingHandCursor);
    // Each row carries its unit's seconds as item data, which entry() reads back. A row just added
    // has the index count() - 1, so the starting unit is selected while the list is filled.
    for (const playlist::DurationUnit &unit : playlist::durationUnits()) {
        m_unit->addItem(tr(unit.label), unit.seconds);
        if (unit.seconds == start.unitSeconds)
            m_unit->setCurrentIndex(m_unit->count() - 1);
    }
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(m_count, 1);
    row->addWidget(m_unit);
    contentLayout()->addLayout(row);

    setEscapeButton(addButton(tr("Cancel"), Outcome::Cancel));
    addButton(tr("OK"), Outcome::Ok, ButtonRole::Primary);
    // Connected after the starting values are set, so filling the fields triggers no check. The
    // direct call to revalidate() then sets the button's first state.
    connect(m_count, &QLineEdit::textChanged, this, &CustomDurationDialog::revalidate);
    connect(m_unit, &QComboBox::currentIndexChanged, this, &CustomDurationDialog::revalidate);
    revalidate();
    setInitialFocus(m_count);
}

// By the range the dialog states, valid entries run from 300 to 604800 seconds: 2 hours (7200) has
// a value, 8 days (691200) has none. The unit comes from the item data, not from its translated
// label.
std::optional<qint64> CustomDurationDialog::entry() const
{
    return playlist::customDuration(m_count->text(), m_unit->currentData().toLongLong());
}

void CustomDurationDialog::revalidate()
{
    if (QPushButton *ok = button(Outcome::Ok))
        ok->setEnabled(entry().has_value());
}

QCoro::Task<std::optional<qint64>> CustomDurationDialog::choose()
{
    std::optional<qint64> chosen;
    // Captures a local by reference, which holds because the coroutine's frame keeps `chosen`
    // alive across the wait. With it the entry is read through run(), and the fields are not
    // touched after the wait.
    std::function<void()> read = [this, &chosen] { chosen = entry(); };
    const std::optional<Outcome> outcome = co_await run<Outcome>(std::move(read));
    // An empty outcome also differs from Ok, so a dialog closed without a button counts as
    // cancelled, whatever `read` has stored.
    if (outcome != Outcome::Ok)
        co_return std::nullopt;
    co_return chosen;
}

} // namespace quillora
