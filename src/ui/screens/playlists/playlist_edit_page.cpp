/*
 * Edits one playlist: the chosen pictures on the left, an album's pictures and the display time on
 * the right. A PlaylistEditSession holds the edits; clicks on tabs, chips and pictures go to it,
 * and its change signal calls render(), which sets the widgets from its state. open() pushes the
 * page and waits for its result, which is true only when saveAndClose() closed it after a
 * successful save. The stacked layouts and the chip list are addressed by index, so the order in
 * which they are built must match render().
 */
#include "playlist_edit_page.h"

#include "app/message_bar.h"
#include "app/navigator.h"
#include "app/routes.h"
#include "kit/common_app_bar.h"
#include "kit/flow_layout.h"
#include "kit/progress_ring.h"
#include "kit/scroll_column.h"
#include "kit/shortcuts.h"
#include "models/playlist.h"
#include "pictures/picture_grid.h"
#include "pictures/thumbnail_service.h"
#include "providers/device_provider.h"
#include "providers/provider_registry.h"
#include "screens/albums/album_tab_bar.h"
#include "screens/playlists/playlist_dialogs.h"
#include "screens/playlists/playlist_item_list.h"
#include "session/albums_session.h"
#include "session/playlist_edit_session.h"
#include "theme/app_theme.h"
#include "theme/icons.h"
#include "utils/async.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace quillora {

namespace {

QToolButton *iconButton(char16_t glyph, const QString &name, const QString &objectName,
                        int size = 20)
{
    auto *button = new QToolButton;
    button->setObjectName(objectName);
    button->setAccessibleName(name);
    button->setToolTip(name);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setIconSize(QSize(size, size));
    // The icon is drawn in a fixed colour, so it has to be drawn again from the current theme's
    // colours when the theme changes.
    AppTheme::follow(button, [button, glyph, size] {
        button->setIcon(materialIcon(glyph, AppTheme::current().colors().textSecondary, size));
    });
    return button;
}

/// A display-time chip: checkable, drawn inverted while it is the chosen one.
QPushButton *makeChip(const QString &label, const QString &objectName)
{
    auto *chip = new QPushButton(label);
    chip->setObjectName(objectName);
    chip->setCheckable(true);
    chip->setAutoDefault(false);
    chip->setCursor(Qt::PointingHandCursor);
    // The checked state swaps the roles: the text colour (%2) becomes the background and the
    // surface colour (%3) the text. One placeholder serves several places, so a single arg() call
    // fills them all.
    AppTheme::followStyle(chip, [](const ThemeColors &c) -> QString {
        return u"QPushButton { font-size: 13px; padding: 5px 12px; border-radius: 14px;"
               " border: 1px solid %1; background: transparent; color: %2; }"
               "QPushButton:hover { border-color: %2; }"
               "QPushButton:checked { background: %2; color: %3; border-color: %2; }"_s.arg(
                   c.border.name(), c.textPrimary.name(), c.surface.name());
    });
    return chip;
}

QLabel *heading(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Keeps QLabel from guessing at rich text: a heading with "<b>" in it would show those
    // characters.
    label->setTextFormat(Qt::PlainText);
    AppTheme::followText(label, 16, &ThemeColors::textPrimary, 600);
    return label;
}

} // namespace

