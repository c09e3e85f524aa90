/*
 * Draws a labelled, input-like field showing the chosen album, and builds a menu from the current
 * state each time that field is clicked. State comes in through setState(), which stores it and
 * has refresh() rewrite the field; choices leave as the signals albumChosen and createRequested.
 * Picking an entry does not change the stored selection, so the field keeps its text until the
 * owner passes a new state. Names are shown through displayName(), while the signal carries the
 * raw name.
 */
#include "album_selector.h"

#include "kit/progress_ring.h"
#include "theme/app_theme.h"
#include "theme/icons.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace quillora {

namespace {

/// The field: an input-like box the whole of which is one button.
class AlbumField final : public QAbstractButton
{
public:
    explicit AlbumField(QWidget *parent)
        : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_Hover);
        // The field stretches sideways but keeps the height of sizeHint(), 52, which menuOffset
        // counts on.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setMinimumHeight(52);
    }

    QSize sizeHint() const override { return {240, 52}; }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // Enter on the number pad arrives with KeypadModifier set, so that flag is masked out;
        // Ctrl+Enter and the like still go to the base class.
        const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
                      event->key() == Qt::Key_Down)) {
            click();
            event->accept();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }

    void paintEvent(QPaintEvent *) override
    {
        const ThemeColors &c = AppTheme::current().colors();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Half a pixel in on each side puts the 1-wide pen on whole pixels, so the border is
        // neither blurred nor cut off at the edge.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(underMouse() || isDown() ? c.primary : c.border, 1));
        painter.setBrush(c.inputFill);
        painter.drawRoundedRect(box, 12, 12);
    }
};

} // namespace

QString AlbumSelector::displayName(const QString &album)
{
    // For display alone: "default" remains the name used in State and in albumChosen.
    return album == u"default" ? tr("Default Album") : album;
}

AlbumSelector::AlbumSelector(QWidget *parent)
    : QWidget(parent)
    , m_field(new AlbumField(this))
    , m_albumIcon(new IconLabel(icons::photoAlbum, 20))
    , m_spinner(new ProgressRing(16))
    , m_text(new QLabel)
    , m_chevron(new IconLabel(icons::unfoldMore, 20))
{
    setObjectName(u"albumSelector"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *label = new QLabel(tr("Save to Album"), this);
    label->setObjectName(u"albumSelectorLabel"_s);
    AppTheme::followText(label, 14, &ThemeColors::textSecondary, 600);
    column->addWidget(label);

    m_field->setObjectName(u"albumField"_s);
    m_field->setAccessibleName(tr("Save to Album"));
    auto *row = new QHBoxLayout(m_field);
    row->setContentsMargins(16, 0, 12, 0);
    row->setSpacing(12);
    for (QWidget *child : {static_cast<QWidget *>(m_albumIcon), static_cast<QWidget *>(m_spinner),
                           static_cast<QWidget *>(m_text), static_cast<QWidget *>(m_chevron)})
        child->setParent(m_field);
    m_albumIcon->followColor(&ThemeColors::primary);
    m_spinner->setStrokeWidth(2);
    m_spinner->setObjectName(u"albumSpinner"_s);
    m_text->setObjectName(u"albumFieldText"_s);
    m_text->setTextFormat(Qt::PlainText); // album names come from the frame
    AppTheme::followText(m_text, 15, &ThemeColors::textPrimary);
    m_chevron->followColor(&ThemeColors::textSecondary);
    row->addWidget(m_albumIcon);
    row->addWidget(m_spinner);
    // The stretch gives the text all spare width and so keeps the chevron at the right edge.
    row->addWidget(m_text, 1);
    row->addWidget(m_chevron);
    column->addWidget(m_field);

    connect(m_field, &QAbstractButton::clicked, this, &AlbumSelector::openMenu);
    // Needed once here: setState() returns early for a state equal to the default one, and the
    // spinner would stay visible.
    refresh();
}

void AlbumSelector::setState(const State &state)
{
    // A menu that is already open keeps the entries it was built with; a new state shows in the
    // next one.
    if (state == m_state)
        return;
    m_state = state;
    refresh();
}

QString AlbumSelector::fieldText() const
{
    return m_text->text();
}

void AlbumSelector::refresh()
{
    m_spinner->setVisible(m_state.loading);
    m_text->setText(m_state.loading ? tr("Loading...") : displayName(m_state.selectedAlbum));
    // The accessible name is fixed, so the changing album name or "Loading..." is exposed as the
    // description.
    m_field->setAccessibleDescription(m_text->text());
}

void AlbumSelector::openMenu()
{
    // The menu deletes itself on closing, which clears this QPointer; until then a second request
    // is ignored.
    if (m_menu)
        return;
    const ThemeColors &c = AppTheme::current().colors();
    auto *menu = new QMenu(this);
    m_menu = menu;
    menu->setObjectName(u"albumMenu"_s);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setMinimumWidth(m_field->width());
    // Entries 48 high; the chosen album is in the accent colour and bold, without a tick.
    menu->setStyleSheet(
        u"QMenu::item { min-height: %1px; max-height: %1px; padding: 0 16px 0 12px; }"
        u"QMenu::item:checked { color: %2; font-weight: 700; }"
        u"QMenu::indicator { width: 0; height: 0; }"
        u"QMenu::icon { padding-left: 12px; }"_s.arg(QString::number(entryHeight),
                                                     c.primary.name()));

    // Stays null when the selected album is not in the list; the keyboard then starts on "Create
    // New Album".
    QAction *selected = nullptr;
    for (const QString &album : std::as_const(m_state.albums)) {
        const bool chosen = album == m_state.selectedAlbum;
        QAction *entry =
            menu->addAction(materialIcon(icons::folder, chosen ? c.primary : c.textSecondary, 20),
                            displayName(album));
        // Checked marks the chosen album for screen readers as well.
        entry->setCheckable(true);
        entry->setChecked(chosen);
        if (chosen) {
            QFont bold = entry->font();
            bold.setBold(true);
            entry->setFont(bold);
            selected = entry;
        }
        // The name is captured by value, since the state's list may be replaced while the menu is
        // open.
        connect(entry, &QAction::triggered, this, [this, album] { Q_EMIT albumChosen(album); });
    }
    menu->addSeparator();
    QAction *create =
        menu->addAction(materialIcon(icons::add, c.textPrimary, 20), tr("Create New Album"));
    create->setObjectName(u"createAlbumEntry"_s);
    connect(create, &QAction::triggered, this, &AlbumSelector::createRequested);

    // popup() returns at once, unlike exec(). With an offset of 50 the menu covers the last 2
    // pixels of the 52-high field.
    menu->popup(m_field->mapToGlobal(QPoint(0, menuOffset)));
    // The keyboard starts on the chosen album.
    menu->setActiveAction(selected ? selected : create);
}

} // namespace quillora
