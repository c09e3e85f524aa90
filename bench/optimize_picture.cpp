// Runs the optimizer on one file, as a whole process, so that it can be timed against other
// implementations of the same pipeline; or prints the PSNR between two pictures.
#include "utils/errors.h"
#include "utils/image_processor.h"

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
                         "[--no-shrink] IN OUT\n       optimize_picture --psnr A B\n");
    return 2;
}

double psnr(const QImage &a, const QImage &b)
{
    double sum = 0.0;
    for (int y = 0; y < a.height(); ++y) {
        const auto *pa = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *pb = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const int dr = qRed(pa[x]) - qRed(pb[x]), dg = qGreen(pa[x]) - qGreen(pb[x]),
                      db = qBlue(pa[x]) - qBlue(pb[x]);
            sum += dr * dr + dg * dg + db * db;
        }
    }
    const double mse = sum / (3.0 * a.width() * a.height());
    return mse == 0.0 ? INFINITY : 10.0 * std::log10(255.0 * 255.0 / mse);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.value(0) == u"--psnr") {
        if (args.size() != 3)
            return usage();
        const QImage a = QImage(args[1]).convertToFormat(QImage::Format_RGB32);
        const QImage b = QImage(args[2]).convertToFormat(QImage::Format_RGB32);
        if (a.isNull() || b.isNull() || a.size() != b.size()) {
            std::fprintf(stderr, "cannot compare these pictures\n");
            return 1;
        }
        std::printf("%.2f\n", psnr(a, b));
        return 0;
    }

    DisplaySettings settings;
    OptimizeOptions options;
    int width = 1200, height = 1600;
    while (!args.isEmpty() && args.first().startsWith(u"--"_s)) {
        const QString flag = args.takeFirst();
        if (flag == u"--contain")
            settings.fillMode = u"contain"_s;
        else if (flag == u"--landscape")
            settings.orientation = u"landscape"_s;
        else if (flag == u"--no-shrink")
            options.shrinkOnLoad = false;
        else if (flag == u"--panel" && !args.isEmpty()) {
            const QStringList wh = args.takeFirst().split(u'x');
            width = wh.value(0).toInt();
            height = wh.value(1).toInt();
        } else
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
        const OptimizeResult result =
            ImageProcessor::optimizeImageNow(in.readAll(), width, height, settings, options);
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
