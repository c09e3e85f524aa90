// The upload dialog's batch as a whole process, so that it can be timed against other
// implementations of the same pipeline: every picture made as the frame would receive it and
// copied to OUTDIR/N.jpg (for the N-th input) where the upload would send it.
//   optimize_batch [--contain] [--landscape] [--panel WxH] OUTDIR IN...
#include "services/picture_sender.h"
#include "utils/errors.h"

#include "layout_flags.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QJsonObject>

#include <cstdio>

using namespace Qt::StringLiterals;
using namespace quillora;

namespace {

int usage()
{
    std::fprintf(stderr,
                 "usage: optimize_batch [--contain] [--landscape] [--panel WxH] OUTDIR IN...\n");
    return 2;
}

/// The upload dialog's batch send of `inputs`, every file made copied to `outDir`/N.jpg where
/// the frame would receive it.
int sendBatch(const QString &outDir, const QStringList &inputs, int width, int height,
              const DisplaySettings &settings)
{
    QList<QByteArray> pictures;
    for (const QString &name : inputs) {
        QFile in(name);
        if (!in.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(name));
            return 1;
        }
        pictures.append(in.readAll());
    }
    PictureSender::UploadMany copy = [outDir](QStringList files,
                                              QString) -> QCoro::Task<QJsonObject> {
        for (qsizetype i = 0; i < files.size(); ++i) {
            const QString target = outDir + u'/' + QString::number(i) + u".jpg"_s;
            QFile::remove(target);
            if (!QFile::copy(files[i], target))
                throw Error(u"cannot write "_s + target);
        }
        co_return QJsonObject();
    };
    int sent = 0;
    QString failure;
    QEventLoop loop;
    auto run = [&]() -> QCoro::Task<> {
        try {
            QCoro::Task<int> sending =
                PictureSender::sendBatch(copy, pictures, width, height, settings, u"Bench"_s);
            sent = co_await std::move(sending);
        } catch (const Error &e) {
            failure = e.toString();
        }
        loop.quit();
    };
    QCoro::Task<> running = run();
    if (!running.isReady())
        loop.exec();
    if (!failure.isEmpty() || sent != inputs.size()) {
        std::fprintf(stderr, "%s (%d of %lld sent)\n", qPrintable(failure), sent,
                     static_cast<long long>(inputs.size()));
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    bench::Layout layout;
    while (!args.isEmpty() && args.first().startsWith(u"--"_s)) {
        if (!bench::takeLayoutFlag(args.takeFirst(), args, layout))
            return usage();
    }
    if (args.size() < 2)
        return usage();
    const QString outDir = args.takeFirst();
    return sendBatch(outDir, args, layout.panel.width(), layout.panel.height(), layout.settings);
}
