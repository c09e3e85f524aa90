#pragma once

#include "app/app_context.h"
#include "app/screen_operation.h"
#include "kit/busy_button.h"
#include "kit/transfer_progress.h"
#include "session/send_image_session.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedLayout;

namespace quillora {

class AlbumSelector;
class CommonAppBar;
class DeviceProvider;
class PicturePreview;
class UploadBox;

/// The screen that sends one picture to the connected frame: pick a file (file dialog or drop),
/// shape it in the image editor, choose the album and send. Its state and operations live in a
/// SendImageSession; the screen arranges the device line, the picture area (the upload box or
/// the preview), the album selector and the send button in a wide or a narrow layout, and
/// shows how the operations end.
class SendImagePage final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SendImagePage)

public:
    /// From this width on the screen has a side panel.
    static constexpr int wideLayoutMinWidth = 900;
    /// The side panel of the wide layout.
    static constexpr int sidePanelWidth = 360;

    explicit SendImagePage(AppContext &context, QWidget *parent = nullptr);
    ~SendImagePage() override;

    /// Opens the editor with `file` once the screen shows, as a drop of it would (nothing for
    /// an empty name).
    void startWith(const QString &file) { m_initialFile = file; }
    /// Takes the clipboard's picture (picture data, or a file's address) as a drop would.
    void pastePicture();

    SendImageSession &session() const { return *m_session; }
    bool isWideLayout() const { return m_wide; }

    CommonAppBar *appBar() const { return m_appBar; }
    UploadBox *uploadBox() const { return m_uploadBox; }
    PicturePreview *preview() const { return m_preview; }
    AlbumSelector *albumSelector() const { return m_albums; }
    BusyButton *sendButton() const { return m_sendButton; }
    /// Shown while a send runs: how much of the picture the frame has taken, and Cancel.
    TransferProgress *sendProgress() const { return m_sendProgress; }
    /// The step of a running send ("Optimizing...", "Uploading..."), empty otherwise.
    QString sendStepText() const;
    /// Width over height of the picture box: the panel's proportions as the frame hangs.
    double deviceAspectRatio() const { return m_session->deviceAspectRatio(); }

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    QCoro::Task<> loadAlbums();
    void selectImage();
    void handleDrop(const QStringList &paths);
    QCoro::Task<> showEditPage(SendImageSession::Source source);
    QCoro::Task<> showCreateGalleryDialog();
    QCoro::Task<> sendSingleImage();
    void clearImage();
    OperationFeedback feedback();
    void render();
    void arrange(bool wide);
    void sizePictureArea();

    AppContext &m_context;
    DeviceProvider &m_devices;
    SendImageSession *m_session;
    bool m_opened = false;
    QString m_initialFile;
    bool m_arranged = false;
    bool m_wide = false;
    bool m_editorOpen = false;

    CommonAppBar *m_appBar;
    QStackedLayout *m_stack;
    QWidget *m_noDevice;
    QWidget *m_content;
    QWidget *m_info;
    QLabel *m_infoName;
    QLabel *m_infoLine;
    QWidget *m_pictureArea;
    UploadBox *m_uploadBox;
    PicturePreview *m_preview;
    AlbumSelector *m_albums;
    QWidget *m_sendSection;
    BusyButton *m_sendButton;
    QLabel *m_sendStep;
    TransferProgress *m_sendProgress;
    QWidget *m_view = nullptr;
    QScrollArea *m_pictureScroll = nullptr;
};

} // namespace quillora
