#include "album_commands.h"

#include "command_runner.h"
#include "command_support.h"
#include "console.h"
#include "imaging/serial_image_loader.h"
#include "models/device_model.h"
#include "models/picture_address.h"
#include "services/http_service.h"
#include "utils/file_write.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <qcoro/qcorotimer.h>

using namespace Qt::StringLiterals;

namespace quillora::cli::album_commands {

namespace {

/// A name the frame gave that can only be a file directly inside a folder: one the frame's
/// addresses carry exactly, without a backslash or a NUL.
bool isPlainFileName(const QString &name)
{
    return picture_address::isExactName(name) && !name.contains(u'\\') && !name.contains(QChar(0));
}

QString jsonText(const QJsonArray &array)
{
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Indented)).trimmed();
}

/// The entries of the album, page by page as the album browser asks for them, each name once.
QCoro::Task<QList<QJsonObject>> pictureEntries(CommandRunner &runner)
{
    HttpService &client = runner.http();
    const QString album = runner.invocation().album;
    QList<QJsonObject> entries;
    QSet<QString> seen;
    for (qint64 offset = 0;; offset += imagePageSize) {
        const QList<QJsonObject> page =
            co_await client.listGalleryImages(album, imagePageSize, offset);
        int fresh = 0;
        for (const QJsonObject &entry : page) {
            const std::optional<QString> name = entryName(entry);
            if (!name || seen.contains(*name))
                continue;
            seen.insert(*name);
            ++fresh;
            entries.append(entry);
        }
        // A short page is the last, as in the album browser. A page of nothing new means the
        // frame ignores the offset: asking on would never end.
        if (page.size() < imagePageSize || fresh == 0)
            break;
    }
    co_return entries;
}

/// Prints the names one a line, each as a terminal shows it safely. A name the frame's
/// addresses cannot carry exactly is skipped with a message; false when one was.
bool printNames(const QStringList &names, const QString &what)
{
    bool all = true;
    for (const QString &name : names) {
        if (picture_address::isExactName(name)) {
            Console::out(Console::safe(name));
            continue;
        }
        Console::err(u"quillora-cli: skipped %1 \"%2\": the name cannot be used exactly"_s.arg(
            what, Console::safe(name)));
        all = false;
    }
    return all;
}

} // namespace

QCoro::Task<QStringList> pictureNames(CommandRunner &runner)
{
    QCoro::Task<QList<QJsonObject>> listing = pictureEntries(runner);
    const QList<QJsonObject> entries = co_await std::move(listing);
    QStringList names;
    for (const QJsonObject &entry : entries)
        names.append(entryName(entry).value_or(QString()));
    co_return names;
}

QCoro::Task<int> albums(CommandRunner &runner)
{
    const QList<QJsonObject> entries = co_await runner.http().listGalleries();
    if (runner.invocation().json) {
        QJsonArray records;
        for (const QJsonObject &entry : entries)
            records.append(entry);
        Console::out(jsonText(records));
        co_return ExitSuccess;
    }
    QStringList names;
    for (const QJsonObject &entry : entries) {
        if (const std::optional<QString> name = entryName(entry))
            names.append(*name);
    }
    co_return printNames(names, u"album"_s) ? ExitSuccess : ExitFailed;
}

QCoro::Task<int> images(CommandRunner &runner)
{
    QCoro::Task<QList<QJsonObject>> listing = pictureEntries(runner);
    const QList<QJsonObject> entries = co_await std::move(listing);
    if (runner.invocation().json) {
        QJsonArray records;
        for (const QJsonObject &entry : entries)
            records.append(entry);
        Console::out(jsonText(records));
        co_return ExitSuccess;
    }
    QStringList names;
    for (const QJsonObject &entry : entries)
        names.append(entryName(entry).value_or(QString()));
    co_return printNames(names, u"picture"_s) ? ExitSuccess : ExitFailed;
}

std::optional<QString> readAlbumName(const OptionReading &reading)
{
    if (reading.positional.size() != 1 || reading.positional.constFirst().isEmpty())
        return u"give one album NAME"_s;
    return std::nullopt;
}

QCoro::Task<int> albumCreate(CommandRunner &runner)
{
    // As typed, as the Create Album dialog takes it.
    const QString name = runner.invocation().files.constFirst();
    co_await runner.http().createGallery(name);
    Console::out(tr("\"%1\" created").arg(name));
    co_return ExitSuccess;
}

