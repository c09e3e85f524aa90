#include "picture_sender.h"

#include "imaging/edit_renderer.h"
#include "imaging/image_processor.h"
#include "providers/device_provider.h"
#include "services/http_service.h"
#include "utils/async.h"
#include "utils/debug_lines.h"
#include "utils/errors.h"
#include "utils/file_write.h"

#include <QBuffer>
#include <QFile>
#include <QFuture>
#include <QImage>
#include <QLoggingCategory>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <climits>
#include <deque>
#include <exception>
#include <utility>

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

/// The edited picture's quality on its way to the optimizer: high, since it is encoded again.
constexpr int editedJpegQuality = 95;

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
    // The edits only: the editor's renderer with the picture itself as the panel (its own size
    // and orientation, covered exactly), so nothing is cropped or turned for the frame here.
    const EditRenderer::Preview upright = EditRenderer::decodePreview(bytes, INT_MAX);
    if (upright.image.isNull())
        throw UserError(u"Unable to process this image"_s);
    const int width = int(upright.fullSize.width());
    const int height = int(upright.fullSize.height());
    DisplaySettings own;
    own.orientation = width > height ? u"landscape"_s : u"portrait"_s;
    own.fillMode = u"cover"_s;
    own.fillColor = settings.fillColor;
    const EditTarget target{.deviceWidth = width, .deviceHeight = height};
    const QImage edited =
        EditRenderer::render(upright.image, upright.fullSize, *edits, own, target);
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    if (edited.isNull() || !edited.save(&buffer, "JPEG", editedJpegQuality))
        throw UserError(u"Unable to process this image"_s);
    // Then fitted as any picture is.
    return ImageProcessor::optimizeImageNow(encoded, screenWidth, screenHeight, settings).bytes;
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
    file_write::removeFile(file);
    if (failure)
        std::rethrow_exception(failure);
    co_return answer;
}

QCoro::Task<int> PictureSender::sendBatch(UploadMany upload, QList<QByteArray> pictures,
                                          int screenWidth, int screenHeight,
                                          DisplaySettings settings, QString album,
                                          BatchProgress progress, std::optional<EditOptions> edits)
{
    QList<Source> sources;
    sources.reserve(pictures.size());
    for (QByteArray &bytes : pictures) {
        Source source;
        source.bytes = std::exchange(bytes, QByteArray());
        sources.append(std::move(source));
    }
    QCoro::Task<int> sending =
        sendBatch(std::move(upload), std::move(sources), screenWidth, screenHeight,
                  std::move(settings), std::move(album), std::move(progress), std::move(edits));
    co_return co_await std::move(sending);
}

QCoro::Task<int> PictureSender::sendBatch(UploadMany upload, QList<Source> pictures,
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
        Source source = std::exchange(pictures[index], Source());
        // A file is read by its worker when its turn comes; bytes are released here as soon as
        // the worker has them.
        running.push_back(QtConcurrent::run(
            [source = std::move(source), screenWidth, screenHeight, settings, edits]() mutable {
                Fitted fitted;
                try {
                    QByteArray bytes = std::move(source.bytes);
                    if (!source.path.isEmpty()) {
                        QFile file(source.path);
                        if (!file.open(QIODevice::ReadOnly))
                            throw UserError(
                                u"Cannot read %1: %2"_s.arg(source.path, file.errorString()));
                        bytes = file.readAll();
                        if (file.error() != QFileDevice::NoError)
                            throw UserError(
                                u"Cannot read %1: %2"_s.arg(source.path, file.errorString()));
                    }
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
        file_write::removeFile(file);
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
