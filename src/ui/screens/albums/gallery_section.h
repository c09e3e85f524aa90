#pragma once

#include "app/app_context.h"
#include "app/screen_operation.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QHBoxLayout;
class QLabel;
class QStackedLayout;
class QToolButton;
class QPushButton;

namespace quillora {

class AlbumTabBar;
class AlbumsSession;
class ImageViewerDialog;
class PictureGrid;
class ProgressRing;
class SectionCard;
class ThumbnailService;

/// The device screen's album section: the frame's albums as tabs, the selected album's pictures
/// as a grid of thumbnails loaded page by page, and the actions on albums and pictures (create,
/// play, stop, delete, the full-size viewer, adding pictures by file dialog or drop). It shows
/// and changes the screen's AlbumsSession; the screen tells it its layout and the frame's state.
class GallerySection final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GallerySection)

public:
    /// The section of the wide layout's right-hand column, or the compact card of the narrow
    /// layout's single column (no empty state, no "Load More", no file dialog or drop; it grows
    /// with its rows inside the screen's scrolling column).
    enum class Form { Wide, Compact };

    struct State
    {
        Form form = Form::Wide;
        /// The frame is reachable over WiFi; without it the section only says so.
        bool wifiConnected = false;
        /// The tab row stays empty while the album list loads (or is not asked for yet).
        bool isLoadingAlbums = false;
        /// The window's width: it sets the grid's columns.
        int windowWidth = 1000;
        /// The frame's play state, as its record holds it.
        qint64 playType = 0;
        QString gallery{};

        friend bool operator==(const State &, const State &) = default;
    };

    GallerySection(AppContext &context, AlbumsSession &albums, QWidget *parent = nullptr);
    ~GallerySection() override;

    void setState(const State &state);
    const State &state() const { return m_state; }

    /// The body's text on show, or "" while it shows its content or the spinner.
    QString message() const;
    bool isLoadingShown() const;
    /// The empty album's "No images" with its "Add Images" button is on show (wide form).
    bool isEmptyStateShown() const;
    /// A spinner below the compact grid while a further page loads.
    bool isLoadingMoreShown() const;
    bool isDragging() const { return m_isDragging; }
    bool isUploading() const { return m_isUploading; }
    /// The files last handed to the upload dialog.
    const QStringList &lastUploadFiles() const { return m_lastUploadFiles; }
    /// The frame plays the selected album.
    bool isPlayingSelected() const;

    /// The album tabs on show, left to right.
    QList<QLabel *> tabs() const;
    PictureGrid *grid() const { return m_grid; }
    ThumbnailService &thumbnails() const { return m_context.thumbnails; }
    QToolButton *playButton() const { return m_play; }
    QToolButton *createButton() const { return m_create; }
    QToolButton *refreshButton() const { return m_refresh; }
    QPushButton *emptyAddButton() const { return m_emptyAdd; }
    /// The viewer opened from this section, while it is open.
    ImageViewerDialog *viewer() const;

    /// The screen's column scrolled (narrow layout): near its end the next page loads.
    void columnScrolled(int position, int maximum);
    /// Files for the selected album, as a drop of them would take them: the pictures among them
    /// open the upload dialog, the others are refused by name.
    void takeFiles(const QStringList &files);
    /// Ctrl+V: the clipboard's picture, or its files, as a drop.
    void pastePictures();

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void render();
    void rebuildBody();
    void rebuildTabs();
    void setDragging(bool dragging);
    OperationFeedback feedback(QWidget *screen = nullptr);

    void selectAlbum(const QString &name);
    void refresh();
    void loadMore();
    void activateCell(int row);
    void showCellMenu(int row, QPoint globalPos);
    void showAlbumContextMenu(const QString &name, QPoint globalPos);
    void playOrStop();
    void pickImages();
    QCoro::Task<> uploadImages(QStringList files);
    QCoro::Task<> showCreateAlbumDialog();
    QCoro::Task<> showGalleryPlayDialog(QString album);
    QCoro::Task<> stopGalleryPlay();
    QCoro::Task<> showDeleteAlbumDialog(QString name);
    QCoro::Task<> playImage(QString name, QString album, QPointer<QWidget> screen);
    QCoro::Task<> showDeleteDialog(QString name, QString album);
    void showImageViewer(int index);
    QCoro::Task<> deleteFromViewer(QPointer<ImageViewerDialog> viewer, QString name, QString album);

    AppContext &m_context;
    AlbumsSession &m_albums;
    State m_state;
    bool m_built = false;
    bool m_isDragging = false;
    bool m_isUploading = false;
    QStringList m_tabKey;
    QStringList m_lastUploadFiles;

    SectionCard *m_card;
    AlbumTabBar *m_tabs;
    QToolButton *m_play;
    QToolButton *m_create;
    QToolButton *m_refresh;
    QWidget *m_body = nullptr;
    QStackedLayout *m_pages = nullptr;
    QWidget *m_empty = nullptr;
    QPushButton *m_emptyAdd = nullptr;
    PictureGrid *m_grid = nullptr;
    ProgressRing *m_moreSpinner = nullptr;
    QWidget *m_dropLayer = nullptr;
    QPointer<ImageViewerDialog> m_viewer;
};

} // namespace quillora
