/*
 * Turns a picture's bytes into a JPEG of the panel's size and stores such JPEGs under time-based
 * names in a per-user folder. By default, optimizeImageNow() sends a JPEG with a readable header
 * to optimizeJpeg() with a finished plan. Other input is decoded whole, laid out by processCover()
 * or processContain(), brought to the panel's axes and encoded twice, at quality 100 and then 85.
 * The coroutines do their work through runInPool() on copies of their arguments, and the folder's
 * path is cached behind a mutex.
 */
#include "image_processor.h"

#include "imaging/dihedral.h"
#include "imaging/fit_layout.h"
#include "imaging/imaging_log.h"
#include "imaging/jpeg_codec.h"
#include "imaging/jpeg_pipeline.h"
#include "imaging/picture_decoder.h"
#include "imaging/resampler.h"
#include "utils/async.h"
#include "utils/errors.h"
#include "utils/file_write.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <optional>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace quillora {

using namespace imaging;

namespace {

// ---------------------------------------------------------------------------------------------
// The layout: the decoded picture resampled straight into its place on the panel, turned on the
// way by blit().

void checkResizable(QSize resized)
{
    // The layout rules give a zero size for a picture far thinner than the panel; there is no
    // picture to draw then.
    if (resized.width() < 1 || resized.height() < 1)
        throw Error(u"Cannot resize the image to %1 × %2"_s.arg(QString::number(resized.width()),
                                                                QString::number(resized.height())));
}

/// Cover: the picture resized so that it covers tW × tH, and the centred tW × tH of it.
QImage processCover(const Picture &picture, int tW, int tH)
{
    const Fit fit = coverFit(picture.size(), tW, tH);
    checkResizable(fit.resized);
    // The fit is in upright axes while the stored pixels are not turned yet, so size and rectangle
    // go back through the inverse turn. With a quarter turn, a 2133 × 1600 fit is 1600 × 2133 in
    // stored axes.
    const Dihedral back = picture.turn.inverse();
    const QSize storedResized = back.map(fit.resized);
    const QRect storedRect = back.map(fit.rect, fit.resized);
    QElapsedTimer clock;
    clock.start();
    // Only the kept rectangle is requested, and blit() then turns that part as it copies it.
    const QImage part = resampleRegion(picture.stored, storedResized, storedRect);
    qCDebug(lcImage) << "resampled in" << clock.restart() << "ms";
    QImage out = allocateImage(QSize(tW, tH), QImage::Format_RGB888);
    if (out.isNull())
        throw std::bad_alloc();
    blit(part, picture.turn, out, QRect(0, 0, tW, tH));
    return out;
}

/// Contain: the picture resized to fit tW × tH, centred on a tW × tH image of `fill`.
QImage processContain(const Picture &picture, int tW, int tH, QColor fill)
{
    const Fit fit = containFit(picture.size(), tW, tH);
    checkResizable(fit.resized);
    const Dihedral back = picture.turn.inverse();
    const QSize storedResized = back.map(fit.resized);
    // Contain crops nothing, so the region is the whole resized picture.
    const QImage part =
        resampleRegion(picture.stored, storedResized, QRect(QPoint(0, 0), storedResized));
    QImage out = allocateImage(QSize(tW, tH), QImage::Format_RGB888);
    if (out.isNull())
        throw std::bad_alloc();
    // The fill must come before blit(), or it would paint over the picture; what stays visible of
    // it is the margin around fit.rect.
    out.fill(fill);
    blit(part, picture.turn, out, fit.rect);
    return out;
}

// ---------------------------------------------------------------------------------------------
// Private temporary files.

/// Creates (or checks) the application's private folder under the temporary directory: a real
/// directory, ours, with no access for anybody else. A folder someone else planted under that
/// name is never used; a fresh random one replaces it.
QString makePrivateFolder()
{
    const QString base = QDir::tempPath();
#ifdef Q_OS_UNIX
    // The effective user id in the name keeps the folders of different users apart in a shared
    // temporary directory.
    const QString path = base + u"/quillora-"_s + QString::number(::geteuid());
    const QByteArray native = QFile::encodeName(path);
    // EEXIST is the normal case after the first run. Other failures are only logged, because the
    // checks below decide whether the path is used.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        qCWarning(lcImage) << "Cannot create" << path << std::strerror(errno);
    struct stat st = {};
    // lstat() does not follow symbolic links, so a link to a directory fails the S_ISDIR test.
    if (::lstat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()) {
        if ((st.st_mode & 077) != 0)
            ::chmod(native.constData(), 0700);
        // The mode is read again because the result of chmod() is not looked at: the path is
        // returned only once the group and other bits are really clear.
        if (::lstat(native.constData(), &st) == 0 && (st.st_mode & 077) == 0)
            return path;
    }
    qCWarning(lcImage) << path << "is not a private folder of this user; using a new one";
#else
    const QString path = base + u"/quillora"_s;
    if (QDir().mkpath(path)) {
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
#endif
    QTemporaryDir fresh(base + u"/quillora-XXXXXX"_s); // created 0700
    if (!fresh.isValid())
        throw Error(u"Cannot create a temporary folder: "_s + fresh.errorString());
    // Otherwise the destructor would delete the folder on return, and the path handed out would
    // lead nowhere.
    fresh.setAutoRemove(false);
    return fresh.path();
}

} // namespace

// ---------------------------------------------------------------------------------------------

OptimizeResult ImageProcessor::optimizeImageNow(const QByteArray &bytes, int screenWidth,
                                                int screenHeight, const DisplaySettings &settings,
                                                const OptimizeOptions &options)
{
    // Checked before any layout, which divides by these sizes.
    if (screenWidth < 1 || screenHeight < 1)
        throw Error(u"The frame reported no panel size (%1 × %2)"_s.arg(
            QString::number(screenWidth), QString::number(screenHeight)));
    const bool landscape = settings.isLandscape();
    // The same swap as in panelLayout(), needed here for the path that decodes the whole picture.
    const int tW = landscape ? screenHeight : screenWidth;
    const int tH = landscape ? screenWidth : screenHeight;
    const bool cover = settings.isCover();
    // The colour text is parsed for contain only, so malformed text cannot make a cover layout
    // fail.
    const QColor fill = cover ? QColor(Qt::white) : parseColor(settings.fillColor);

    // The size the layout resizes a picture of upright size s to, upright.
    auto neededFor = [&](QSize s) {
        return panelLayout(s, screenWidth, screenHeight, landscape, cover).neededUpright();
    };

    if (options.bands) {
        // Without a header the bytes go on to the whole-picture path below, which is not limited
        // to JPEG.
        if (const std::optional<JpegHeader> header = readJpegHeader(bytes)) {
            JpegPlan plan;
            plan.stored = header->stored;
            plan.upright = header->upright;
            plan.layout = panelLayout(plan.upright.map(plan.stored), screenWidth, screenHeight,
                                      landscape, cover);
            // Refuses a zero-sized layout before any pixels are decoded.
            checkResizable(plan.layout.fit.resized);
            plan.fill = fill;
            // The needed size is turned back because shrinkEighths() compares it with the stored
            // one. An upright 4000 × 3000 JPEG covering a 1200 × 1600 portrait panel is turned and
            // needs 1600 × 1200: 3/8 gives only 1500 × 1125, so 4/8 is chosen. 8 means full size.
            plan.eighths =
                options.shrinkOnLoad
                    ? shrinkEighths(plan.stored,
                                    plan.upright.inverse().map(plan.layout.neededUpright()))
                    : 8;
            plan.splitDecode = options.splitDecode;
            plan.splitWhenBusy = options.splitWhenBusy;
            return {optimizeJpeg(bytes, plan)};
        }
    }

    QElapsedTimer clock;
    clock.start();
    // neededFor is passed as a function because the picture's upright size is not known here yet.
    Picture picture = decodeStored(bytes, options.shrinkOnLoad, !cover, neededFor);
    qCDebug(lcImage) << "decoded" << picture.storedFullSize << "as"
                     << QSize(picture.stored.width(), picture.stored.height())
                     << picture.stored.format() << "in" << clock.restart() << "ms";

    QImage result;
    if (cover) {
        // The turn must happen before processCover(), which fits picture.size() as it finds it and
        // makes no such decision itself.
        if (panelLayout(picture.size(), screenWidth, screenHeight, landscape, cover).turnsPicture)
            picture = picture.turnedClockwise();
        result = processCover(picture, tW, tH);
    } else {
        result = processContain(picture, tW, tH, fill);
    }
    picture = {}; // the decoded picture is no longer needed
    qCDebug(lcImage) << "laid out in" << clock.restart() << "ms";

    QByteArray done;
    if (!options.bands) {
        // The steps one after the other, as written down.
        if (landscape)
            result = turned(result, Dihedral::quarterTurn());
        const QByteArray first = encodeJpeg(result.constBits(), result.width(),
                                            int(result.bytesPerLine()), result.height(), 100);
        // result doubles as the scratch image: reencodeJpeg() decodes the first JPEG over its
        // pixels, so the layout is gone afterwards. That is harmless only because the first
        // encoding has finished.
        done = reencodeJpeg(first, 85, result);
    } else {
        // The panel's rows turned out of the layout as the encoder takes them; the second
        // encoding runs beside the first.
        const Dihedral toPanel = landscape ? Dihedral::quarterTurn() : Dihedral();
        // A landscape layout of 1600 × 1200 is 1200 × 1600 here, the panel's own width and height.
        const QSize panel = toPanel.map(result.size());
        // Capturing by reference works because encodeThenReencode() joins its thread before it
        // returns. The maker always returns true, so the empty result for a maker that gave up
        // does not arise.
        const RowMaker rows = [&](int y, int count, uchar *out, qsizetype pitch) {
            blitRows(result, toPanel, QRect(QPoint(0, 0), panel), y, y + count, out, pitch);
            return true;
        };
        done = encodeThenReencode(panel.width(), panel.height(), rows, 100, 85);
    }
    qCDebug(lcImage) << "encoded twice in" << clock.restart() << "ms";
    return {done};
}

QCoro::Task<OptimizeResult> ImageProcessor::optimizeImage(QByteArray bytes, int screenWidth,
                                                          int screenHeight,
                                                          DisplaySettings settings)
{
    // Captured by value because the work runs on another thread; copying a QByteArray shares its
    // data and does not duplicate the picture.
    auto work = [bytes, screenWidth, screenHeight, settings] {
        return optimizeImageNow(bytes, screenWidth, screenHeight, settings);
    };
    QCoro::Task<OptimizeResult> task = runInPool<OptimizeResult>(work);
    co_return co_await std::move(task);
}

QString ImageProcessor::temporaryFolder()
{
    static std::mutex mutex;
    static QString folder;
    const std::lock_guard lock(mutex);
    // The folder is looked for on every call, since it may be removed while the application runs.
    // Holding the lock through the creation keeps two threads from each making one.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = makePrivateFolder();
    return folder;
}

QCoro::Task<QString> ImageProcessor::saveOptimizedImage(QByteArray jpeg, DisplaySettings settings,
                                                        int index)
{
    const QString suffix = generateFilenameSuffix(settings);
    auto work = [jpeg, suffix, index] {
        const QString folder = temporaryFolder();
        // The index gives pictures saved in the same millisecond different starting names: at time
        // 5000, indexes 0 and 2 start at 5000 and 5002.
        const qint64 stamp = QDateTime::currentMSecsSinceEpoch() + index;
        // A name can only be taken by an earlier call in the same millisecond: try the next ones.
        for (qint64 n = stamp; n < stamp + 1000; ++n) {
            const QString path = folder + u'/' + QString::number(n) + suffix + u".jpg"_s;
            // False counts as a name already taken and moves on; after 1000 names the search ends
            // with the error below.
            if (file_write::createTrackedFile(path, jpeg))
                return path;
        }
        throw Error(u"Cannot find a free file name in "_s + folder);
    };
    QCoro::Task<QString> task = runInPool<QString>(work);
    co_return co_await std::move(task);
}

QString ImageProcessor::generateFilenameSuffix(const DisplaySettings &settings)
{
    const QString o = settings.isLandscape() ? u"L"_s : u"P"_s;
    // Cover leaves no margin to fill, so the name carries no colour.
    if (settings.isCover())
        return u"_"_s + o;
    QString color = settings.fillColor;
    const qsizetype hash = color.indexOf(u'#');
    if (hash >= 0)
        color.remove(hash, 1);
    // Upper case matters: pictureSentTime() accepts only 0–9 and A–F in this place. "#ff8800" in
    // landscape gives "_CONTAINFF8800_L".
    return u"_CONTAIN"_s + color.toUpper() + u"_"_s + o;
}

QColor ImageProcessor::parseColor(QStringView text)
{
    QString digits = text.toString();
    const qsizetype hash = digits.indexOf(u'#');
    if (hash >= 0)
        digits.remove(hash, 1);
    bool ok = false;
    const qlonglong v = digits.toLongLong(&ok, 16);
    // toLongLong() accepts a "0x" prefix in base 16, so that form has to be refused separately.
    if (!ok || digits.isEmpty() || digits.startsWith(u"0x"_s, Qt::CaseInsensitive))
        throw Error(u"FormatException: Invalid radix-16 number: \"%1\""_s.arg(digits));
    // Only the low 24 bits count: "FF102030" gives red 16, green 32 and blue 48.
    return QColor(int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF));
}

} // namespace quillora
