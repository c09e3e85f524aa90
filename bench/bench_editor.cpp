// The image editor on a 24-megapixel photo: opening it (the preview decode), a slider step (the
// colour matrix on the preview, and the repaint through the view's transform), and "Done" (the
// framed picture rendered from the full photo for a 1200 × 1600 panel, as JPEG). "Done" reports
// the process's peak memory (run it alone: --benchmark_filter=Done).
#include "imaging/color_filter.h"
#include "imaging/edit_renderer.h"
#include "imaging/editor_geometry.h"
#include "imaging/jpeg_codec.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cmath>

using namespace Qt::StringLiterals;
using namespace quillora;

namespace {

constexpr int previewLongSide = 2048; // as the editor decodes its preview

/// A 6000 × 4000 photo-like JPEG: soft gradients with fine grain, so that it compresses and
/// decodes like a camera's picture.
const QByteArray &photo()
{
    static const QByteArray bytes = [] {
        QImage image(6000, 4000, QImage::Format_RGB888);
        for (int y = 0; y < image.height(); ++y) {
            uchar *line = image.scanLine(y);
            for (int x = 0; x < image.width(); ++x) {
                const int grain = int((x * 7919u + y * 104729u) % 23) - 11;
                line[3 * x + 0] =
                    uchar(std::clamp(int(120 + 100 * std::sin(x / 700.0)) + grain, 0, 255));
                line[3 * x + 1] =
                    uchar(std::clamp(int(110 + 90 * std::cos(y / 500.0)) + grain, 0, 255));
                line[3 * x + 2] =
                    uchar(std::clamp(int(90 + 60 * std::sin((x + y) / 900.0)) + grain, 0, 255));
            }
        }
        return imaging::encodeJpeg(image, 92);
    }();
    return bytes;
}

EditOptions edited()
{
    EditOptions options;
    options.scale = 1.4;
    options.offset = {-120, -60};
    options.rotation = 8;
    options.selectedFilter = u"sepia"_s;
    options.filterIntensities.insert(u"sepia"_s, 50);
    options.adjustments.insert(u"hue"_s, 45);
    options.adjustments.insert(u"contrast"_s, 20);
    return options;
}

void OpenPreview(benchmark::State &state)
{
    for (auto _ : state) {
        const EditRenderer::Preview preview = EditRenderer::decodePreview(photo(), previewLongSide);
        benchmark::DoNotOptimize(preview.image.constBits());
    }
}

void SliderStepFilter(benchmark::State &state)
{
    const QImage preview = EditRenderer::decodePreview(photo(), previewLongSide)
                               .image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int step = 0;
    for (auto _ : state) {
        EditOptions options = edited();
        options.adjustments.insert(u"brightness"_s, double(step++ % 200 - 100));
        const QImage filtered = EditRenderer::colorFilter(options).apply(preview);
        benchmark::DoNotOptimize(filtered.constBits());
    }
    state.counters["preview_px"] = double(preview.width()) * preview.height();
}

void SliderStepRepaint(benchmark::State &state)
{
    // The view repaints a 1000 × 800 canvas through the picture's transform.
    const EditRenderer::Preview preview = EditRenderer::decodePreview(photo(), previewLongSide);
    const QImage shown = preview.image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QSizeF view(1000, 800);
    const DisplaySettings settings;
    const QSizeF frame = editor_geometry::frameSize(view, 0.75, false);
    const QRectF laid = editor_geometry::layoutRect(preview.fullSize, view, frame, true);
    QImage canvas(view.toSize(), QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter painter(&canvas);
        painter.fillRect(canvas.rect(), Qt::white);
        painter.setRenderHints(QPainter::SmoothPixmapTransform | QPainter::Antialiasing);
        const QTransform toView = editor_geometry::boxToView(edited(), view);
        painter.setTransform(
            QTransform::fromScale(laid.width() / shown.width(), laid.height() / shown.height()) *
            QTransform::fromTranslate(laid.x(), laid.y()) * toView);
        painter.drawImage(QPointF(0, 0), shown);
        painter.end();
        benchmark::DoNotOptimize(canvas.constBits());
    }
}

void Done(benchmark::State &state)
{
    const EditTarget target{.deviceWidth = 1200, .deviceHeight = 1600, .view = {1000, 800}};
    QByteArray jpeg;
    for (auto _ : state) {
        jpeg = EditRenderer::renderJpeg(photo(), edited(), {}, target);
        benchmark::DoNotOptimize(jpeg.data());
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MB"] = double(usage.ru_maxrss) / 1024.0;
    state.counters["jpeg_bytes"] = double(jpeg.size());
}

} // namespace

BENCHMARK(OpenPreview)->Unit(benchmark::kMillisecond);
BENCHMARK(SliderStepFilter)->Unit(benchmark::kMillisecond);
BENCHMARK(SliderStepRepaint)->Unit(benchmark::kMillisecond);
BENCHMARK(Done)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    photo(); // made once, outside the timings
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
