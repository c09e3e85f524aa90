// The optimizer on real photos, for a 1200 × 1600 portrait panel: cover and contain, with and
// without the DCT-domain shrink on load, with its steps one after the other on one thread, and
// two pictures on two threads at once.
//
// Inputs: the pictures in $QUILLORA_BENCH_INPUTS, or the shared benchmark inputs beside the
// repository. The counter "psnr_vs_full" is the PSNR of the output against the same pipeline
// decoding at full size.
#include "imaging/image_processor.h"
#include "models/display_settings.h"

#include "test_pictures.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>

using namespace Qt::StringLiterals;
using namespace quillora;

namespace {

DisplaySettings layout(bool contain)
{
    DisplaySettings s;
    if (contain)
        s.fillMode = u"contain"_s;
    return s;
}

void optimize(benchmark::State &state, const QByteArray &bytes, bool contain, bool shrink,
              bool bands)
{
    const DisplaySettings settings = layout(contain);
    QByteArray out;
    for (auto _ : state) {
        out = ImageProcessor::optimizeImageNow(bytes, 1200, 1600, settings,
                                               {.shrinkOnLoad = shrink, .bands = bands})
                  .bytes;
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["out_bytes"] = double(out.size());
    if (shrink && state.thread_index() == 0) {
        const QByteArray full =
            ImageProcessor::optimizeImageNow(bytes, 1200, 1600, settings, {.shrinkOnLoad = false})
                .bytes;
        state.counters["psnr_vs_full"] = test::psnr(QImage::fromData(out), QImage::fromData(full));
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QString dir = qEnvironmentVariable("QUILLORA_BENCH_INPUTS");
    if (dir.isEmpty())
        dir = QStringLiteral(QUILLORA_BENCH_INPUTS);
    const QStringList files = QDir(dir).entryList(
        {u"*.jpg"_s, u"*.jpeg"_s, u"*.png"_s, u"*.webp"_s}, QDir::Files, QDir::Name);
    if (files.isEmpty()) {
        std::fprintf(stderr, "no pictures in %s (set QUILLORA_BENCH_INPUTS)\n", qPrintable(dir));
        return 1;
    }

    static std::vector<QByteArray> inputs; // alive for every registered benchmark
    inputs.reserve(size_t(files.size()));
    for (const QString &name : files) {
        QFile f(dir + u'/' + name);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        inputs.push_back(f.readAll());
        const QByteArray &bytes = inputs.back();
        const std::string stem = QFileInfo(name).completeBaseName().toStdString();
        for (const bool contain : {false, true}) {
            const std::string mode = contain ? "contain" : "cover";
            benchmark::RegisterBenchmark(("optimize/" + stem + "/" + mode).c_str(), optimize, bytes,
                                         contain, true, true)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
            benchmark::RegisterBenchmark(("optimize_full_decode/" + stem + "/" + mode).c_str(),
                                         optimize, bytes, contain, false, true)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
        benchmark::RegisterBenchmark(("optimize_steps_in_turn/" + stem + "/cover").c_str(),
                                     optimize, bytes, false, true, false)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("optimize_two_threads/" + stem + "/cover").c_str(), optimize,
                                     bytes, false, true, true)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Threads(2);
    }

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
