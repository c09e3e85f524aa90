/*
 * Draws the selected album of a picture frame and turns clicks, keys, drops and menu choices into
 * calls on the AlbumsSession it is given. render() fills the view from two sources, the State last
 * passed to setState() and the session, whose changed signal runs it again, so the actions leave
 * the drawing to it. Dialogs and session calls are coroutines started detached; those that wait
 * for a dialog hold a QPointer and check it before they touch the section again. Pictures from the
 * file dialog, a drop or the clipboard meet in uploadImages(), which lets one upload run at a
 * time.
 */
#include "gallery_section.h"

#include "app/message_bar.h"
#include "imaging/image_utils.h"
#include "kit/confirm_dialog.h"
#include "kit/progress_ring.h"
#include "kit/section_card.h"
#include "kit/shortcuts.h"
#include "pictures/picture_grid.h"
#include "pictures/thumbnail_service.h"
#include "screens/albums/album_dialogs.h"
#include "screens/albums/album_tab_bar.h"
#include "screens/albums/create_album_dialog.h"
#include "screens/albums/image_viewer_dialog.h"
#include "screens/upload/image_upload_dialog.h"
#include "services/picture_intake.h"
#include "session/albums_session.h"
#include "session/pending_pictures.h"
#include "theme/app_theme.h"
#include "theme/icons.h"
#include "utils/async.h"

#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

using namespace Qt::StringLiterals;

