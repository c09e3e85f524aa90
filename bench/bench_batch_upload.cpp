// The batch send of the upload dialog on 20 photos of 13 megapixels ($QUILLORA_BATCH_PHOTOS, or
// made here), whole: every photo fitted to the demo living-room panel (1200 × 1600, portrait,
// cover) and written to its temporary file, then one "/image/uploadMulti" request to a simulated
// frame on loopback, and the files removed.
// Reports the time per photo and the process's peak memory beside the photos' own size.
#include "imaging/jpeg_codec.h"
#include "providers/device_provider.h"
#include "services/picture_sender.h"
#include "sim/frame_simulator.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>

using namespace Qt::StringLiterals;
using namespace quillora;

namespace {

constexpr int photoCount = 20;
constexpr QSize photoSize{4160, 3120}; // 13 megapixels, as a phone takes them
constexpr QSize panel{1200, 1600};

/// The JPEGs in $QUILLORA_BATCH_PHOTOS (bench/make_photos.sh makes twenty real 13-megapixel
/// ones in build-bench/photos/batch), or photo-like JPEGs (soft gradients with fine grain, a
/// different scene each), made once.
const QList<QByteArray> &photos()
{
    static const QList<QByteArray> made = [] {
        QList<QByteArray> list;
        const QString folder = qEnvironmentVariable("QUILLORA_BATCH_PHOTOS");
        if (!folder.isEmpty()) {
            const QDir dir(folder);
            for (const QString &name : dir.entryList({u"*.jpg"_s}, QDir::Files, QDir::Name)) {
                QFile file(dir.filePath(name));
                if (file.open(QIODevice::ReadOnly))
                    list.append(file.readAll());
            }
            if (!list.isEmpty())
                return list;
        }
        for (int n = 0; n < photoCount; ++n) {
            QImage image(photoSize, QImage::Format_RGB888);
            const double phase = n * 0.7;
            for (int y = 0; y < image.height(); ++y) {
                uchar *line = image.scanLine(y);
                for (int x = 0; x < image.width(); ++x) {
                    const int grain = int((x * 7919u + y * 104729u + n * 31u) % 23) - 11;
                    line[3 * x + 0] = uchar(
                        std::clamp(int(120 + 100 * std::sin(x / 600.0 + phase)) + grain, 0, 255));
                    line[3 * x + 1] = uchar(
                        std::clamp(int(110 + 90 * std::cos(y / 450.0 - phase)) + grain, 0, 255));
                    line[3 * x + 2] = uchar(std::clamp(
                        int(90 + 60 * std::sin((x + y) / 800.0 + phase)) + grain, 0, 255));
                }
            }
            list.append(imaging::encodeJpeg(image, 92));
        }
        return list;
    }();
    return made;
}

qint64 photosBytes()
{
    qint64 total = 0;
    for (const QByteArray &photo : photos())
        total += photo.size();
    return total;
}

/// Runs the event loop until `task` ends; rethrows what it threw. The loop sleeps between
/// events, as the application's does: a polling loop would take a core from the workers.
template <typename T> T await(QCoro::Task<T> task)
{
    std::exception_ptr error;
    std::optional<T> result;
    bool done = false;
    QEventLoop loop;
    auto runner = [](QCoro::Task<T> awaited, std::optional<T> *out, std::exception_ptr *failure,
                     bool *finished, QEventLoop *waiting) -> QCoro::Task<> {
        try {
            *out = co_await std::move(awaited);
        } catch (...) {
            *failure = std::current_exception();
        }
        *finished = true;
        waiting->quit();
    };
    QCoro::Task<> running = runner(std::move(task), &result, &error, &done, &loop);
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    if (!done)
        loop.exec();
    if (!done)
        throw std::runtime_error("the batch did not end in time");
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

void BatchUpload(benchmark::State &state)
{
    sim::FrameIdentity identity;
    identity.width = panel.width();
    identity.height = panel.height();
    sim::FrameSimulator frame(identity);
    if (!frame.start()) {
        state.SkipWithError("the simulated frame cannot listen");
        return;
    }
    frame.addAlbum(u"Bench"_s);
    DeviceProvider devices;
    devices.setConnectedDevice(DeviceModel(
        u"Frame"_s, u"p-1"_s,
        {.wifiIP = frame.address(), .screenWidth = panel.width(), .screenHeight = panel.height()}));

    qint64 pictures = 0;
    double seconds = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const int sent = await(PictureSender::sendBatch(PictureSender::batchThrough(devices),
                                                        photos(), panel.width(), panel.height(),
                                                        DisplaySettings(), u"Bench"_s));
        seconds += timer.nsecsElapsed() / 1e9;
        if (sent != int(photos().size()))
            state.SkipWithError("not every photo was sent");
        pictures += sent;
        state.PauseTiming();
        frame.clearRequests();
        state.ResumeTiming();
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["ms_per_photo"] = pictures ? seconds * 1000.0 / double(pictures) : 0.0;
    state.counters["photos_MB"] = double(photosBytes()) / (1024.0 * 1024.0);
    state.counters["peak_rss_MB"] = double(usage.ru_maxrss) / 1024.0;
    state.counters["stored_on_frame"] = double(frame.pictures(u"Bench"_s).size());
}

} // namespace

BENCHMARK(BatchUpload)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    photos(); // made once, outside the timings
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
