#pragma once

#include "models/device_model.h"
#include "models/display_settings.h"
#include "models/edit_options.h"
#include "services/picture_sender.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

namespace quillora {

class DeviceProvider;

/// The send-image screen without its widgets: the picture the user picked, what the editor made
/// of it, the album it goes into and the frame's albums, and the screen's operations on them
/// (load and create albums, pick or drop a file, prepare the editor, send, clear). Announces
/// every change with changed(); operations that fail throw an error whose message is the text
/// the screen shows.
class SendImageSession final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SendImageSession)

public:
    /// Where the picture to edit came from: each has its own words when the file cannot be read.
    enum class Source { Dialog, Drop, Preview };
    /// What a drop did.
    enum class DropOutcome {
        Nothing,   ///< no file came with it
        Accepted,  ///< the first file is a picture: it is the picked file now
        NotAnImage ///< the first file is not named as a picture
    };

    /// What the editor opens with.
    struct EditInput
    {
        QByteArray fileBytes{};
        DisplaySettings displaySettings{};
        EditOptions options{};
        int deviceWidth = 0;
        int deviceHeight = 0;
    };

    /// The album every frame has, and the one a picture goes into unless the user chooses.
    static QString defaultAlbum() { return QStringLiteral("default"); }
    /// The extensions the screen takes, in the order the file dialog lists them.
    static const QStringList &imageExtensions();
    /// Whether a file name ends in "." and one of the extensions, in any case.
    static bool isImageFileName(const QString &name);
    /// Width over height of the frame's panel as it hangs: 4/3 without a frame; otherwise the
    /// short side over the long one, upside down for landscape (4/3 or 0.75 while the panel
    /// size is unknown).
    static double deviceAspectRatio(const std::optional<DeviceModel> &device,
                                    const DisplaySettings &settings);

    explicit SendImageSession(DeviceProvider &devices, QObject *parent = nullptr);

    const std::optional<QString> &pickedFile() const { return m_pickedFile; }
    /// The picture on show in the preview: set once the editor has returned for the picked file.
    const std::optional<QString> &shownFile() const { return m_shownFile; }
    const std::optional<QByteArray> &fileBytes() const { return m_fileBytes; }
    /// The editor's JPEG: what is sent.
    const std::optional<QByteArray> &editedBytes() const { return m_editedBytes; }
    const DisplaySettings &displaySettings() const { return m_displaySettings; }
    const EditOptions &editOptions() const { return m_editOptions; }
    const QString &selectedAlbum() const { return m_selectedAlbum; }
    /// The albums offered, "default" first when the frame did not list it.
    const QStringList &albums() const { return m_albums; }
    bool isSending() const { return m_sending; }
    bool isLoadingAlbums() const { return m_loadingAlbums; }
    /// The step of the send that runs, none when no send runs.
    std::optional<PictureSender::Step> sendStep() const { return m_sendStep; }
    /// While the picture is on its way: how much of it the frame has taken.
    std::optional<Transfer::Progress> uploadProgress() const;
    /// Stops the send that runs: it ends with "Sending cancelled", its temporary file removed,
    /// and the picture kept for another try.
    void cancelSend();

    /// deviceAspectRatio() of the connected frame with the current display settings.
    double deviceAspectRatio() const;
    /// The connected frame has told its panel size; without it nothing can be edited or sent.
    bool knowsPanelSize() const;
    /// The send button is enabled: there are edited bytes and no send runs.
    bool canSend() const { return m_editedBytes.has_value() && !m_sending; }

    /// Reads the frame's album list (only while it is on WiFi) and offers its names, "default"
    /// first when it is missing. A list that cannot be read keeps the previous one and throws
    /// "Unable to load album list, using default album".
    QCoro::Task<> loadAlbums();
    /// Creates the album on the frame, the name as typed. Throws a Notice when the frame is not
    /// on WiFi (nothing was done), and the frame's failure.
    QCoro::Task<> createAlbum(QString name);
    void selectAlbum(const QString &name);

    /// A file chosen in the file dialog: the upload box shows again until the editor returns.
    void pickFile(const QString &path);
    /// Files dropped on the upload box: only the first counts.
    DropOutcome dropFiles(const QStringList &paths);

    /// Reads the picked file off the window's thread for the editor. None when there is nothing
    /// to edit: no picked file, a frame whose panel size is unknown, or a newer pick meanwhile.
    /// Throws "Device not connected to WiFi", or the source's words when the file cannot be read.
    QCoro::Task<std::optional<EditInput>> prepareEdit(Source source);
    /// What the editor returned for the picked file: it is on show now and is what is sent.
    void applyEdit(QByteArray bytes, EditOptions options, DisplaySettings displaySettings);

    /// Sends the edited picture into the selected album (the optimizer, the upload, the
    /// temporary file removed). Success clears the picture; a failure keeps the picture, the
    /// edits and the album for a retry and throws the failure's message. A panel size outside
    /// 1…16384 is refused before anything is made or sent.
    QCoro::Task<> send();
    /// Forgets the picture and its edits; the album and the album list stay.
    void clearImage();

Q_SIGNALS:
    void changed();

private:
    QPointer<DeviceProvider> m_devices;
    std::optional<QString> m_pickedFile;
    std::optional<QString> m_shownFile;
    std::optional<QByteArray> m_fileBytes;
    std::optional<QByteArray> m_editedBytes;
    DisplaySettings m_displaySettings;
    EditOptions m_editOptions;
    QString m_selectedAlbum = defaultAlbum();
    QStringList m_albums{defaultAlbum()};
    bool m_sending = false;
    bool m_loadingAlbums = false;
    std::optional<PictureSender::Step> m_sendStep;
    QPointer<Transfer> m_transfer;
};

} // namespace quillora
