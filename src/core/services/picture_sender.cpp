#include "picture_sender.h"

#include "imaging/edit_renderer.h"
#include "imaging/image_processor.h"
#include "providers/device_provider.h"
#include "services/http_service.h"
#include "utils/async.h"
#include "utils/debug_lines.h"
#include "utils/errors.h"
#include "utils/file_write.h"
#include "utils/huge_buffer.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFuture>
#include <QImage>
#include <QLoggingCategory>
#include <QPromise>
#include <QThread>
#include <QThreadPool>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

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

/// A batch being fitted: the pictures not yet taken, the results, and one promise a picture
/// that is finished once its result is there.
struct BatchWork
{
    std::vector<PictureSender::Source> pictures;
    std::vector<Fitted> fitted;
    std::vector<QPromise<void>> done;
    std::atomic<int> next{0};
    int screenWidth = 0;
    int screenHeight = 0;
    DisplaySettings settings{};
    std::optional<EditOptions> edits{};
};

/// Fits the next picture of the batch on this pool thread, then queues itself for the one
/// after: between two pictures the pool runs what queued meanwhile (a file to write, a
/// thumbnail), and no thread is held for the whole batch.
void fitNext(const std::shared_ptr<BatchWork> &work)
{
    const int index = work->next.fetch_add(1);
    if (index >= int(work->pictures.size()))
        return;
    QPromise<void> &promise = work->done[size_t(index)];
    promise.start();
    // Taken from the batch as the worker starts on it (a file is read only now), and released
    // once fitted.
    PictureSender::Source source = std::exchange(work->pictures[size_t(index)], {});
    Fitted &result = work->fitted[size_t(index)];
    try {
        std::shared_ptr<const FileBytes> bytes = FileBytes::holding(std::move(source.bytes));
        if (!source.path.isEmpty()) {
            QFile file(source.path);
            if (!file.open(QIODevice::ReadOnly))
                throw UserError(u"Cannot read %1: %2"_s.arg(source.path, file.errorString()));
            QString error;
            bytes = FileBytes::readAll(file, &error);
            if (!error.isEmpty())
                throw UserError(u"Cannot read %1: %2"_s.arg(source.path, error));
        }
        result.jpeg = PictureSender::optimizedNow(bytes->bytes(), work->screenWidth,
                                                  work->screenHeight, work->settings, work->edits);
    } catch (const std::exception &error) {
        result.error = messageOf(error);
    } catch (...) {
        result.error = u"unknown error"_s;
    }
    promise.finish();
    QThreadPool::globalInstance()->start([work] { fitNext(work); });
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

QCoro::Task<QString> PictureSender::prepare(QByteArray bytes, qint64 frameWidth, qint64 frameHeight,
                                            DisplaySettings settings, int index,
                                            std::optional<EditOptions> edits)
{
    requireValidPanelSize(frameWidth, frameHeight);
    const int screenWidth = int(frameWidth);
    const int screenHeight = int(frameHeight);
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
                                          qint64 frameWidth, qint64 frameHeight,
                                          DisplaySettings settings, QString album,
                                          BatchProgress progress, std::optional<EditOptions> edits,
                                          QPointer<Transfer> transfer)
{
    QList<Source> sources;
    sources.reserve(pictures.size());
    for (QByteArray &bytes : pictures) {
        Source source;
        source.bytes = std::exchange(bytes, QByteArray());
        sources.append(std::move(source));
    }
    QCoro::Task<int> sending = sendBatch(std::move(upload), std::move(sources), frameWidth,
                                         frameHeight, std::move(settings), std::move(album),
                                         std::move(progress), std::move(edits), transfer);
    co_return co_await std::move(sending);
}

QCoro::Task<int> PictureSender::sendBatch(UploadMany upload, QList<Source> pictures,
                                          qint64 frameWidth, qint64 frameHeight,
                                          DisplaySettings settings, QString album,
                                          BatchProgress progress, std::optional<EditOptions> edits,
                                          QPointer<Transfer> transfer)
{
    // Numbers from the frame are checked before anything is made for them.
    requireValidPanelSize(frameWidth, frameHeight);
    const int screenWidth = int(frameWidth);
    const int screenHeight = int(frameHeight);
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

    // One worker per core, each taking the next picture as soon as it is done with one, so no
    // core waits for a slower picture ahead of it; the last pictures spread their own work over
    // the cores the others leave. Each worker holds one decoded picture at a time, so the
    // memory stays bounded however long the batch. The results are collected in batch order
    // and each file is written as its turn comes, so names and order are those of a
    // picture-by-picture run.
    const int count = int(pictures.size());
    auto work = std::make_shared<BatchWork>();
    work->pictures.reserve(size_t(count));
    for (Source &source : pictures)
        work->pictures.push_back(std::exchange(source, Source()));
    pictures.clear(); // the batch keeps only what the caller holds
    work->fitted.resize(size_t(count));
    work->done.resize(size_t(count));
    work->screenWidth = screenWidth;
    work->screenHeight = screenHeight;
    work->settings = settings;
    work->edits = edits;
    std::vector<QFuture<void>> done;
    done.reserve(size_t(count));
    for (QPromise<void> &promise : work->done)
        done.push_back(promise.future());
    const int workers = std::min(count, std::max(1, QThread::idealThreadCount()));
    for (int w = 0; w < workers; ++w)
        QThreadPool::globalInstance()->start([work] { fitNext(work); });

    QStringList files;
    for (int i = 0; i < count; ++i) {
        if (transfer && transfer->isCancelled()) {
            // Whatever the workers still make is dropped with them; no file of it is written.
            for (const QString &file : std::as_const(files))
                file_write::removeFile(file);
            throw RequestError(RequestError::Kind::Cancelled, u"Request cancelled"_s);
        }
        tell(BatchEvent::Kind::Optimizing, i, count, QString());
        const QFuture<void> finished = done[size_t(i)];
        co_await finished;
        // Written by its worker before the future finished; its JPEG is not kept past its file.
        Fitted result = std::exchange(work->fitted[size_t(i)], {});
        if (result.error.isEmpty()) {
            try {
                QCoro::Task<QString> saving =
                    ImageProcessor::saveOptimizedImage(std::move(result.jpeg), settings, i);
                files.append(co_await std::move(saving));
            } catch (const std::exception &error) {
                result.error = messageOf(error);
            }
        }
        if (!result.error.isEmpty()) {
            qCDebug(lcBatch).noquote()
                << u"Failed to process image %1: %2"_s.arg(QString::number(i), result.error);
            tell(BatchEvent::Kind::Skipped, i, count, result.error);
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

PictureSender::UploadMany PictureSender::batchThrough(DeviceProvider &devices,
                                                      QPointer<Transfer> transfer)
{
    return [&devices, transfer](QStringList files, QString album) {
        return devices.uploadMultipleImages(std::move(files), std::move(album), transfer);
    };
}

PictureSender::UploadMany PictureSender::batchThrough(HttpService &http,
                                                      QPointer<Transfer> transfer)
{
    return [&http, transfer](QStringList files, QString album) {
        return http.uploadMultipleImages(std::move(files), std::move(album), transfer);
    };
}

PictureSender::Upload PictureSender::through(DeviceProvider &devices, QPointer<Transfer> transfer)
{
    return [&devices, transfer](QString file, QString album) {
        return devices.uploadImageFile(std::move(file), std::move(album), transfer);
    };
}

PictureSender::Upload PictureSender::through(HttpService &http, QPointer<Transfer> transfer)
{
    return [&http, transfer](QString file, QString album) {
        return http.uploadImageFile(std::move(file), std::move(album), transfer);
    };
}

void PictureSender::requireValidPanelSize(qint64 width, qint64 height)
{
    if (width >= 1 && width <= maxPanelSide && height >= 1 && height <= maxPanelSide)
        return;
    throw UserError(QCoreApplication::translate("PictureSender",
                                                "The frame reported an invalid screen size: "
                                                "%1 × %2")
                        .arg(QString::number(width), QString::number(height)));
}

} // namespace quillora