QCoro::Task<int> albumDelete(CommandRunner &runner)
{
    const QString name = runner.invocation().files.constFirst();
    co_await runner.http().deleteGallery(name);
    Console::out(tr("\"%1\" deleted").arg(name));
    co_return ExitSuccess;
}

std::optional<QString> readPictureName(const OptionReading &reading)
{
    if (reading.positional.size() != 1 || reading.positional.constFirst().isEmpty())
        return u"give one picture NAME"_s;
    return std::nullopt;
}

QCoro::Task<int> imageDelete(CommandRunner &runner)
{
    const Invocation &run = runner.invocation();
    const QString name = run.files.constFirst();
    co_await runner.http().deleteImage(name, run.album);
    Console::out(tr("\"%1\" deleted").arg(name));
    co_return ExitSuccess;
}

std::optional<QString> readPull(const OptionReading &reading)
{
    if (reading.positional.size() != 1 || reading.positional.constFirst().isEmpty())
        return u"give the folder DIR to download into"_s;
    const QFileInfo folder(reading.positional.constFirst());
    if (folder.exists() && !folder.isDir())
        return u"'%1' is not a folder"_s.arg(reading.positional.constFirst());
    return std::nullopt;
}

QCoro::Task<int> pull(CommandRunner &runner)
{
    const Invocation &run = runner.invocation();
    const QDir folder(run.files.constFirst());
    if (!QDir().mkpath(folder.path()))
        co_return failed(u"Cannot create the folder '%1'"_s.arg(folder.path()));
    // The pictures cached for this frame, and only those, may be used: it is known by its
    // serial number.
    const DeviceModel device = co_await runner.http().getDeviceInfo();
    SerialImageLoader &loader = SerialImageLoader::instance();
    loader.setFrameIdentity(device.serialNumber());
    QCoro::Task<QStringList> listing = pictureNames(runner);
    const QStringList names = co_await std::move(listing);

    // The pictures come the way the album browser loads them: one at a time through the
    // picture loader, from the same addresses. Each is written whole under a temporary name
    // and renamed into place, never through a link; the cache keeps no second copy.
    int downloaded = 0;
    int present = 0;
    QStringList failures;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString &name = names.at(i);
        const QString shown = Console::safe(name);
        const QString progress =
            u"(%1/%2)"_s.arg(QString::number(i + 1), QString::number(names.size()));
        // The frame names the files: a name that is not a plain file name would put the file
        // somewhere else than the folder, or fetch another picture.
        if (!isPlainFileName(name)) {
            Console::err(
                u"quillora-cli: skipped \"%1\" %2: not a plain file name"_s.arg(shown, progress));
            failures.append(name);
            continue;
        }
        const QString target = folder.filePath(name);
        const QFileInfo there(target);
        if (there.isSymLink()) {
            Console::err(u"quillora-cli: skipped %1 %2: a symbolic link is in its place"_s.arg(
                shown, progress));
            failures.append(name);
            continue;
        }
        if (there.exists()) {
            Console::err(u"Skipped %1 %2: already there"_s.arg(shown, progress));
            ++present;
            continue;
        }
        Console::err(u"Downloading %1 %2..."_s.arg(shown, progress));
        QCoro::Task<std::optional<QByteArray>> loading = loader.loadImage(
            picture_address::of(runner.host(), run.album, name), SerialImageLoader::Keep::Nothing);
        const std::optional<QByteArray> bytes = co_await std::move(loading);
        if (!bytes) {
            Console::err(u"quillora-cli: Failed to download %1"_s.arg(shown));
            failures.append(name);
            continue;
        }
        try {
            file_write::writeFile(target, *bytes, file_write::Existing::KeepOrFail);
        } catch (const Error &error) {
            Console::err(u"quillora-cli: "_s + Console::safe(error.message()));
            failures.append(name);
            continue;
        }
        ++downloaded;
    }
    // The loader rests a moment after each download; the run ends once it is idle.
    while (loader.isProcessing())
        co_await QCoro::sleepFor(SerialImageLoader::pause);
    Console::out(tr("Downloaded %1 of %2 pictures into %3 (%4 already there)")
                     .arg(QString::number(downloaded), QString::number(names.size()),
                          QDir::toNativeSeparators(folder.path()), QString::number(present)));
    if (!failures.isEmpty())
        co_return failed(tr("%1 pictures could not be downloaded").arg(failures.size()));
    co_return ExitSuccess;
}

} // namespace quillora::cli::album_commands
