// Runs the optimizer on one file, as a whole process, so that it can be timed against other
// implementations of the same pipeline, or prints the PSNR between two pictures. It loads only
// what the optimizer needs (the batch, which sends, is optimize_batch).
//   --no-shrink  decode JPEGs at full size (the full-size reference pipeline)
//   --serial     every step one after the other on one thread (no bands)
//   --no-split   no second decoder for the lower part of the picture
#include "imaging/image_processor.h"
#include "utils/errors.h"
#include "utils/huge_buffer.h"

#include "layout_flags.h"
#include "test_pictures.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>

#include <cmath>
#include <cstdio>

using namespace Qt::StringLiterals;
using namespace quillora;

namespace {

int usage()
{
    std::fprintf(stderr, "usage: optimize_picture [--contain] [--landscape] [--panel WxH] "
                         "[--no-shrink] [--serial] [--no-split] IN OUT\n"
                         "       optimize_picture --psnr A B\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.value(0) == u"--psnr") {
        if (args.size() != 3)
            return usage();
        const QImage a(args[1]);
        const QImage b(args[2]);
        if (a.isNull() || b.isNull() || a.size() != b.size()) {
            std::fprintf(stderr, "cannot compare these pictures\n");
            return 1;
        }
        std::printf("%.2f\n", test::psnr(a, b));
        return 0;
    }

    bench::Layout layout;
    OptimizeOptions options;
    while (!args.isEmpty() && args.first().startsWith(u"--"_s)) {
        const QString flag = args.takeFirst();
        if (bench::takeLayoutFlag(flag, args, layout))
            continue;
        if (flag == u"--no-shrink")
            options.shrinkOnLoad = false;
        else if (flag == u"--serial")
            options.bands = false;
        else if (flag == u"--no-split")
            options.splitDecode = false;
        else
            return usage();
    }
    if (args.size() != 2)
        return usage();

    QFile in(args[0]);
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(args[0]));
        return 1;
    }
    try {
        QString error;
        const std::shared_ptr<const FileBytes> bytes = FileBytes::readAll(in, &error);
        if (!error.isEmpty()) {
            std::fprintf(stderr, "cannot read %s: %s\n", qPrintable(args[0]), qPrintable(error));
            return 1;
        }
        const OptimizeResult result = ImageProcessor::optimizeImageNow(
            bytes->bytes(), layout.panel.width(), layout.panel.height(), layout.settings, options);
        QFile out(args[1]);
        if (!out.open(QIODevice::WriteOnly) || out.write(result.bytes) != result.bytes.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(args[1]));
            return 1;
        }
    } catch (const Error &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.toString()));
        return 1;
    }
    return 0;
}
