#pragma once

#include "app/app_context.h"
#include "kit/busy_button.h"
#include "kit/overlay_dialog.h"
#include "screens/upload/upload_batch_grid.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>

class QAbstractButton;
class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace quillora {

class ImageUploadSession;
class TransferProgress;

/// Opens the dialog that uploads a batch of pictures into `galleryName` of the connected frame,
/// starting with `initialFiles`, over the window of `owner` (it closes with its owner). Waits
/// until it is closed: true when an upload succeeded (`onUploaded` has then run), false when
/// the user closed it.
QCoro::Task<bool> showImageUploadDialog(AppContext &context, QWidget *owner, QString galleryName,
                                        QStringList initialFiles,
                                        std::function<void()> onUploaded = {});

/// The batch upload dialog: a header ("Upload to {album}", "Clear", close), the grid of
/// pictures (an item view; each card edits, resets or removes its picture, with the mouse, with
/// its buttons reached by Tab, or with Enter, R and Delete), or the box that asks for pictures
/// while the batch is empty, and a side panel with the batch's orientation, fit mode and fill
/// colour, "Add More Images" and the upload button. Files dropped anywhere on the window are
/// added. The batch and its operations live in an ImageUploadSession; pictures are read,
/// drawn and sent off the window's thread, and the dialog stays usable while they are: closing
/// it during an upload lets the upload end quietly.
class ImageUploadDialog final : public OverlayDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ImageUploadDialog)

public:
    enum class Outcome { Close, Uploaded };
    Q_ENUM(Outcome)

    ImageUploadDialog(AppContext &context, QWidget *owner, QString galleryName,
                      std::function<void()> onUploaded = {});
    ~ImageUploadDialog() override;

    ImageUploadSession &session() const { return *m_session; }
    /// Reads the pictures the dialog opens with (off the window's thread).
    void loadInitialFiles(const QStringList &paths);

    // The user's operations, as the controls run them.
    void selectMultipleImages();
    void handleDroppedFiles(const QStringList &paths);
    QCoro::Task<> showEditDialog(quint64 id);
    void resetImage(quint64 id);
    void removeImage(quint64 id);
    QCoro::Task<> uploadImages();
    /// The close button, Escape and the back action: with pictures in the batch (and no upload
    /// running) "Discard changes?" is asked first.
    QCoro::Task<> closeAsked();

    /// Width over height of a grid cell.
    double deviceAspectRatio() const;
    /// The widest a grid cell may be: 200 for landscape cells, 150 otherwise.
    int maxCellWidth() const;
    bool isDragging() const { return m_dragging; }

    QLabel *titleLabel() const { return m_title; }
    QPushButton *clearButton() const { return m_clear; }
    QPushButton *closeButton() const { return m_close; }
    UploadBatchGrid *grid() const { return m_grid; }
    QAbstractButton *emptyBox() const { return m_emptyBox; }
    QWidget *dragOverlay() const { return m_dragOverlay; }
    QLabel *summaryLabel() const { return m_summary; }
    /// "portrait", "landscape", "cover", "contain", "#FFFFFF" or "#000000".
    QAbstractButton *settingButton(const QString &value) const;
    QWidget *fillColorSection() const { return m_fillColors; }
    QPushButton *addMoreButton() const { return m_addMore; }
    BusyButton *uploadButton() const { return m_upload; }
    /// Shown while an upload runs: "Picture i of n", the share the frame has taken, Cancel.
    TransferProgress *uploadProgress() const { return m_progress; }
    /// The buttons of the current card (they follow the current picture).
    QToolButton *cardEditButton() const;
    QToolButton *cardResetButton() const;
    QToolButton *cardRemoveButton() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void done(int code) override;

private:
    QWidget *buildHeader();
    QWidget *buildGridArea();
    QWidget *buildSettingsPanel();
    QCoro::Task<> addFiles(QStringList paths);
    void setDragging(bool dragging);
    void fitPanel();
    void render();

    AppContext &m_context;
    ImageUploadSession *m_session;
    std::function<void()> m_onUploaded;
    bool m_open = true;
    bool m_dragging = false;
    bool m_editorOpen = false;
    bool m_askingToDiscard = false;

    QWidget *m_root = nullptr;
    QLabel *m_title = nullptr;
    QPushButton *m_clear = nullptr;
    QPushButton *m_close = nullptr;
    QStackedWidget *m_gridStack = nullptr;
    UploadBatchGrid *m_grid = nullptr;
    QAbstractButton *m_emptyBox = nullptr;
    QWidget *m_dragOverlay = nullptr;
    QLabel *m_summary = nullptr;
    QList<QAbstractButton *> m_settingButtons;
    QWidget *m_fillColors = nullptr;
    QPushButton *m_addMore = nullptr;
    BusyButton *m_upload = nullptr;
    TransferProgress *m_progress = nullptr;
};

} // namespace quillora