// Only the playlist's name goes to the session; the rest is loaded by loadData() at the end. The
// panels must be built before the signals are connected, because m_tabs and m_grid are created in
// buildRightPanel().
PlaylistEditPage::PlaylistEditPage(AppContext &context, const Playlist &playlist, QWidget *parent)
    : QWidget(parent)
    , UnsavedWorkGuard(*this, context.navigator)
    , m_context(context)
    , m_state(
          new PlaylistEditSession(context.registry.get<DeviceProvider>(), playlist.name(), this))
{
    setObjectName(u"playlistEditPage"_s);
    setProperty("role", u"page"_s);
    setAttribute(Qt::WA_StyledBackground);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_appBar = context.navigator.appBar(tr("Edit: %1").arg(m_state->playlistName()), this);
    m_save = iconButton(icons::save, tr("Save"), u"playlistSave"_s, 22);
    m_save->setText(tr("Save"));
    m_save->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // A tool button takes the focus by Tab alone unless told otherwise; this adds the click.
    m_save->setFocusPolicy(Qt::StrongFocus);
    m_appBar->addTrailingWidget(m_save);
    connect(m_save, &QToolButton::clicked, this, &PlaylistEditPage::save);
    // Ctrl+S saves, as the button does (and only when it could be pressed).
    m_save->setToolTip(shortcuts::tip(tr("Save"), shortcuts::save()));
    shortcuts::press(this, shortcuts::save(), m_save);
    outer->addWidget(m_appBar);

    auto *body = new QWidget(this);
    // The spinner page is added first and gets index 0, the content index 1. render() and
    // isLoadingShown() count on that.
    m_body = new QStackedLayout(body);
    auto *loading = new QWidget;
    auto *loadingLayout = new QVBoxLayout(loading);
    m_spinner = new ProgressRing(36, loading);
    m_spinner->setAccessibleName(tr("Loading"));
    loadingLayout->addWidget(m_spinner, 0, Qt::AlignCenter);
    m_body->addWidget(loading);
    m_content = new QWidget;
    auto *panels = new QHBoxLayout(m_content);
    panels->setContentsMargins(0, 0, 0, 0);
    panels->setSpacing(0);
    // Stretch 2 against 3: of 1001 pixels the divider takes 1, the left panel 400 and the right
    // one 600, as long as the minimum sizes allow it.
    panels->addWidget(buildLeftPanel(), 2);
    auto *divider = new QFrame(m_content);
    divider->setProperty("role", u"divider"_s);
    divider->setFixedWidth(1);
    AppTheme::followStyle(divider, [](const ThemeColors &c) -> QString {
        return u"background: %1;"_s.arg(c.border.name());
    });
    panels->addWidget(divider);
    panels->addWidget(buildRightPanel(), 3);
    m_body->addWidget(m_content);
    outer->addWidget(body, 1);

    connect(m_state, &PlaylistEditSession::changed, this, &PlaylistEditPage::render);
    connect(m_tabs, &AlbumTabBar::chosen, m_state, &PlaylistEditSession::selectAlbum);
    connect(m_grid, &PictureGrid::cellActivated, this, [this](int row) {
        const PictureGridModel *model = m_grid->gridModel();
        // Cells of another kind are not pictures, and pictureAt() gives no usable index for them,
        // so the test comes before the lookup.
        if (model->kindAt(row) != PictureGridModel::Kind::Picture)
            return;
        // A thumbnail that failed is asked for again; the picture is picked all the same.
        m_grid->retryIfFailed(row);
        // The grid's row and the index into pictures() are separate counts, which pictureAt()
        // translates. The session knows a picture by its name.
        m_state->toggle(model->pictures().at(model->pictureAt(row)).name);
    });
    // An album listed afresh: its thumbnails that failed are asked for again.
    connect(m_state, &PlaylistEditSession::listingStarted, this,
            [this] { m_context.thumbnails.forgetFailures(); });
    // Shows the session's state before loading begins. Loading starts in the constructor here, not
    // at the first show event.
    render();
    startDetached(m_state->loadData(), u"load playlist"_s);
}

PlaylistEditPage::~PlaylistEditPage() = default;

// The playlist is taken by value, as the coroutine may outlive the caller's object.
QCoro::Task<bool> PlaylistEditPage::open(AppContext &context, Playlist playlist)
{
    auto *page = new PlaylistEditPage(context, playlist);
    // Resumes with the value the page was closed with, such as the true that saveAndClose() passes
    // to pop().
    const QVariant result = co_await context.navigator.push(page, routes::playlistEdit);
    // The type is tested first because QVariant converts freely: the text "true" would also give
    // toBool() == true. A page closed without a result yields false.
    co_return result.typeId() == QMetaType::Bool &&result.toBool();
}

// Fills m_heading, m_itemPages and m_itemList. The heading starts empty, since render() writes the
// count into it.
QWidget *PlaylistEditPage::buildLeftPanel()
{
    auto *panel = new QWidget;
    panel->setObjectName(u"selectedPanel"_s);
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    m_heading = heading(QString(), panel);
    m_heading->setObjectName(u"selectedHeading"_s);
    column->addWidget(m_heading);

    auto *pages = new QWidget(panel);
    // Index 0 is the "No images" label, index 1 the list; render() chooses by whether there are
    // items.
    m_itemPages = new QStackedLayout(pages);
    m_noImages = new QLabel(tr("No images"));
    m_noImages->setObjectName(u"noSelectedImages"_s);
    m_noImages->setAlignment(Qt::AlignCenter);
    AppTheme::followText(m_noImages, 14, &ThemeColors::textTertiary);
    m_itemPages->addWidget(m_noImages);
    // The list gets the session itself, so render() hands it no items and sets only its accessible
    // name and the page shown.
    m_itemList = new PlaylistItemList(*m_state, m_context.thumbnails);
    m_itemPages->addWidget(m_itemList);
    column->addWidget(pages, 1);
    return panel;
}

