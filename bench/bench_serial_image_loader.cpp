// The serial image loader on an album of 100 pictures served by a simulated frame: the first pass
// downloads every picture (one at a time, with the pause after each), the second is answered
// from the persistent cache. Reports pictures per second and the bytes held.
#include "imaging/serial_image_loader.h"
#include "sim/frame_simulator.h"
#include "sim/sample_pictures.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace Qt::StringLiterals;
using namespace quillora;

namespace {

constexpr int albumSize = 100;

sim::FrameSimulator *server = nullptr;

QStringList albumUrls()
{
    QStringList urls;
    for (int i = 0; i < albumSize; ++i)
        urls.append(server->baseUrl() +
                    u"/gallerys/bench/%1_P.jpg"_s.arg(i, 3, 10, QLatin1Char('0')));
    return urls;
}

/// Asks for every URL at once, as an album grid does, and runs the event loop until all answer.
qint64 loadAll(const QStringList &urls)
{
    struct State
    {
        int left = 0;
        qint64 bytes = 0;
    };
    auto state = std::make_shared<State>();
    state->left = int(urls.size());
    for (const QString &url : urls) {
        auto one = [](QString u, std::shared_ptr<State> s) -> QCoro::Task<> {
            auto task = SerialImageLoader::instance().loadImage(u);
            const std::optional<QByteArray> bytes = co_await std::move(task);
            s->bytes += bytes ? bytes->size() : 0;
            --s->left;
        };
        one(url, state);
    }
    const QDeadlineTimer deadline(120000);
    while (state->left > 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    // What an application's event loop does on its own between two events.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return state->bytes;
}

qint64 cacheBytesOnDisk()
{
    qint64 total = 0;
    const QDir dir(SerialImageLoader::cacheDirectory());
    for (const QFileInfo &info : dir.entryInfoList(QDir::Files))
        total += info.size();
    return total;
}

double residentMiB()
{
    QFile statm(u"/proc/self/statm"_s);
    if (!statm.open(QIODevice::ReadOnly))
        return 0.0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * 4096.0 / (1024.0 * 1024.0) : 0.0;
}

void firstPassFromNetwork(benchmark::State &state)
{
    const QStringList urls = albumUrls();
    qint64 bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QDir(SerialImageLoader::cacheDirectory()).removeRecursively();
        state.ResumeTiming();
        bytes = loadAll(urls);
    }
    state.SetItemsProcessed(state.iterations() * albumSize);
    state.counters["pictures_per_s"] =
        benchmark::Counter(double(albumSize), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["bytes_received"] = double(bytes);
    state.counters["cache_bytes"] = double(cacheBytesOnDisk());
    state.counters["rss_MiB"] = residentMiB();
}

void secondPassFromCache(benchmark::State &state)
{
    const QStringList urls = albumUrls();
    loadAll(urls); // fills the cache when the first benchmark did not run
    server->clearRequests();
    qint64 bytes = 0;
    for (auto _ : state)
        bytes = loadAll(urls);
    if (!server->requests().isEmpty())
        state.SkipWithError("the second pass went to the network");
    state.SetItemsProcessed(state.iterations() * albumSize);
    state.counters["pictures_per_s"] =
        benchmark::Counter(double(albumSize), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["bytes_handed_out"] = double(bytes);
    state.counters["rss_MiB"] = residentMiB();
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home.path())); // a cache of its own
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen"); // the sample pictures draw text
    QGuiApplication app(argc, argv);

    sim::FrameSimulator frame;
    if (!frame.start())
        return 1;
    server = &frame;
    // Twenty distinct pictures of the panel's size, as the optimizer makes them.
    QList<QByteArray> samples;
    for (int i = 0; i < 20; ++i)
        samples.append(sim::makeSamplePicture(QSize(1200, 1600), QColor::fromHsv(i * 18, 160, 200),
                                              QString::number(i)));
    for (int i = 0; i < albumSize; ++i)
        frame.addPicture(u"bench"_s, u"%1_P.jpg"_s.arg(i, 3, 10, QLatin1Char('0')),
                         samples[i % samples.size()]);

    benchmark::RegisterBenchmark("loader/100_pictures/first_pass_network", firstPassFromNetwork)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(2);
    benchmark::RegisterBenchmark("loader/100_pictures/second_pass_cache", secondPassFromCache)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    server = nullptr;
    return 0;
}
