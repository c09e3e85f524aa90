#include "edit_renderer.h"

#include "imaging/editor_geometry.h"
#include "imaging/jpeg_codec.h"
#include "imaging/picture_decoder.h"
#include "imaging/resampler.h"
#include "utils/errors.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>

#include <cmath>

using namespace Qt::StringLiterals;

namespace quillora {

namespace {

/// Box coordinates (the editor's view before pan and zoom) to output pixels.
QTransform boxToOutput(const EditOptions &options, QSizeF view,
                       const editor_geometry::Capture &capture)
{
    return editor_geometry::boxToView(options, view) *
           QTransform::fromScale(capture.pixelRatio, capture.pixelRatio) *
           QTransform::fromTranslate(-capture.topLeft.x(), -capture.topLeft.y());
}

QColor background(const DisplaySettings &settings)
{
    // The editor shows the margins white for "#FFFFFF" and black for any other colour.
    return settings.fillColor.compare(u"#FFFFFF", Qt::CaseInsensitive) == 0 ? QColor(Qt::white)
                                                                            : QColor(Qt::black);
}

} // namespace

ColorFilter EditRenderer::colorFilter(const EditOptions &options)
{
    const double strength = options.filterIntensities.value(options.selectedFilter).value_or(100.0);
    return ColorFilterManager::buildColorFilter(options.adjustments, options.selectedFilter,
                                                strength);
}

double EditRenderer::outputPixelsPerPicturePixel(QSizeF pictureSize, const EditOptions &options,
                                                 const DisplaySettings &settings,
                                                 const EditTarget &target)
{
    const editor_geometry::Capture capture =
        editor_geometry::capture(settings, target.deviceWidth, target.deviceHeight, target.view);
    const QRectF laid =
        editor_geometry::layoutRect(pictureSize, target.view, capture.frame, settings.isCover());
    if (laid.isEmpty())
        return 0.0;
    return laid.width() / pictureSize.width() * std::abs(options.scale) * capture.pixelRatio;
}

QImage EditRenderer::render(const QImage &picture, QSizeF pictureSize, const EditOptions &options,
                            const DisplaySettings &settings, const EditTarget &target)
{
    const editor_geometry::Capture capture =
        editor_geometry::capture(settings, target.deviceWidth, target.deviceHeight, target.view);
    if (capture.output.isEmpty() || capture.frame.isEmpty())
        throw UserError(u"The panel's size is unknown"_s);
    if (picture.isNull() || pictureSize.isEmpty())
        throw UserError(u"Unable to process this image"_s);

    const QRectF laid =
        editor_geometry::layoutRect(pictureSize, target.view, capture.frame, settings.isCover());
    const QTransform toOutput = boxToOutput(options, target.view, capture);

    // A picture much larger than what the output shows of it is shrunk first with a proper
    // filter: drawing it through a transform samples it, and would alias.
    QImage source = picture;
    const double density =
        laid.width() / picture.width() * std::abs(options.scale) * capture.pixelRatio;
    if (density < 0.5) {
        const QSize smaller(std::max(1, int(std::ceil(picture.width() * density))),
                            std::max(1, int(std::ceil(picture.height() * density))));
        source = imaging::resample(picture, smaller);
    }

    // The picture is drawn on a layer of its own: the colour filter acts on the picture, not
    // on the margins around it.
    QImage layer(capture.output, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        QPainter painter(&layer);
        painter.setRenderHints(QPainter::SmoothPixmapTransform | QPainter::Antialiasing);
        painter.setTransform(toOutput);
        // Cover cuts the picture to the frame before it is turned, as the editor lays it out.
        if (settings.isCover())
            painter.setClipRect(QRectF(QPointF((target.view.width() - capture.frame.width()) / 2,
                                               (target.view.height() - capture.frame.height()) / 2),
                                       capture.frame));
        painter.setTransform(
            QTransform::fromScale(laid.width() / source.width(), laid.height() / source.height()) *
            QTransform::fromTranslate(laid.x(), laid.y()) * toOutput);
        painter.drawImage(QPointF(0, 0), source);
    }
    const ColorFilter filter = colorFilter(options);
    if (!filter.isIdentity())
        layer = filter.apply(layer);

    QImage output(capture.output, QImage::Format_RGB32);
    output.fill(background(settings));
    QPainter painter(&output);
    painter.drawImage(0, 0, layer);
    painter.end();
    return output;
}

EditRenderer::Preview EditRenderer::decodePreview(const QByteArray &file, int longSide)
{
    // The JPEG decoder shrinks in the DCT domain as far as the picture still covers the
    // preview's size; the resampler takes it the rest of the way.
    const auto previewSize = [longSide](QSize full) {
        const double shrink =
            std::min(1.0, longSide / double(std::max({full.width(), full.height(), 1})));
        return QSize(std::max(1, int(std::lround(full.width() * shrink))),
                     std::max(1, int(std::lround(full.height() * shrink))));
    };
    imaging::DecodedPicture picture;
    try {
        picture = imaging::decodePicture(file, previewSize);
    } catch (const UserError &) {
        return {};
    }
    const QSize full = picture.fullSize;
    const QSize size = previewSize(full);
    QImage image = picture.image.size() == size ? std::move(picture.image)
                                                : imaging::resample(picture.image, size);
    return {std::move(image), QSizeF(full)};
}

QByteArray EditRenderer::renderJpeg(const QByteArray &file, const EditOptions &options,
                                    const DisplaySettings &settings, const EditTarget &target)
{
    // The header says how large the picture is upright; it is then decoded only as large as
    // the output needs it (JPEGs shrink in the DCT domain) and laid out at its full size.
    QBuffer buffer;
    buffer.setData(file);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    if (!stored.isValid())
        throw UserError(u"Unable to process this image"_s);
    const bool turned = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
    const QSizeF upright = turned ? QSizeF(stored.height(), stored.width()) : QSizeF(stored);
    const double density = outputPixelsPerPicturePixel(upright, options, settings, target);
    QSize needed;
    if (density > 0 && density < 1.0)
        needed = QSize(std::max(1, int(std::ceil(upright.width() * density))),
                       std::max(1, int(std::ceil(upright.height() * density))));
    const imaging::DecodedPicture picture = imaging::decodePicture(file, needed);
    const QImage rendered =
        render(picture.image, QSizeF(picture.fullSize), options, settings, target);
    return imaging::encodeJpeg(rendered, jpegQuality);
}

} // namespace quillora
