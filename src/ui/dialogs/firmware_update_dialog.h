#pragma once

#include "dialogs/overlay_dialog.h"
#include "models/device_model.h"
#include "models/update_info.h"

#include <QUrl>

#include <functional>
#include <optional>

class QLabel;
class QProgressBar;

namespace quillora {

/// The firmware update dialog: what is published (when newer than the frame's firmware), the
/// file to send, the way to the download page, and the upload's progress. The device screen
/// runs the upload when "Start Update" asks for it. Nothing closes it from outside its buttons.
class FirmwareUpdateDialog final : public OverlayDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FirmwareUpdateDialog)

public:
    /// `published` is shown only when `hasUpdate`; links in its notes go to `openLink`.
    FirmwareUpdateDialog(QWidget *anchor, const DeviceModel &record,
                         const std::optional<UpdateInfo> &published, bool hasUpdate,
                         std::function<void(const QUrl &)> openLink);

    const QString &selectedFile() const { return m_selectedFile; }
    void setSelectedFile(const QString &path);
    bool isUpdating() const { return m_updating; }
    void setUpdating(bool updating);

    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *selectFileButton() const { return m_selectFile; }
    QPushButton *startButton() const { return m_start; }
    QPushButton *downloadLink() const { return m_downloadLink; }
    /// The version box, or null when no newer firmware is known.
    QWidget *versionBox() const { return m_versionBox; }

Q_SIGNALS:
    void startRequested(const QString &path);
    void downloadPageRequested();

private:
    void selectFile();
    void refresh();

    QString m_selectedFile;
    bool m_updating = false;
    QWidget *m_versionBox = nullptr;
    QPushButton *m_downloadLink;
    QLabel *m_selectedLabel;
    QWidget *m_progress;
    QPushButton *m_cancel;
    QPushButton *m_selectFile;
    QPushButton *m_start;
};

} // namespace quillora