QWidget *PlaylistEditPage::buildRightPanel()
{
    auto *panel = new QWidget;
    panel->setObjectName(u"imagesPanel"_s);
    auto *column = new QVBoxLayout(panel);
    // No side margins here, so the grid reaches the panel's edges; the two rows above it bring
    // their own 16 pixels.
    column->setContentsMargins(0, 16, 0, 0);
    column->setSpacing(12);

    auto *top = new QHBoxLayout;
    top->setContentsMargins(16, 0, 16, 0);
    top->setSpacing(12);
    top->addWidget(heading(tr("Images"), panel));
    m_tabs = new AlbumTabBar(panel);
    top->addWidget(m_tabs, 1);
    column->addLayout(top);

    auto *durations = new QHBoxLayout;
    durations->setContentsMargins(16, 0, 16, 0);
    durations->setSpacing(12);
    auto *label = new QLabel(tr("Duration:"), panel);
    AppTheme::followText(label, 14, &ThemeColors::textSecondary, 500);
    durations->addWidget(label, 0, Qt::AlignTop);
    auto *chips = new QWidget(panel);
    chips->setObjectName(u"durationChips"_s);
    chips->setAccessibleName(tr("Duration"));
    m_chipRow = new FlowLayout(chips, 8, 8);
    // The chips keep the order of durationPresets(), because render() finds the preset for a chip
    // by its index.
    for (const playlist::DurationPreset &preset : playlist::durationPresets()) {
        const QString text = tr(preset.label);
        QPushButton *chip = makeChip(text, u"durationChip"_s);
        // Copied out of the loop's reference, since the click handler runs long after the loop.
        const qint64 seconds = preset.seconds;
        connect(chip, &QPushButton::clicked, this, [this, seconds] {
            m_state->choosePreset(seconds);
            render(); // a click on the chosen chip must not leave it unchecked
        });
        m_chipRow->addWidget(chip);
        m_chips.append(chip);
    }
    QPushButton *custom = makeChip(tr("Custom"), u"customDurationChip"_s);
    connect(custom, &QPushButton::clicked, this, [this] {
        // The click has already toggled the chip. This puts the marks back to the session's
        // choice, so cancelling the dialog leaves the right chip checked.
        render();
        openCustomDialog();
    });
    m_chipRow->addWidget(custom);
    // Must stay the last chip: render() takes the last index for the custom one.
    m_chips.append(custom);
    label->setBuddy(m_chips.constFirst());
    durations->addWidget(chips, 1);
    column->addLayout(durations);

    auto *grid = new QWidget(panel);
    // Index 0 is the spinner, index 1 the grid, as render() and isLoadingImagesShown() expect.
    // This spinner covers only the album's pictures, while the one in m_body covers both panels.
    m_gridPages = new QStackedLayout(grid);
    auto *spinnerPage = new QWidget;
    auto *spinnerLayout = new QVBoxLayout(spinnerPage);
    m_gridSpinner = new ProgressRing(32, spinnerPage);
    m_gridSpinner->setAccessibleName(tr("Loading"));
    spinnerLayout->addWidget(m_gridSpinner, 0, Qt::AlignCenter);
    m_gridPages->addWidget(spinnerPage);
    m_grid = new PictureGrid(m_context.thumbnails, true);
    m_grid->setObjectName(u"playlistPictureGrid"_s);
    m_grid->gridModel()->setAddCell(false);
    m_grid->gridModel()->setCheckable(true);
    m_gridPages->addWidget(m_grid);
    column->addWidget(grid, 1);
    return panel;
}

// Collects the first column's index of each row. These are plain model indexes, so use them at
// once: they may no longer hold after the list changes.
QList<QModelIndex> PlaylistEditPage::itemRows() const
{
    QList<QModelIndex> rows;
    const QAbstractItemModel *model = m_itemList->model();
    for (int row = 0; row < model->rowCount(); ++row)
        rows.append(model->index(row, 0));
    return rows;
}

bool PlaylistEditPage::isLoadingShown() const
{
    return m_body->currentIndex() == 0;
}

bool PlaylistEditPage::isLoadingImagesShown() const
{
    return m_gridPages->currentIndex() == 0;
}

