#pragma once

#include "models/device_model.h"
#include "models/display_settings.h"
#include "models/edit_options.h"
#include "models/image_item.h"
#include "services/transfer.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

namespace quillora {

class DeviceProvider;

/// The batch of the multi-picture upload dialog without its widgets: the pictures in upload
/// order, the one orientation, fit mode and fill colour for all of them, and the dialog's
/// operations (add files within the limit of 99, filter drops, take the editor's result, reset,
/// remove, clear, upload). Every picture carries an id that stays with it while others come and
/// go. Announces every change with changed(); operations that fail throw an error whose message
/// is the text the dialog shows.
class ImageUploadSession final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ImageUploadSession)

public:
    /// The most pictures the file dialog and drops add to a batch.
    static constexpr int maxImages = 99;

    struct Entry
    {
        quint64 id = 0;
        ImageItem item;
        /// Goes up whenever the picture's bytes change, for whoever caches a drawing of them.
        int revision = 0;
        /// Why the picture cannot be sent ("Unable to process this image"), once its file was
        /// found to be no picture; such a picture stays in the batch, flagged, and is left out.
        QString problem{};
        /// The file was looked at (decoded once, off the window's thread).
        bool checked = false;
    };

    /// What an upload came to: the pictures the frame took, of how many in the batch, and
    /// those left out (a file name and the reason).
    struct UploadResult
    {
        struct Skipped
        {
            QString file{};
            QString reason{};
        };
        int sent = 0;
        int total = 0;
        QList<Skipped> skipped{};

        /// "Successfully uploaded 3 images", or, with pictures left out, "Uploaded 6 of 7
        /// pictures; skipped notanimage.jpg: Unable to process this image" (three are named,
        /// then how many more).
        QString text() const;
    };

    /// What the editor opens with for one picture.
    struct EditInput
    {
        QByteArray fileBytes{};
        DisplaySettings displaySettings{};
        EditOptions options{};
        int deviceWidth = 0;
        int deviceHeight = 0;
    };

    /// Width over height of a grid cell: the panel's proportions as it hangs, 0.75 without a
    /// frame or while its panel size is unknown (in both orientations).
    static double deviceAspectRatio(const std::optional<DeviceModel> &device,
                                    const DisplaySettings &settings);
    /// The dropped entries named as pictures (jpg, jpeg, png, gif, webp in any case), in order.
    static QStringList filterImageFiles(const QStringList &paths);

    ImageUploadSession(DeviceProvider &devices, QString galleryName, QObject *parent = nullptr);

    const QString &galleryName() const { return m_galleryName; }
    const QList<Entry> &entries() const { return m_entries; }
    qsizetype count() const { return m_entries.size(); }
    /// The row of the picture with `id`, or -1.
    qsizetype indexOf(quint64 id) const;
    const DisplaySettings &displaySettings() const { return m_displaySettings; }
    bool isUploading() const { return m_uploading; }
    /// The pictures that will be sent: all but those found to be no picture.
    qsizetype sendableCount() const;
    /// The upload button is enabled: pictures to send and no upload running.
    bool canUpload() const { return sendableCount() > 0 && !m_uploading; }
    double deviceAspectRatio() const;

    /// The pictures the dialog opens with, in order and without a limit; a file that cannot
    /// be read is left out with a debug line.
    QCoro::Task<> loadInitialFiles(QStringList paths);
    /// Files chosen in the file dialog or dropped: as many as there is room for, in order. When
    /// more were chosen than fit, notice() tells "Maximum 99 images. Added first {room} of
    /// {chosen}." first (room is 0 for a batch that already holds 99 or more). A file that
    /// cannot be read stops the adding there and throws "Unable to select images.".
    QCoro::Task<> addFiles(QStringList paths);

    /// None when there is nothing to edit: no such picture, no frame, or a frame whose panel
    /// size is unknown (nothing can be framed for it). A picture found to be none is refused
    /// with "{file name}: {reason}".
    std::optional<EditInput> editInput(quint64 id) const;
    /// The editor's result for the picture with `id`: its bytes and options, and the display
    /// settings, which apply to the whole batch.
    void applyEdit(quint64 id, QByteArray bytes, EditOptions options,
                   DisplaySettings displaySettings);
    /// The picture back to its file's bytes and no edits.
    void resetImage(quint64 id);
    void removeImage(quint64 id);
    void clear();

    void setOrientation(const QString &orientation);
    void setFillMode(const QString &fillMode);
    void setFillColor(const QString &fillColor);

    /// Sends the batch as it is now into the album in one request (see PictureSender::sendBatch),
    /// leaving out the pictures found to be none; what it came to, those left out named. The
    /// batch is kept either way: the dialog closes after a
    /// success, and a failure throws "Unable to upload images." (the reason goes to the debug
    /// output) so that the user can retry. The upload runs to its end even when the session is
    /// destroyed meanwhile. A panel size outside 1…16384 is refused with "The frame reported an
    /// invalid screen size: W × H" before anything is made; a cancelled upload throws "Upload
    /// cancelled" (its temporary files removed).
    QCoro::Task<UploadResult> upload();

    /// Where a running upload stands.
    struct Progress
    {
        enum class Phase {
            Preparing, ///< the pictures are being fitted and written
            Uploading  ///< the request runs: `ratio` is the share the frame has taken
        };
        Phase phase = Phase::Preparing;
        int picture = 0;  ///< 0-based: the picture being prepared or taken
        int pictures = 0; ///< of this many
        double ratio = 0.0;
    };
    /// None while no upload runs.
    const std::optional<Progress> &progress() const { return m_progress; }
    /// Stops the running upload, while its pictures are prepared or while they are sent.
    void cancelUpload();

Q_SIGNALS:
    void changed();
    /// A text for the user that does not end an operation (the limit of 99).
    void notice(const QString &text);

private:
    void append(const QList<ImageItem> &items);
    /// Decodes the picture of `id` off the window's thread and flags it when it is none.
    QCoro::Task<> check(quint64 id, QByteArray bytes);
    void setDisplaySettings(DisplaySettings settings);

    QPointer<DeviceProvider> m_devices;
    QString m_galleryName;
    QList<Entry> m_entries;
    DisplaySettings m_displaySettings;
    quint64 m_nextId = 1;
    /// Room taken by files still being read.
    int m_reserved = 0;
    bool m_uploading = false;
    std::optional<Progress> m_progress;
    QPointer<Transfer> m_transfer;
};

} // namespace quillora
