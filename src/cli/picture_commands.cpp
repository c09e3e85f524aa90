#include "picture_commands.h"

#include "command_runner.h"
#include "command_support.h"
#include "console.h"
#include "imaging/color_filter.h"
#include "imaging/editor_geometry.h"
#include "imaging/picture_cache.h"
#include "models/device_model.h"
#include "progress_line.h"
#include "services/http_service.h"
#include "services/picture_sender.h"
#include "services/transfer.h"
#include "sim/demo_fleet.h"
#include "utils/async.h"
#include "utils/file_write.h"

#include <QBuffer>
#include <QCommandLineParser>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using namespace Qt::StringLiterals;

namespace quillora::cli::picture_commands {

namespace {

/// The image editor's slider bounds.
constexpr int adjustmentLimit = 100;
constexpr int maxRotation = 360;

QString filterIds()
{
    return ColorFilterManager::filterNames().join(u", "_s);
}

/// How the picture is laid onto the panel, and the image editor's edits.
QList<QCommandLineOption> displayAndEditOptions()
{
    QList<QCommandLineOption> options{
        QCommandLineOption(u"orientation"_s,
                           u"How the frame hangs: portrait (default) or landscape."_s,
                           u"portrait|landscape"_s),
        QCommandLineOption(u"fill"_s,
                           u"cover (default) crops the picture to fill the panel; contain fits "
                           u"it whole on a margin."_s,
                           u"cover|contain"_s),
        QCommandLineOption(u"color"_s,
                           u"The margin colour of contain: #FFFFFF (default) or #000000."_s,
                           u"#FFFFFF|#000000"_s),
        QCommandLineOption(u"filter"_s, u"The image editor's colour filter: %1."_s.arg(filterIds()),
                           u"ID"_s),
        QCommandLineOption(u"intensity"_s,
                           u"The filter's strength in percent, 0 to 100 (default 100)."_s,
                           u"PERCENT"_s),
    };
    // One option per adjustment slider of the editor, in its order.
    for (const QString &name : EditOptions::adjustmentNames())
        options.append(QCommandLineOption(
            name, u"The editor's %1 slider, -100 to 100 (default 0)."_s.arg(name), u"N"_s));
    options.append(QCommandLineOption(u"rotate"_s,
                                      u"Turn the picture by DEGREES clockwise within the panel, "
                                      u"-360 to 360 (decimals allowed)."_s,
                                      u"DEGREES"_s));
    options.append(
        QCommandLineOption(u"flip-horizontal"_s, u"Mirror the picture left to right."_s));
    options.append(QCommandLineOption(u"flip-vertical"_s, u"Mirror the picture top to bottom."_s));
    return options;
}

std::optional<QString> readDisplayAndEdits(const OptionReading &reading)
{
    const QCommandLineParser &parser = reading.parser;
    Invocation &run = reading.run;
    if (parser.isSet(u"orientation"_s)) {
        const QString value = parser.value(u"orientation"_s);
        if (value != u"portrait" && value != u"landscape")
            return u"--orientation takes portrait or landscape"_s;
        run.display.orientation = value;
    }
    if (parser.isSet(u"fill"_s)) {
        const QString value = parser.value(u"fill"_s);
        if (value != u"cover" && value != u"contain")
            return u"--fill takes cover or contain"_s;
        run.display.fillMode = value;
    }
    if (parser.isSet(u"color"_s)) {
        // The two margin colours the application offers.
        const QString value = parser.value(u"color"_s).toUpper();
        if (value != u"#FFFFFF" && value != u"#000000")
            return u"--color takes #FFFFFF or #000000"_s;
        run.display.fillColor = value;
    }

    // The edits the image editor would make, only when one is asked for: without them the
    // picture goes the way it always has.
    EditOptions edits;
    bool edited = false;
    const bool filtered = parser.isSet(u"filter"_s);
    if (filtered) {
        const QString id = parser.value(u"filter"_s);
        if (!ColorFilterManager::filterNames().contains(id))
            return u"--filter takes one of %1"_s.arg(filterIds());
        edits.selectedFilter = id;
        edited = true;
    }
    if (parser.isSet(u"intensity"_s)) {
        if (!filtered)
            return u"--intensity needs --filter"_s;
        const std::optional<double> value =
            reading::boundedNumber(parser.value(u"intensity"_s), 0, 100);
        if (!value)
            return u"--intensity takes a percentage from 0 to 100"_s;
        edits.filterIntensities.insert(edits.selectedFilter, *value);
    } else if (filtered) {
        // The editor's strength for a chosen filter: full.
        edits.filterIntensities.insert(edits.selectedFilter, 100.0);
    }
    for (const QString &name : EditOptions::adjustmentNames()) {
        if (!parser.isSet(name))
            continue;
        const std::optional<double> value =
            reading::boundedNumber(parser.value(name), -adjustmentLimit, adjustmentLimit);
        if (!value)
            return u"--%1 takes a number from -100 to 100"_s.arg(name);
        edits.adjustments.insert(name, *value);
        edited = true;
    }
    if (parser.isSet(u"rotate"_s)) {
        const std::optional<double> value =
            reading::boundedNumber(parser.value(u"rotate"_s), -maxRotation, maxRotation);
        if (!value)
            return u"--rotate takes degrees from -360 to 360"_s;
        edits.rotation = editor_geometry::normalizeRotation(*value);
        edited = true;
    }
    if (parser.isSet(u"flip-horizontal"_s)) {
        edits.horizontalFlip = true;
        edited = true;
    }
    if (parser.isSet(u"flip-vertical"_s)) {
        edits.verticalFlip = true;
        edited = true;
    }
    if (edited)
        run.edits = edits;
    return std::nullopt;
}

/// Whether --album is on the frame. A missing one may be created only when it is "default"
/// (which the application keeps on every frame) or with --create-album; otherwise a missing album
/// fails with a message that says so.
QCoro::Task<bool> albumExists(CommandRunner &runner)
{
    const Invocation &run = runner.invocation();
    const QList<QJsonObject> albums = co_await runner.http().listGalleries();
    const bool exists = std::any_of(albums.cbegin(), albums.cend(), [&run](const QJsonObject &a) {
        return entryName(a) == run.album;
    });
    if (!exists && !run.createAlbum && run.album != u"default")
        throw UserError(
            tr("Album \"%1\" does not exist on the frame (add --create-album to create it)")
                .arg(run.album));
    co_return exists;
}

/// Whether `a` and `b` name the same file, also through links (the same file on the same
/// device); false when either does not exist.
bool isSameFile(const QString &a, const QString &b)
{
#ifdef Q_OS_UNIX
    struct stat first = {};
    struct stat second = {};
    return ::stat(QFile::encodeName(a).constData(), &first) == 0 &&
           ::stat(QFile::encodeName(b).constData(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
#else
    const QString canonical = QFileInfo(a).canonicalFilePath();
    return !canonical.isEmpty() && canonical == QFileInfo(b).canonicalFilePath();
#endif
}

/// Whether a picture of a batch decodes (in small, which still reads all of a JPEG's data): a
/// batch where none does sends nothing. One file is read at a time.
bool decodes(const PictureSender::Source &source)
{
    if (source.path.isEmpty())
        return PictureCache::decodes(source.bytes);
    QFile file(source.path);
    return file.open(QIODevice::ReadOnly) && PictureCache::decodes(file.readAll());
}

} // namespace

QList<QCommandLineOption> sendOptions()
{
    return QList<QCommandLineOption>{QCommandLineOption(
               u"create-album"_s,
               u"Create the --album on the frame when it does not exist yet."_s)} +
           displayAndEditOptions();
}

std::optional<QString> readSend(const OptionReading &reading)
{
    reading.run.createAlbum = reading.parser.isSet(u"create-album"_s);
    if (std::optional<QString> complaint = readDisplayAndEdits(reading))
        return complaint;
    if (reading.positional.isEmpty())
        return u"give at least one picture FILE"_s;
    return std::nullopt;
}

QStringList sendInputs(const Invocation &run)
{
    return run.files;
}

QCoro::Task<int> send(CommandRunner &runner)
{
    const Invocation &run = runner.invocation();
    HttpService &client = runner.http();
    // The pictures are fitted to the panel the frame reports.
    const DeviceModel device = co_await client.getDeviceInfo();
    PictureSender::requireValidPanelSize(device.screenWidth(), device.screenHeight());
    const int width = int(device.screenWidth());
    const int height = int(device.screenHeight());
    const qsizetype count = run.files.size();
    // On a terminal, one line shows what the frame has taken of the upload.
    Transfer transfer;
    ProgressLine line;
    line.follow(transfer);

    // The optimizer's files are the sequence's own: they go once the frame has them (or has
    // refused them), so that a daily run does not fill the temporary folder.
    int sent = 0;
    std::optional<QString> failure;
    if (count == 1) {
        // One picture goes the way the send-image screen sends it; it is made ready before
        // anything reaches the frame (a missing album is created only then).
        const bool exists = co_await albumExists(runner);
        Console::err(tr("Sending..."));
        const QString &file = run.files.constFirst();
        QString prepared;
        try {
            QByteArray bytes = readInput(file);
            QCoro::Task<QString> preparing =
                PictureSender::prepare(std::move(bytes), width, height, run.display, 0, run.edits);
            prepared = co_await std::move(preparing);
        } catch (const BadInput &) {
            throw;
        } catch (const Error &error) {
            // A picture that cannot be made ready is the user's file, not the frame's doing.
            throw BadInput(u"%1: %2"_s.arg(shownName(file), error.message()));
        }
        try {
            if (!exists)
                co_await client.createGallery(run.album);
            line.start(tr("Uploading"));
            co_await client.uploadImageFile(prepared, run.album, &transfer);
            sent = 1;
        } catch (const Error &error) {
            failure = error.message();
        }
        file_write::removeFile(prepared);
    } else {
        // Several go the way the upload dialog sends a batch, each file read when its turn
        // comes. Before anything reaches the frame, each is decoded once: when none of them
        // is a picture, nothing is sent (not even the album made).
        const bool exists = co_await albumExists(runner);
        QList<PictureSender::Source> pictures;
        int readable = 0;
        for (const QString &file : std::as_const(run.files)) {
            PictureSender::Source source;
            if (file == standardStream)
                source.bytes = readStandardInput();
            else
                source.path = file;
            if (decodes(source))
                ++readable;
            pictures.append(std::move(source));
        }
        if (readable == 0)
            throw BadInput(
                u"none of the %1 pictures could be processed; nothing was sent"_s.arg(count));
        if (!exists)
            co_await client.createGallery(run.album);
        const QStringList &files = run.files;
        QStringList skipped;
        PictureSender::BatchProgress progress = [&files, &skipped,
                                                 &line](const PictureSender::BatchEvent &event) {
            using Kind = PictureSender::BatchEvent::Kind;
            const QString file = event.index >= 0 && event.index < files.size()
                                     ? shownName(files.at(event.index))
                                     : QString();
            switch (event.kind) {
            case Kind::Optimizing:
                Console::err(tr("Optimizing %1 (%2/%3)...")
                                 .arg(Console::safe(QFileInfo(file).fileName()),
                                      QString::number(event.index + 1),
                                      QString::number(files.size())));
                break;
            case Kind::Skipped:
                // Named as the user gave it, and counted from 1 as the progress lines are.
                Console::err(u"quillora-cli: skipped picture %1 of %2, %3: %4"_s.arg(
                    QString::number(event.index + 1), QString::number(files.size()),
                    Console::safe(file), Console::safe(event.error)));
                skipped.append(file);
                break;
            case Kind::Uploading:
                Console::err(tr("Uploading..."));
                line.start(tr("Uploading"));
                break;
            }
        };
        try {
            QCoro::Task<int> sending = PictureSender::sendBatch(
                PictureSender::batchThrough(client, &transfer), std::move(pictures), width, height,
                run.display, run.album, std::move(progress), run.edits);
            sent = co_await std::move(sending);
        } catch (const Error &error) {
            // None of the pictures could be made ready: nothing was sent, and the fault is
            // in the files given.
            if (skipped.size() == count)
                throw BadInput(
                    u"none of the %1 pictures could be processed; nothing was sent"_s.arg(count));
            qDebug().noquote() << "Upload error:" << error.message();
            failure = tr("Unable to upload images.");
        }
        if (!failure && !skipped.isEmpty()) {
            // The rest went: said on standard output, and the run still fails.
            Console::out(tr("Successfully uploaded %1 images").arg(sent));
            co_return failed(u"%1 of %2 pictures were skipped: %3"_s.arg(
                QString::number(skipped.size()), QString::number(count),
                Console::safe(skipped.join(u", "_s))));
        }
    }
    line.clear();
    if (failure)
        co_return failed(*failure);
    if (count == 1)
        Console::out(tr("Image sent successfully"));
    else
        Console::out(tr("Successfully uploaded %1 images").arg(sent));
    co_return ExitSuccess;
}

QList<QCommandLineOption> optimizeOptions()
{
    return displayAndEditOptions() +
           QList<QCommandLineOption>{
               QCommandLineOption(u"width"_s, u"The panel's width in pixels."_s, u"W"_s),
               QCommandLineOption(u"height"_s, u"The panel's height in pixels."_s, u"H"_s)};
}

std::optional<QString> readOptimize(const OptionReading &reading)
{
    if (std::optional<QString> complaint = readDisplayAndEdits(reading))
        return complaint;
    const QCommandLineParser &parser = reading.parser;
    Invocation &run = reading.run;
    const bool width = parser.isSet(u"width"_s);
    if (width != parser.isSet(u"height"_s) || (!width && !run.demo))
        return u"--width and --height are required"_s;
    if (width) {
        const std::optional<int> w = reading::boundedInt(parser.value(u"width"_s), 1, 65535);
        const std::optional<int> h = reading::boundedInt(parser.value(u"height"_s), 1, 65535);
        if (!w || !h)
            return u"--width and --height take whole numbers from 1 to 65535"_s;
        run.width = *w;
        run.height = *h;
    }
    if (reading.positional.size() != 2)
        return u"give the picture IN and the JPEG file OUT"_s;
    const QString &in = reading.positional.at(0);
    const QString &out = reading.positional.at(1);
    if (in != standardStream && out != standardStream && isSameFile(in, out))
        return u"'%1' is the picture IN: give another file OUT, the input is never written over"_s
            .arg(out);
    return std::nullopt;
}

QCoro::Task<int> optimize(CommandRunner &runner)
{
    const Invocation &run = runner.invocation();
    int width = run.width;
    int height = run.height;
    if (width == 0) { // --demo: the demo frame's panel, without starting the demo frames
        width = sim::DemoFleet::livingRoomPanel.width();
        height = sim::DemoFleet::livingRoomPanel.height();
    }
    const QString &in = run.files.at(0);
    const QString &out = run.files.at(1);
    // What `send` would upload for this picture.
    auto work = [input = readPictureInput(in), width, height, display = run.display,
                 edits = run.edits] {
        return PictureSender::optimizedNow(input->bytes(), width, height, display, edits);
    };
    QByteArray jpeg;
    try {
        QCoro::Task<QByteArray> optimizing = runInPool<QByteArray>(std::move(work));
        jpeg = co_await std::move(optimizing);
    } catch (const Error &error) {
        throw BadInput(u"%1: %2"_s.arg(shownName(in), error.message()));
    }
    if (out == standardStream) {
        // A failed standard output ends the run with its own message.
        co_return Console::outBytes(jpeg) ? ExitSuccess : ExitFailed;
    }
    // Written whole under a temporary name and renamed: a full disk leaves the old file.
    file_write::writeFile(out, jpeg);
    co_return ExitSuccess;
}

} // namespace quillora::cli::picture_commands
