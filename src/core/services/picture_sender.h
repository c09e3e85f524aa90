#pragma once

#include "models/display_settings.h"
#include "models/edit_options.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace quillora {

class DeviceProvider;
class HttpService;

/// One picture on its way to the frame: fitted to the panel by the optimizer, written to a
/// temporary file named the way the frame stores it, uploaded into an album and shown at once.
/// The send-image screen and the command-line tool both send through it.
class PictureSender final
{
public:
    /// Where a send is; a screen shows it while the send runs.
    enum class Step {
        Optimizing, ///< the picture is being fitted to the panel and written to its file
        Uploading   ///< the file is on its way to the frame
    };

    /// Puts a file into an album of the frame (the "/upload" request, shown at once).
    using Upload = std::function<QCoro::Task<QJsonObject>(QString file, QString album)>;
    /// Told of each step as it begins.
    using Progress = std::function<void(Step)>;

    /// Puts several files into an album of the frame in one request ("/image/uploadMulti").
    using UploadMany = std::function<QCoro::Task<QJsonObject>(QStringList files, QString album)>;

    /// What a batch send tells while it runs.
    struct BatchEvent
    {
        enum class Kind {
            Optimizing, ///< picture `index` is being fitted and written
            Skipped,    ///< picture `index` could not be processed: `error` says why
            Uploading   ///< every file that could be made is on its way, `count` of them
        };
        Kind kind = Kind::Optimizing;
        int index = -1;
        int count = 0;
        QString error{};
    };
    using BatchProgress = std::function<void(const BatchEvent &)>;

    /// What is sent: a whole picture file (the editor's JPEG, or a file as read), the panel
    /// it is fitted to, how it is laid onto it, and the album it goes into. With `edits`, the
    /// file is first rendered with them as the image editor's "Done" renders it.
    struct Picture
    {
        QByteArray bytes{};
        int screenWidth = 0;
        int screenHeight = 0;
        DisplaySettings displaySettings{};
        QString album{};
        std::optional<EditOptions> edits{};
    };

    PictureSender() = delete;

    /// Optimizes the picture, saves it, uploads the file and removes it again once the upload
    /// has ended, whether the frame took it or not: a user who sends every day would otherwise
    /// fill the temporary folder. The frame's answer; throws what fails ("Unable to process
    /// this image" for bytes that are not a picture, the upload's failure as it comes).
    static QCoro::Task<QJsonObject> send(Upload upload, Picture picture, Progress progress = {});

    /// The first half of a send, for batches that upload several files in one request: the
    /// picture (rendered with `edits` first when there are some) optimized and written to its
    /// temporary file (`index` keeps the names of one batch apart). The caller removes the
    /// file once it is uploaded.
    static QCoro::Task<QString> prepare(QByteArray bytes, int screenWidth, int screenHeight,
                                        DisplaySettings settings, int index = 0,
                                        std::optional<EditOptions> edits = {});

    /// Sends a batch into `album` in one request: every picture optimized and written to its
    /// temporary file with its index in the batch (as many at once as there are cores, the
    /// files still named and uploaded in batch order), a picture that fails skipped with the
    /// debug line "Failed to process image {i}: {error}", then one upload of every file made,
    /// and the files removed once the request has ended, taken or refused. The number of
    /// pictures sent; throws "No images could be processed" when none could be, and the
    /// upload's failure as it comes. With `edits`, every picture is rendered with them first.
    static QCoro::Task<int> sendBatch(UploadMany upload, QList<QByteArray> pictures,
                                      int screenWidth, int screenHeight, DisplaySettings settings,
                                      QString album, BatchProgress progress = {},
                                      std::optional<EditOptions> edits = {});

    /// One picture of a batch: a file read by its worker when its turn comes, or bytes already
    /// read (standard input).
    struct Source
    {
        QString path{};
        QByteArray bytes{};
    };
    /// sendBatch() over sources: at most one picture per worker is in memory at a time, however
    /// many and however large the files. A file that cannot be read is skipped with the reason.
    static QCoro::Task<int> sendBatch(UploadMany upload, QList<Source> pictures, int screenWidth,
                                      int screenHeight, DisplaySettings settings, QString album,
                                      BatchProgress progress = {},
                                      std::optional<EditOptions> edits = {});

    /// The JPEG the frame receives for `bytes`: with `edits`, the picture is first edited at its
    /// own size (turn, mirrors, filter and adjustments, nothing cropped or turned to the panel),
    /// then fitted and encoded by the optimizer exactly as an unedited picture is (the same
    /// turn, cover or contain, and size). Runs on the calling thread.
    static QByteArray optimizedNow(const QByteArray &bytes, int screenWidth, int screenHeight,
                                   const DisplaySettings &settings,
                                   const std::optional<EditOptions> &edits);

    /// Uploads through the device holder (the screens) or a client of one's own (the tool).
    /// The holder or client must outlive the sends made through it.
    static Upload through(DeviceProvider &devices);
    static Upload through(HttpService &http);
    static UploadMany batchThrough(DeviceProvider &devices);
    static UploadMany batchThrough(HttpService &http);
};

} // namespace quillora