namespace quillora {

namespace {

/// What covers the body while files are dragged over it.
class DropLayer final : public QWidget
{
public:
    // Starts hidden and in no layout: setDragging() sizes, shows and raises it, and resizeEvent()
    // keeps it the size of the body while it shows.
    explicit DropLayer(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(u"dropLayer"_s);
        // The layer lies over the grid, so mouse events must pass through to the widgets beneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }
    static QString text() { return GallerySection::tr("Drop images here"); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The colours are read at each paint, so a repaint after a theme change uses the new ones.
        const ThemeColors &c = AppTheme::current().colors();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor tint = c.primary;
        tint.setAlphaF(0.10f);
        p.setPen(QPen(c.primary, 2, Qt::DashLine));
        p.setBrush(tint);
        // The 2 pixel pen is centred on the outline, one pixel to each side. Moving the rectangle
        // in by 1 keeps the outer half of the dashes from being clipped at the widget's edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 12, 12);
        QFont icon(AppTheme::iconFamily());
        icon.setPixelSize(64);
        p.setFont(icon);
        p.setPen(c.primary);
        const QPointF centre = QRectF(rect()).center();
        // The icon's box runs from 72 above the centre to 8 below it, and the text starts 16
        // below, which leaves a gap of 8. In a layer 400 high the centre is 200: icon box 128 to
        // 208, text box 216 to 244.
        p.drawText(QRectF(centre.x() - 40, centre.y() - 72, 80, 80), Qt::AlignCenter,
                   QString(QChar(icons::cloudUpload)));
        p.setFont(AppTheme::plainFont(16, QFont::Medium));
        p.drawText(QRectF(0, centre.y() + 16, width(), 28), Qt::AlignHCenter, text());
    }
};

// The paths of the local files in the order given. Web addresses and other URLs that are not local
// are left out without a message, and null data gives an empty list.
QStringList localFiles(const QMimeData *data)
{
    QStringList files;
    if (!data)
        return files;
    for (const QUrl &url : data->urls())
        if (url.isLocalFile())
            files.append(url.toLocalFile());
    return files;
}

} // namespace

GallerySection::GallerySection(AppContext &context, AlbumsSession &albums, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_albums(albums)
    , m_card(new SectionCard(tr("Album"), this))
    , m_tabs(new AlbumTabBar)
    , m_play(SectionCard::headerButton(icons::playArrow, tr("Play"), u"albumPlay"_s))
    , m_create(SectionCard::headerButton(icons::add, tr("Create Album"), u"albumCreate"_s))
    , m_refresh(SectionCard::headerButton(icons::refresh, tr("Refresh"), u"albumRefresh"_s))
{
    setAcceptDrops(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_card);

    m_card->addHeaderWidget(m_tabs, 1);
    connect(m_tabs, &AlbumTabBar::chosen, this, &GallerySection::selectAlbum);
    // Every album's tab has a menu but that of "default".
    connect(m_tabs, &AlbumTabBar::menuRequested, this, &GallerySection::showAlbumContextMenu);
    m_create->setToolTip(tr("Create Album"));
    m_refresh->setToolTip(shortcuts::tip(tr("Refresh"), shortcuts::refresh()));
    shortcuts::press(this, shortcuts::refresh(), m_refresh);
    // Ctrl+O picks pictures for the selected album, as "Add Images" does.
    shortcuts::bind(this, shortcuts::open(), [this] {
        // A shortcut has no disabled look as the header buttons do, so the handler tests the
        // connection itself.
        if (m_state.wifiConnected)
            pickImages();
    });
    // Ctrl+V takes the clipboard's picture or files for the selected album, as a drop would.
    shortcuts::bind(this, shortcuts::paste(), [this] { pastePictures(); });
    m_card->addHeaderWidget(m_play);
    m_card->addHeaderWidget(m_create);
    m_card->addHeaderWidget(m_refresh);

    connect(m_play, &QToolButton::clicked, this, &GallerySection::playOrStop);
    connect(m_create, &QToolButton::clicked, this,
            [this] { startDetached(showCreateAlbumDialog(), u"create album"_s); });
    connect(m_refresh, &QToolButton::clicked, this, &GallerySection::refresh);
    // This connection is how the result of a load reaches the screen: the methods that start one
    // do not redraw anything.
    connect(&m_albums, &AlbumsSession::changed, this, &GallerySection::render);
    // An album listed afresh (another one, or the one on show reloaded): pictures that failed
    // are asked for again as they are drawn. Requests the listing cancelled are not failures.
    connect(&m_albums, &AlbumsSession::listingStarted, this,
            [this] { m_context.thumbnails.forgetFailures(); });
    // The body must exist before the first render(), which uses m_grid without a null check.
    rebuildBody();
    render();
}

GallerySection::~GallerySection() = default;

// An equal state returns at once, so the screen may pass its state as often as it likes. A wider
// window, say 1000 to 1200, only renders again; a change between Wide and Compact also builds a
// new body.
void GallerySection::setState(const State &state)
{
    if (state == m_state)
        return;
    // Compared before m_state is overwritten, or the change of form would go unnoticed.
    const bool formChanged = state.form != m_state.form;
    m_state = state;
    if (formChanged)
        rebuildBody();
    render();
}

// Messages belong to the given screen, such as the viewer a picture is played from, or to the
// section itself when none is given.
OperationFeedback GallerySection::feedback(QWidget *screen)
{
    return OperationFeedback(screen ? screen : this, m_context.messageBar);
}

QString GallerySection::message() const
{
    return m_card->message();
}

bool GallerySection::isLoadingShown() const
{
    return m_card->isLoadingShown();
}

// The current page alone does not prove it: the card may be showing a message or the spinner while
// the stack still stands on the empty page. The compact form has no stack, so the answer there is
// false.
bool GallerySection::isEmptyStateShown() const
{
    return m_empty && m_pages && m_pages->currentWidget() == m_empty &&
           m_card->message().isEmpty() && !m_card->isLoadingShown();
}

// isVisibleTo() asks whether the spinner would show if the section did, so the answer does not
// depend on the section's own window being open.
bool GallerySection::isLoadingMoreShown() const
{
    return m_moreSpinner && m_moreSpinner->isVisibleTo(this);
}

// Null before the first viewer and again once the viewer is destroyed, as a QPointer clears
// itself.
ImageViewerDialog *GallerySection::viewer() const
{
    return m_viewer.data();
}

// Both parts must match. If the frame plays the album "Trip" while the tab "Family" is selected,
// this is false and the button offers Play.
bool GallerySection::isPlayingSelected() const
{
    return m_state.playType == AlbumsSession::albumPlayType &&
           m_state.gallery == m_albums.selectedAlbum();
}

QList<QLabel *> GallerySection::tabs() const
{
    return m_tabs->tabs();
}

// Builds the grid and what surrounds it for the current form. It leaves the new grid without
// pictures, so a render() has to follow, as it does in the constructor and in setState().
void GallerySection::rebuildBody()
{
    const bool wide = m_state.form == Form::Wide;
    m_body = new QWidget;
    m_body->setObjectName(u"albumBody"_s);
    m_grid = new PictureGrid(m_context.thumbnails, wide);
    // These parts belong to the body being replaced, and each form makes only some of them.
    // Cleared first, a null pointer tells the other methods that the form on show lacks the part.
    m_empty = nullptr;
    m_emptyAdd = nullptr;
    m_moreSpinner = nullptr;
    m_dropLayer = nullptr;
    if (wide) {
        m_grid->setGeometryRules(AlbumsSession::galleryCrossAxisCount(m_state.windowWidth), 16, 32);
        // A stacked layout shows one page at a time, starting with the first one added, so the
        // empty page is current until render() chooses.
        m_pages = new QStackedLayout(m_body);
        m_empty = new QWidget;
        m_empty->setObjectName(u"albumEmptyState"_s);
        auto *column = new QVBoxLayout(m_empty);
        column->addStretch(1);
        auto *icon = new IconLabel(icons::photoLibrary, 56, m_empty);
        icon->followColor(&ThemeColors::textTertiary);
        column->addWidget(icon, 0, Qt::AlignHCenter);
        auto *title = new QLabel(tr("No images"), m_empty);
        title->setObjectName(u"noImagesText"_s);
        title->setAlignment(Qt::AlignCenter);
        AppTheme::followText(title, 16, &ThemeColors::textPrimary, 600);
        column->addWidget(title);
        auto *hint = new QLabel(tr("Drag and drop or click to add"), m_empty);
        hint->setAlignment(Qt::AlignCenter);
        AppTheme::followText(hint, 13, &ThemeColors::textSecondary);
        column->addWidget(hint);
        column->addSpacing(8);
        m_emptyAdd = new QPushButton(tr("Add Images"), m_empty);
        m_emptyAdd->setObjectName(u"emptyAddImages"_s);
        m_emptyAdd->setCursor(Qt::PointingHandCursor);
        m_emptyAdd->setAutoDefault(true);
        // The lambda captures the button itself, because m_emptyAdd is cleared or replaced by the
        // next rebuildBody().
        AppTheme::follow(m_emptyAdd, [button = m_emptyAdd] {
            button->setIcon(
                materialIcon(icons::addPhotoAlternate, AppTheme::current().colors().onPrimary, 20));
        });
        connect(m_emptyAdd, &QPushButton::clicked, this, &GallerySection::pickImages);
        column->addWidget(m_emptyAdd, 0, Qt::AlignHCenter);
        column->addStretch(1);
        m_pages->addWidget(m_empty);
        m_pages->addWidget(m_grid);
        m_dropLayer = new DropLayer(m_body);
        // The wide grid reports by itself that its end is near. In the compact form the screen
        // scrolls, and columnScrolled() does this work.
        connect(m_grid, &PictureGrid::nearEnd, this, &GallerySection::loadMore);
    } else {
        m_grid->setGeometryRules(AlbumsSession::galleryCrossAxisCount(m_state.windowWidth), 8, 0);
        // Null marks the compact form for render() and isEmptyStateShown(): the grid stays in
        // place even when the album is empty.
        m_pages = nullptr;
        auto *column = new QVBoxLayout(m_body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        column->addWidget(m_grid);
        m_moreSpinner = new ProgressRing(24, m_body);
        m_moreSpinner->setObjectName(u"albumMoreSpinner"_s);
        m_moreSpinner->hide();
        column->addWidget(m_moreSpinner, 0, Qt::AlignHCenter);
        m_dropLayer = new DropLayer(m_body);
    }
    // Connected here and not in the constructor, since each rebuild creates a new grid.
    connect(m_grid, &PictureGrid::cellActivated, this, &GallerySection::activateCell);
    connect(m_grid, &PictureGrid::menuRequested, this, &GallerySection::showCellMenu);
    connect(m_grid, &PictureGrid::deleteRequested, this, [this](int row) {
        // As the menu's "Delete".
        const PictureGridModel *model = m_grid->gridModel();
        // The request names a grid row, which may be the "Add Images" or the load tile; those have
        // no picture to delete.
        if (model->kindAt(row) != PictureGridModel::Kind::Picture)
            return;
        const QString name = model->pictures().at(model->pictureAt(row)).name;
        startDetached(showDeleteDialog(name, m_albums.selectedAlbum()), u"delete picture"_s);
    });
    m_card->setContent(m_body);
}

// Brings the tabs, buttons, grid and card into line with m_state and the session. It can run at
// any time after rebuildBody(), and running it twice with nothing changed gives the same view.
void GallerySection::render()
{
    rebuildTabs();
    const bool wide = m_state.form == Form::Wide;
    const bool playing = isPlayingSelected();
    SectionCard::setHeaderGlyph(m_play, playing ? icons::stop : icons::playArrow);
    m_play->setAccessibleName(playing ? tr("Stop") : tr("Play"));
    // The compact card's buttons have no tooltips.
    m_play->setToolTip(wide ? (playing ? tr("Stop") : tr("Play")) : QString());
    m_create->setToolTip(wide ? tr("Create Album") : QString());
    m_refresh->setToolTip(wide ? shortcuts::tip(tr("Refresh"), shortcuts::refresh()) : QString());
    m_play->setEnabled(m_state.wifiConnected);
    m_create->setEnabled(m_state.wifiConnected);
    m_refresh->setEnabled(m_state.wifiConnected);

    QList<PictureGridModel::Picture> pictures;
    pictures.reserve(m_albums.albumImages().size());
    for (const AlbumPicture &image : m_albums.albumImages())
        pictures.append(
            {image.name(), m_albums.pictureUrl(m_albums.selectedAlbum(), image.name())});
    // The flag for further pictures is passed on in the wide form alone; the compact form gets
    // false even when more pages exist and loads them by scrolling.
    m_grid->gridModel()->setPictures(pictures, wide && m_albums.hasMoreImages());
    // Set again here because a new window width arrives without a rebuild. The spacing numbers
    // must agree with those in rebuildBody().
    m_grid->setGeometryRules(AlbumsSession::galleryCrossAxisCount(m_state.windowWidth),
                             wide ? 16 : 8, wide ? 32 : 0);
    m_grid->setAccessibleName(tr("Pictures of %1").arg(m_albums.selectedAlbum()));
    if (m_moreSpinner)
        m_moreSpinner->setVisible(m_albums.isLoadingMore());

    // The order decides what wins: a lost connection hides a running load, and a running load
    // hides the old content. With WiFi off and a load still running, the card speaks of WiFi.
    if (!m_state.wifiConnected) {
        m_card->showOffWifi();
    } else if (m_albums.isLoadingImages()) {
        m_card->showLoading();
    } else {
        // The page is chosen only once loading is over, so an album still being read is not taken
        // for an empty one.
        if (m_pages)
            m_pages->setCurrentWidget(pictures.isEmpty() ? m_empty
                                                         : static_cast<QWidget *>(m_grid));
        m_card->showContent();
    }
}

// Hands the tab bar its names, but only when something it shows has changed. While the frame is
// off WiFi or the album list loads, the list of names is empty.
void GallerySection::rebuildTabs()
{
    QStringList names;
    if (m_state.wifiConnected && !m_state.isLoadingAlbums) {
        for (const Album &album : m_albums.albums()) {
            if (!album.name().isEmpty()) // nothing to show for it, and nothing to select by
                names.append(album.name());
        }
    }
    // The key is the names, then the selected album, then the form. Albums "default" and "Trip"
    // with "Trip" selected in the wide form give "default", "Trip", "Trip", "0". A further page of
    // pictures leaves the key as it was, so the tabs are not set again. The copy is needed because
    // << would add to names itself.
    const QStringList key = QStringList(names)
                            << m_albums.selectedAlbum() << QString::number(int(m_state.form));
    if (key == m_tabKey)
        return;
    m_tabKey = key;
    m_tabs->setAlbums(names, m_albums.selectedAlbum());
}

void GallerySection::columnScrolled(int position, int maximum)
{
    if (m_state.form == Form::Compact && AlbumsSession::isNearEnd(position, maximum))
        loadMore();
}

// Intents --------------------------------------------------------------------------------------

void GallerySection::selectAlbum(const QString &name)
{
    // The tab is not marked here; the tabs follow in rebuildTabs() once the session reports its
    // new selection.
    startDetached(m_albums.loadAlbumImages(name), u"album pictures"_s);
}

void GallerySection::refresh()
{
    startDetached(m_albums.loadAlbums(), u"load albums"_s);
}

void GallerySection::loadMore()
{
    // Reached from the wide grid's nearEnd, from the load tile and from columnScrolled().
    startDetached(m_albums.loadMoreAlbumImages(), u"more pictures"_s);
}

void GallerySection::activateCell(int row)
{
    // Rows count the grid's cells, tiles for actions included, while the viewer wants an index
    // among the pictures; pictureAt() converts one to the other.
    const PictureGridModel *model = m_grid->gridModel();
    switch (model->kindAt(row)) {
    case PictureGridModel::Kind::AddImages:
        // In both layouts: a tile that says "Add Images" adds pictures (the narrow layout once
        // opened "Create Album" from it, which no one reading the tile would expect).
        pickImages();
        break;
    case PictureGridModel::Kind::LoadMore:
        loadMore();
        break;
    case PictureGridModel::Kind::Picture:
        // A picture that failed to load offers a retry; the viewer could show nothing.
        if (!m_grid->retryIfFailed(row))
            showImageViewer(model->pictureAt(row));
        break;
    }
}

void GallerySection::showCellMenu(int row, QPoint globalPos)
{
    // Pictures have a menu, in both layouts.
    if (m_grid->gridModel()->kindAt(row) != PictureGridModel::Kind::Picture)
        return;
    const QString name =
        m_grid->gridModel()->pictures().at(m_grid->gridModel()->pictureAt(row)).name;
    // The name and the album are copied while the menu opens. If another album is selected or the
    // listing is reloaded before the choice, the action still applies to the picture that was
    // clicked.
    const QString album = m_albums.selectedAlbum();
    const ThemeColors &c = AppTheme::current().colors();
    auto *menu = new QMenu(this);
    menu->setObjectName(u"pictureMenu"_s);
    // popup() returns at once, so the menu lives on the heap and deletes itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *play = menu->addAction(materialIcon(icons::playArrow, c.textPrimary, 20), tr("Play"));
    play->setObjectName(u"pictureMenuPlay"_s);
    QAction *remove = menu->addAction(materialIcon(icons::deleteIcon, c.danger, 20), tr("Delete"));
    remove->setObjectName(u"pictureMenuDelete"_s);
    menu->setStyleSheet(u"QMenu::item:last { color: %1; }"_s.arg(c.danger.name()));
    // A guarded pointer, since playImage() must be able to tell whether the widget its messages
    // belong to still exists.
    const QPointer<QWidget> screen(this);
    connect(play, &QAction::triggered, this, [this, name, album, screen] {
        startDetached(playImage(name, album, screen), u"play picture"_s);
    });
    connect(remove, &QAction::triggered, this, [this, name, album] {
        // Opened once the menu has closed.
        QTimer::singleShot(0, this, [this, name, album] {
            startDetached(showDeleteDialog(name, album), u"delete picture"_s);
        });
    });
    menu->popup(globalPos);
    // With an entry already active, the keyboard can trigger it at once or move on from it.
    menu->setActiveAction(play);
}

void GallerySection::showAlbumContextMenu(const QString &name, QPoint globalPos)
{
    if (name == AlbumsSession::defaultAlbum())
        return;
    const ThemeColors &c = AppTheme::current().colors();
    auto *menu = new QMenu(this);
    menu->setObjectName(u"albumMenu"_s);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setStyleSheet(u"QMenu::item { color: %1; }"_s.arg(c.danger.name()));
    QAction *remove = menu->addAction(materialIcon(icons::deleteIcon, c.danger, 20), tr("Delete"));
    remove->setObjectName(u"albumMenuDelete"_s);
    connect(remove, &QAction::triggered, this, [this, name] {
        QTimer::singleShot(0, this, [this, name] {
            startDetached(showDeleteAlbumDialog(name), u"delete album"_s);
        });
    });
    menu->popup(globalPos);
    menu->setActiveAction(remove);
}

void GallerySection::playOrStop()
{
    if (!m_state.wifiConnected)
        return;
    // The same test chooses the button's glyph in render(), so a click does what the button shows.
    if (isPlayingSelected())
        startDetached(stopGalleryPlay(), u"stop slideshow"_s);
    else
        startDetached(showGalleryPlayDialog(m_albums.selectedAlbum()), u"play album"_s);
}

// Adding pictures ------------------------------------------------------------------------------

void GallerySection::pickImages()
{
    if (m_isUploading)
        return;
    auto *files =
        new QFileDialog(this, QString(), QString(), tr("Images (*.jpg *.jpeg *.png *.gif *.webp)"));
    files->setObjectName(u"albumImagesFileDialog"_s);
    files->setAttribute(Qt::WA_DeleteOnClose);
    files->setFileMode(QFileDialog::ExistingFiles);
    files->setAcceptMode(QFileDialog::AcceptOpen);
    connect(files, &QFileDialog::filesSelected, this, [this](const QStringList &chosen) {
        if (chosen.isEmpty())
            return;
        // A notice does not stop the upload: the files that capPicked() kept go on after the
        // message.
        const AlbumsSession::Picked picked = AlbumsSession::capPicked(chosen);
        if (!picked.notice.isEmpty())
            m_context.messageBar.showMessage(picked.notice, MessageBar::Tone::Orange);
        startDetached(uploadImages(picked.files), u"upload pictures"_s);
    });
    // open() does not wait. The choice arrives through filesSelected, which is not sent when the
    // dialog is cancelled.
    files->open();
}

QCoro::Task<> GallerySection::uploadImages(QStringList files)
{
    // Tested here as well as in pickImages(), because takeFiles() comes in directly and another
    // upload may have begun while the file dialog was open. The list is taken by value, as a
    // reference might not outlive the first wait.
    if (m_isUploading || files.isEmpty())
        co_return;
    QPointer<GallerySection> self(this);
    // Set before the wait, so that a second request made while the upload dialog is open is turned
    // away.
    m_isUploading = true;
    m_lastUploadFiles = files;
    const QString album = m_albums.selectedAlbum();
    PendingPictures *pending = &m_context.pendingPictures; // lives as long as the application
    // The callback holds its own copy of the files, made before the list is moved into the dialog
    // call, and no pointer to the section, so it still works if the section is gone.
    std::function<void()> uploaded = [pending, files] {
        // Pictures that waited for a frame (handed over from outside) stop waiting once sent.
        // (The album is read again as the frame takes them.)
        pending->remove(files);
    };
    co_await showImageUploadDialog(m_context, this, album, std::move(files), std::move(uploaded));
    if (!self)
        co_return;
    m_isUploading = false;
    // The selection is read afresh, as it may have changed since the upload began; the album on
    // show is the one reloaded. This happens whether or not pictures were sent.
    startDetached(m_albums.loadAlbumImages(m_albums.selectedAlbum()), u"album pictures"_s);
}

// The layer is a child of the body and in no layout, so it takes the body's rectangle each time
// and is raised above the pages.
void GallerySection::setDragging(bool dragging)
{
    m_isDragging = dragging;
    if (m_dropLayer) {
        m_dropLayer->setGeometry(m_body->rect());
        m_dropLayer->setVisible(dragging);
        m_dropLayer->raise();
    }
}

void GallerySection::dragEnterEvent(QDragEnterEvent *event)
{
    // Both layouts take dropped pictures.
    if (!event->mimeData()->hasUrls()) {
        // Ignoring the enter event turns the whole drag away. Of an accepted drag only the
        // presence of URLs is known; whether they are local pictures is settled at the drop.
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    setDragging(true);
}

void GallerySection::dragMoveEvent(QDragMoveEvent *event)
{
    // No test is needed: Qt sends moves to a widget that accepted the enter event.
    event->acceptProposedAction();
}

void GallerySection::dragLeaveEvent(QDragLeaveEvent *event)
{
    QWidget::dragLeaveEvent(event);
    setDragging(false);
}

void GallerySection::dropEvent(QDropEvent *event)
{
    // A drop is not followed by a leave event, so the layer has to be hidden here too.
    setDragging(false);
    event->acceptProposedAction();
    takeFiles(localFiles(event->mimeData()));
}

// Refused files do not hold up the others: of three files with one refused, the message names that
// one and two go to the upload dialog.
void GallerySection::takeFiles(const QStringList &files)
{
    const picture_intake::Intake intake =
        picture_intake::sortFiles(files, picture_intake::Check::Name);
    if (!intake.refused.isEmpty())
        m_context.messageBar.showMessage(picture_intake::refusalText(intake.refused),
                                         MessageBar::Tone::Red);
    if (!intake.pictures.isEmpty())
        startDetached(uploadImages(intake.pictures), u"upload pictures"_s);
}

void GallerySection::pastePictures()
{
    if (!m_state.wifiConnected)
        return;
    const picture_intake::Intake intake =
        picture_intake::fromMimeData(QGuiApplication::clipboard()->mimeData());
    // An error ends the paste before the lists are looked at. Next, the "no picture" message needs
    // both lists empty: a clipboard holding only refused files goes on, so that they are named.
    if (!intake.error.isEmpty()) {
        m_context.messageBar.showMessage(intake.error, MessageBar::Tone::Red);
        return;
    }
    if (intake.pictures.isEmpty() && intake.refused.isEmpty()) {
        m_context.messageBar.showMessage(tr("The clipboard holds no picture"),
                                         MessageBar::Tone::Red);
        return;
    }
    // Both lists are joined and sorted again in takeFiles(), which gives a paste the same refusal
    // message as a drop. Two pictures and one refused file go in as three files.
    takeFiles(intake.pictures + intake.refused);
}

void GallerySection::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A hidden layer is skipped, since setDragging() sizes it before it shows.
    if (m_dropLayer && m_dropLayer->isVisible())
        m_dropLayer->setGeometry(m_body->rect());
}

// Album and picture actions --------------------------------------------------------------------

QCoro::Task<> GallerySection::showCreateAlbumDialog()
{
    QPointer<GallerySection> self(this);
    AlbumsSession *albums = &m_albums;
    auto *dialog = new CreateAlbumDialog(this, CreateAlbumDialog::Wording::Album);
    const std::optional<QString> name = co_await dialog->ask();
    // No value means "Cancel". The section is checked as well, because it may have been destroyed
    // while the dialog was open, and feedback() needs it.
    if (!name || !self)
        co_return;
    const QString created = tr("\"%1\" created").arg(*name);
    OperationFeedback shown = feedback();
    shown.onSuccess(created).failureTone(MessageBar::Tone::Red);
    co_await runOperation(albums->createAlbum(*name), std::move(shown));
}

QCoro::Task<> GallerySection::showGalleryPlayDialog(QString album)
{
    // The album comes in by value, so the slideshow started is that of the album the dialog named,
    // even if another tab is selected meanwhile.
    QPointer<GallerySection> self(this);
    AlbumsSession *albums = &m_albums;
    auto *dialog = new PlayAlbumDialog(this, album);
    const std::optional<int> duration = co_await dialog->choose();
    // This tests whether a duration was chosen, not its value: a chosen 0 would still go on.
    if (!duration || !self)
        co_return;
    OperationFeedback shown = feedback();
    shown.onSuccess(tr("Slideshow started")).failureTone(MessageBar::Tone::Orange);
    co_await runOperation(albums->playAlbum(album, *duration), std::move(shown));
}

QCoro::Task<> GallerySection::stopGalleryPlay()
{
    // There is no dialog to wait for, so the members are used at once and no guard is needed. The
    // failure tone stays at the default of OperationFeedback.
    OperationFeedback shown = feedback();
    shown.onSuccess(tr("Slideshow stopped"));
    co_await runOperation(m_albums.stopGalleryPlay(), std::move(shown));
}

QCoro::Task<> GallerySection::showDeleteAlbumDialog(QString name)
{
    QPointer<GallerySection> self(this);
    AlbumsSession *albums = &m_albums;
    auto *dialog = new DeleteConfirmDialog(this, tr("Delete Album"),
                                           tr("Delete \"%1\" and all images?").arg(name));
    // Nothing is sent to the frame before this answer, and the name deleted is the one the
    // question showed.
    const bool confirmed = co_await dialog->confirm();
    if (!confirmed || !self)
        co_return;
    const QString deleted = tr("\"%1\" deleted").arg(name);
    OperationFeedback shown = feedback();
    shown.onSuccess(deleted).failureTone(MessageBar::Tone::Red);
    co_await runOperation(albums->deleteAlbum(name), std::move(shown));
}

QCoro::Task<> GallerySection::playImage(QString name, QString album, QPointer<QWidget> screen)
{
    // The screen is the section for the grid's menu and the viewer for its Play button. If it has
    // gone, the picture is not played.
    if (!screen)
        co_return;
    OperationFeedback shown = feedback(screen);
    shown.onSuccess(tr("Playing image")).failureTone(MessageBar::Tone::Orange);
    co_await runOperation(m_albums.playImage(name, album), std::move(shown));
}

// Shared by the grid's delete request and the picture menu. The album is a parameter, not read
// after the question, so a change of tab meanwhile cannot send the deletion to another album.
QCoro::Task<> GallerySection::showDeleteDialog(QString name, QString album)
{
    QPointer<GallerySection> self(this);
    AlbumsSession *albums = &m_albums;
    auto *dialog =
        new DeleteConfirmDialog(this, tr("Delete Image"), tr("Delete \"%1\"?").arg(name));
    const bool confirmed = co_await dialog->confirm();
    if (!confirmed || !self)
        co_return;
    const QString deleted = tr("\"%1\" deleted").arg(name);
    OperationFeedback shown = feedback();
    shown.onSuccess(deleted).failureTone(MessageBar::Tone::Red);
    co_await runOperation(albums->deleteImage(name, album), std::move(shown));
}

void GallerySection::showImageViewer(int index)
{
    const QList<PictureGridModel::Picture> &pictures = m_grid->gridModel()->pictures();
    // With three pictures the indexes 0 to 2 pass; anything else opens nothing.
    if (index < 0 || index >= pictures.size())
        return;
    // A copy, because render() replaces the model's pictures while the viewer may still be open,
    // and the handlers below need the name.
    const PictureGridModel::Picture picture = pictures.at(index);
    const QString album = m_albums.selectedAlbum();
    const bool wide = m_state.form == Form::Wide;
    if (!wide) {
        // The compact tile finds its picture by name among the album's loaded pictures.
        const QList<AlbumPicture> &images = m_albums.albumImages();
        const bool found = std::any_of(images.cbegin(), images.cend(), [&](const AlbumPicture &i) {
            return i.name() == picture.name;
        });
        if (!found)
            return;
    }
    // The viewer offers Play and Delete in both layouts.
    auto *viewer =
        new ImageViewerDialog(this, m_context.thumbnails, picture.url, picture.name, true);
    // Remembers the viewer opened last; the section does not wait for it, as show() returns at
    // once.
    m_viewer = viewer;
    {
        // The handlers hand on a guarded pointer, so the coroutines they start can notice that the
        // viewer has closed.
        const QPointer<ImageViewerDialog> guarded(viewer);
        connect(viewer, &ImageViewerDialog::playRequested, this, [this, picture, album, guarded] {
            startDetached(playImage(picture.name, album, guarded.data()), u"play picture"_s);
        });
        connect(viewer, &ImageViewerDialog::deleteRequested, this, [this, picture, album, guarded] {
            startDetached(deleteFromViewer(guarded, picture.name, album), u"delete picture"_s);
        });
    }
    viewer->show();
}

// Asks over the viewer, deletes, and closes the viewer only after a success. A cancelled question
// or a failed deletion leaves it open on the picture.
QCoro::Task<> GallerySection::deleteFromViewer(QPointer<ImageViewerDialog> viewer, QString name,
                                               QString album)
{
    if (!viewer)
        co_return;
    QPointer<GallerySection> self(this);
    AlbumsSession *albums = &m_albums;
    // After the deletion only the viewer is checked, so the last message goes through this local
    // and not through a member of the section.
    MessageBar *bar = &m_context.messageBar;
    auto *dialog =
        new DeleteConfirmDialog(viewer, tr("Delete Image"), tr("Delete \"%1\"?").arg(name));
    const bool confirmed = co_await dialog->confirm();
    if (!confirmed || !self || !viewer)
        co_return;
    // The album's reload starts with the deletion's success; then the viewer closes.
    OperationFeedback shown(viewer, *bar);
    // No success text is set here, unlike in showDeleteDialog(): these messages belong to the
    // viewer, which is about to close, so the success is announced on the bar afterwards.
    shown.failureTone(MessageBar::Tone::Red);
    // The result matters here, because it decides whether the viewer may close. The viewer is
    // tested again, since it can be closed by hand during this second wait.
    const bool deleted = co_await runOperation(albums->deleteImage(name, album), std::move(shown));
    if (!deleted || !viewer)
        co_return;
    viewer->closeWith(std::nullopt);
    bar->showMessage(tr("\"%1\" deleted").arg(name));
}

} // namespace quillora