// Sets the widgets from the session and changes nothing in it. Besides the change signal, the
// chips' click handlers call it to put back a mark that Qt toggled by itself.
void PlaylistEditPage::render()
{
    const PlaylistEditSession &s = *m_state;
    // Off while a save runs, which also stops the shortcut, as that presses this button.
    m_save->setEnabled(s.canSave() && !s.isSaving());
    m_body->setCurrentIndex(s.isLoading() ? 0 : 1);
    m_heading->setText(tr("Selected (%1)").arg(s.items().size()));
    m_itemList->setAccessibleName(m_heading->text());
    m_itemPages->setCurrentIndex(s.items().isEmpty() ? 0 : 1);

    QStringList albums;
    for (const Album &album : s.albums()) {
        // An album without a name gets no tab.
        if (!album.name().isEmpty())
            albums.append(album.name());
    }
    // The names plus the current album form the key: albums A and B with B chosen give [A, B, B].
    // The tabs are set anew only when a name, the order or the choice changes, not at every
    // picture clicked. The names are copied first, so the added entry does not become a tab.
    const QStringList tabsKey = QStringList(albums) << s.currentAlbum();
    if (tabsKey != m_tabsKey) {
        m_tabsKey = tabsKey;
        m_tabs->setAlbums(albums, s.currentAlbum());
    }

    for (int i = 0; i < m_chips.size(); ++i) {
        QAbstractButton *chip = m_chips.at(i);
        // With five chips, indexes 0 to 3 are presets and 4 is the custom one. The presets are not
        // looked up for that last index, which would lie past their end.
        const bool custom = i == m_chips.size() - 1;
        chip->setChecked(custom ? s.isCustomSelected()
                                : s.isPresetSelected(playlist::durationPresets().at(i).seconds));
        if (custom) {
            chip->setText(s.customLabel());
            chip->setAccessibleName(s.customLabel());
        }
    }

    m_gridPages->setCurrentIndex(s.isLoadingImages() ? 0 : 1);
    QList<PictureGridModel::Picture> pictures;
    // Pictures are matched by name, so the ticks show which of this album's pictures are in the
    // playlist.
    QSet<QString> checked;
    pictures.reserve(s.albumImages().size());
    for (const AlbumPicture &image : s.albumImages()) {
        const QString &name = image.name();
        pictures.append({name, s.pictureUrl(name)});
        if (s.isSelected(name))
            checked.insert(name);
    }
    m_grid->gridModel()->setPictures(pictures, false);
    m_grid->gridModel()->setChecked(checked);
    m_grid->setAccessibleName(tr("Pictures of %1").arg(s.currentAlbum()));
    // The number of columns follows the window's width, not the grid's own. Before the page sits
    // in a window, window() is the page itself, so resizeEvent() works it out again later.
    m_grid->setGeometryRules(PlaylistEditSession::crossAxisCount(window()->width()), 12, 16);
}

void PlaylistEditPage::openCustomDialog()
{
    startDetached(showCustomDialog(), u"custom duration"_s);
}

// Opens the dialog with the custom time held by the session. Cancelling, or losing the page during
// the wait, leaves the session's choice as it was.
QCoro::Task<> PlaylistEditPage::showCustomDialog()
{
    QPointer<PlaylistEditPage> self(this);
    auto *dialog = new CustomDurationDialog(this, m_state->customDuration());
    const std::optional<qint64> seconds = co_await dialog->choose();
    if (!seconds || !self)
        co_return;
    m_state->chooseCustom(*seconds);
}

void PlaylistEditPage::save()
{
    // Repeats the button's condition, because the button shows the state of the last render() and
    // a second save must not start while one runs.
    if (!m_state->canSave() || m_state->isSaving())
        return;
    startDetached(saveAndClose(), u"save playlist"_s);
}

// Saves, then closes the page with the result true. A failed save leaves the page open with its
// edits, so the user can try again.
QCoro::Task<> PlaylistEditPage::saveAndClose()
{
    QPointer<PlaylistEditPage> self(this);
    MessageBar *bar = &m_context.messageBar;
    Navigator *navigator = &m_context.navigator;
    PlaylistEditSession *state = m_state;
    bool saved = false;
    // The failure becomes a flag, so that the check for a destroyed page comes before either
    // message. Exceptions not derived from std::exception pass through.
    try {
        co_await state->save();
        saved = true;
    } catch (const std::exception &) {
    }
    // The page went away during the save: nothing is popped and no message appears, whatever the
    // outcome.
    if (!self)
        co_return;
    if (!saved) {
        bar->showMessage(tr("Save failed"));
        co_return;
    }
    // Another page may have come on top during the save, and pop() would then close that one
    // instead.
    if (navigator->currentPage() == this)
        navigator->pop(true);
    // Uses only the local pointer and the static tr(), so it needs nothing of the page after
    // pop().
    bar->showMessage(tr("Saved"));
}

bool PlaylistEditPage::hasUnsavedWork() const
{
    return m_state->hasUnsavedChanges();
}

QString PlaylistEditPage::discardedWork() const
{
    return tr("The changes to this playlist have not been saved.");
}

void PlaylistEditPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // render() does not run when the window is resized, so the columns are worked out here as
    // well, with the same spacing values.
    m_grid->setGeometryRules(PlaylistEditSession::crossAxisCount(window()->width()), 12, 16);
}

} // namespace quillora
