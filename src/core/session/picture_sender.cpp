#include "picture_sender.h"

#include "imaging/edit_renderer.h"
#include "imaging/image_processor.h"
#include "providers/device_provider.h"
#include "services/http_service.h"
#include "utils/async.h"

#include <QFile>

#include <exception>

namespace quillora {

QByteArray PictureSender::optimizedNow(const QByteArray &bytes, int screenWidth,
                                       int screenHeight, const DisplaySettings &settings,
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
