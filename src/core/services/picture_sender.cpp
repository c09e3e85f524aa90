#include "picture_sender.h"

#include "imaging/edit_renderer.h"
#include "imaging/image_processor.h"
#include "providers/device_provider.h"
#include "services/http_service.h"
#include "utils/async.h"
#include "utils/debug_lines.h"
#include "utils/errors.h"

#include <QFile>
#include <QFuture>
#include <QLoggingCategory>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <deque>
#include <exception>

using namespace Qt::StringLiterals;

namespace quillora {

namespace {

Q_LOGGING_CATEGORY(lcBatch, "quillora.batch", quillora::debugLinesFrom)

/// One picture of a batch, fitted on a worker: its JPEG, or why it could not be made.
struct Fitted
{
    QByteArray jpeg{};
    QString error{};
};

QString messageOf(const std::exception &error)
{
    if (const auto *known = dynamic_cast<const Error *>(&error))
        return known->message();
    return QString::fromLocal8Bit(error.what());
}

} // namespace

QByteArray PictureSender::optimizedNow(const QByteArray &bytes, int screenWidth, int screenHeight,
                                       const DisplaySettings &settings,
                                       const std::optional<EditOptions> &edits)
{
    if (!edits)
        return ImageProcessor::optimizeImageNow(bytes, screenWidth, screenHeight, settings).bytes;
    // As the editor's "Done" renders it (for a view of its usual size: without a pan, the
    // framing does not depend on it), then as the send screen optimizes the editor's JPEG.
    const EditTarget target{.deviceWidth = screenWidth, .deviceHeight = screenHeight};
    const QByteArray rendered = EditRenderer::renderJpeg(bytes, *edits, settings, target);
    return ImageProcessor::optimizeImageNow(rendered, screenWidth, screenHeight, settings).bytes;
}

QCoro::Task<QString> PictureSender::prepare(QByteArray bytes, int screenWidth, int screenHeight,
                                            DisplaySettings settings, int index,
                                            std::optional<EditOptions> edits)
{
    auto work = [bytes = std::move(bytes), screenWidth, screenHeight, settings, edits] {
        return optimizedNow(bytes, screenWidth, screenHeight, settings, edits);
    };
    QCoro::Task<QByteArray> optimizing = runInPool<QByteArray>(std::move(work));
    const QByteArray optimized = co_await std::move(optimizing);
    QCoro::Task<QString> saving =
        ImageProcessor::saveOptimizedImage(optimized, std::move(settings), index);
    co_return co_await std::move(saving);
}

QCoro::Task<QJsonObject> PictureSender::send(Upload upload, Picture picture, Progress progress)
{
    if (progress)
        progress(Step::Optimizing);
    QCoro::Task<QString> preparing =
        prepare(std::move(picture.bytes), picture.screenWidth, picture.screenHeight,
                picture.displaySettings, 0, picture.edits);
    const QString file = co_await std::move(preparing);

    if (progress)
        progress(Step::Uploading);
    QJsonObject answer;
    std::exception_ptr failure;
    try {
        QCoro::Task<QJsonObject> uploading = upload(file, picture.album);
        answer = co_await std::move(uploading);
    } catch (...) {
        failure = std::current_exception();
    }
    // The frame keeps its own copy under the file's name; ours has served its purpose either
    // way, and a retry writes a new one.
    QFile::remove(file);
    if (failure)
        std::rethrow_exception(failure);
    co_return answer;
}

QCoro::Task<int> PictureSender::sendBatch(UploadMany upload, QList<QByteArray> pictures,
                                          int screenWidth, int screenHeight,
                                          DisplaySettings settings, QString album,
                                          BatchProgress progress, std::optional<EditOptions> edits)
{
    const auto tell = [&progress](BatchEvent::Kind kind, int index, int count, QString error) {
        if (!progress)
            return;
        BatchEvent event;
        event.kind = kind;
        event.index = index;
        event.count = count;
        event.error = std::move(error);
        progress(event);
    };

    // A window of pictures in the works, one per core: each worker holds one decoded picture at
    // a time, so the memory stays bounded however long the batch. They are collected in batch
    // order, and each file is written as its turn comes, so names and order are those of a
    // picture-by-picture run.
    const int count = int(pictures.size());
    const int inFlight = std::max(1, QThreadPool::globalInstance()->maxThreadCount());
    std::deque<QFuture<Fitted>> running;
    int started = 0;
    const auto startNext = [&] {
        const int index = started++;
        tell(BatchEvent::Kind::Optimizing, index, count, QString());
        QByteArray bytes = pictures.at(index);
        // Released here as soon as its worker has it: the batch keeps only what the caller holds.
        pictures[index] = QByteArray();
        running.push_back(QtConcurrent::run(
            [bytes = std::move(bytes), screenWidth, screenHeight, settings, edits] {
                Fitted fitted;
                try {
                    fitted.jpeg = optimizedNow(bytes, screenWidth, screenHeight, settings, edits);
                } catch (const std::exception &error) {
                    fitted.error = messageOf(error);
                } catch (...) {
                    fitted.error = u"unknown error"_s;
                }
                return fitted;
            }));
    };

    QStringList files;
    for (int i = 0; i < count; ++i) {
        while (started < count && int(running.size()) < inFlight)
            startNext();
        QFuture<Fitted> next = running.front();
        running.pop_front();
        Fitted fitted = co_await next;
        if (fitted.error.isEmpty()) {
            try {
                QCoro::Task<QString> saving =
                    ImageProcessor::saveOptimizedImage(std::move(fitted.jpeg), settings, i);
                files.append(co_await std::move(saving));
            } catch (const std::exception &error) {
                fitted.error = messageOf(error);
            }
        }
        if (!fitted.error.isEmpty()) {
            qCDebug(lcBatch).noquote()
                << u"Failed to process image %1: %2"_s.arg(QString::number(i), fitted.error);
            tell(BatchEvent::Kind::Skipped, i, count, fitted.error);
        }
    }
    if (files.isEmpty())
        throw UserError(u"No images could be processed"_s);

    tell(BatchEvent::Kind::Uploading, -1, int(files.size()), QString());
    std::exception_ptr failure;
    try {
        QCoro::Task<QJsonObject> uploading = upload(files, std::move(album));
        co_await std::move(uploading);
    } catch (...) {
        failure = std::current_exception();
    }
    // The frame keeps its own copies; ours go whether it took them or not (a retry writes new
    // ones), so that a batch a day does not fill the temporary folder.
    for (const QString &file : std::as_const(files))
        QFile::remove(file);
    if (failure)
        std::rethrow_exception(failure);
    co_return int(files.size());
}

PictureSender::UploadMany PictureSender::batchThrough(DeviceProvider &devices)
{
    return [&devices](QStringList files, QString album) {
        return devices.uploadMultipleImages(std::move(files), std::move(album));
    };
}

PictureSender::UploadMany PictureSender::batchThrough(HttpService &http)
{
    return [&http](QStringList files, QString album) {
        return http.uploadMultipleImages(std::move(files), std::move(album));
    };
}

PictureSender::Upload PictureSender::through(DeviceProvider &devices)
{
    return [&devices](QString file, QString album) {
        return devices.uploadImageFile(std::move(file), std::move(album));
    };
}

PictureSender::Upload PictureSender::through(HttpService &http)
{
    return [&http](QString file, QString album) {
        return http.uploadImageFile(std::move(file), std::move(album));
    };
}

} // namespace quillora
