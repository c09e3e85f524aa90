#pragma once

#include "kit/overlay_dialog.h"
#include "models/device_model.h"
#include "models/update_info.h"

#include <QUrl>

#include <functional>
#include <optional>

class QLabel;
class QProgressBar;

namespace quillora {

/// The firmware update dialog: what is published (when newer than the frame's firmware), the
/// file to send, the way to the download page, and the upload's progress. "Start Update" is a
/// submission: the device screen runs the upload while the dialog stays open and busy. A tap
/// outside never closes it; Escape and the back action are "Cancel", refused while updating.
class FirmwareUpdateDialog final : public OverlayDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FirmwareUpdateDialog)

public:
    enum class Outcome { Cancel, SelectFile, Start, Updated };
    Q_ENUM(Outcome)

    /// `published` is shown only when `hasUpdate`; links in its notes go to `openLink`.
    FirmwareUpdateDialog(QWidget *anchor, const DeviceModel &record,
                         const std::optional<UpdateInfo> &published, bool hasUpdate,
                         std::function<void(const QUrl &)> openLink);

    const QString &selectedFile() const { return m_selectedFile; }
    void setSelectedFile(const QString &path);
    /// While updating the progress shows and the dialog is busy.
    bool isUpdating() const { return isBusy(); }
    void setUpdating(bool updating);

    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *selectFileButton() const { return m_selectFile; }
    QPushButton *startButton() const { return m_start; }
    QPushButton *downloadLink() const { return m_downloadLink; }
    /// The version box, or null when no newer firmware is known.
    QWidget *versionBox() const { return m_versionBox; }

Q_SIGNALS:
    void downloadPageRequested();

private:
    void selectFile();
    void refresh();

    QString m_selectedFile;
    QWidget *m_versionBox = nullptr;
    QPushButton *m_downloadLink;
    QLabel *m_selectedLabel;
    QWidget *m_progress;
    QPushButton *m_cancel;
    QPushButton *m_selectFile;
    QPushButton *m_start;
};

} // namespace quillora
