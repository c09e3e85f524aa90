/*
 * Holds a batch of pictures with one set of display settings and sends it to the connected device.
 * Each entry gets an id on being added, and later work such as checks and edits finds its row by
 * that id, since rows move when others are removed. New entries are test-decoded in a thread pool,
 * and those with a problem stay in the batch but are left out when sending. The coroutines can
 * outlive the session, so they test a QPointer after a wait before using members.
 */
#include "image_upload_session.h"

#include "imaging/editor_geometry.h"
#include "imaging/picture_decoder.h"
#include "providers/device_provider.h"
#include "services/picture_sender.h"
#include "session/send_image_session.h"
#include "utils/async.h"
#include "utils/debug_lines.h"
#include "utils/errors.h"

#include <QFileInfo>
#include <QLoggingCategory>

#include <algorithm>
#include <exception>

using namespace Qt::StringLiterals;

namespace quillora {

namespace {
Q_LOGGING_CATEGORY(lcUpload, "quillora.upload", quillora::debugLinesFrom)
} // namespace

double ImageUploadSession::deviceAspectRatio(const std::optional<DeviceModel> &device,
                                             const DisplaySettings &settings)
{
    // Without a device the shape is 3 to 4, whatever orientation is set.
    if (!device)
        return 0.75;
    const int width = int(device->screenWidth());
    const int height = int(device->screenHeight());
    // An unknown panel is drawn upright in both orientations.
    if (width == 0 || height == 0)
        return 0.75;
    return editor_geometry::frameAspectRatio(settings.isLandscape(), width, height);
}

QStringList ImageUploadSession::filterImageFiles(const QStringList &paths)
{
    QStringList pictures;
    // Goes by the file name alone; the content is tested later by check(). Order and duplicates
    // are kept.
    std::copy_if(paths.cbegin(), paths.cend(), std::back_inserter(pictures),
                 [](const QString &path) { return SendImageSession::isImageFileName(path); });
    return pictures;
}

ImageUploadSession::ImageUploadSession(DeviceProvider &devices, QString galleryName,
                                       QObject *parent)
    : QObject(parent)
    , m_devices(&devices)
    , m_galleryName(std::move(galleryName))
{}

qsizetype ImageUploadSession::indexOf(quint64 id) const
{
    // Gives -1 when the entry is gone, which callers must test before using the row.
    for (qsizetype i = 0; i < m_entries.size(); ++i)
        if (m_entries.at(i).id == id)
            return i;
    return -1;
}

double ImageUploadSession::deviceAspectRatio() const
{
    // Used when there is no provider, so that the overload above falls back to 0.75.
    static const std::optional<DeviceModel> none;
    return deviceAspectRatio(m_devices ? m_devices->connectedDevice() : none, m_displaySettings);
}

void ImageUploadSession::append(const QList<ImageItem> &items)
{
    if (items.isEmpty())
        return;
    // Ids and bytes are set aside because a listener to changed() may alter m_entries before the
    // checks start.
    QList<std::pair<quint64, QByteArray>> added;
    for (const ImageItem &item : items) {
        // The id is read here and raised only on the next line, so both lists get the same one:
        // from 7, two items become 7 and 8.
        added.append({m_nextId, item.bytes()});
        m_entries.append(Entry{m_nextId++, item, 0});
    }
    Q_EMIT changed();
    // Each file is looked at as it comes: one that is no picture is flagged at once.
    for (const auto &[id, bytes] : std::as_const(added))
        startDetached(check(id, bytes), u"picture check"_s);
}

QCoro::Task<> ImageUploadSession::check(quint64 id, QByteArray bytes)
{
    QPointer<ImageUploadSession> self(this);
    // The worker has its own handle on the bytes and touches no member. It hands errors back as
    // text, with an empty text for a picture that decodes.
    QCoro::Task<QString> decoding = runInPool<QString>([bytes]() -> QString {
        try {
            // Decoded shrunk (a JPEG at an eighth), all of it: a file cut short is found too.
            imaging::decodePicture(bytes, QSize(1, 1));
            return {};
        } catch (const Error &error) {
            return error.message();
        } catch (const std::exception &) {
            return tr("Unable to process this image");
        }
    });
    const QString problem = co_await std::move(decoding);
    if (!self)
        co_return;
    // Looked up only after the wait, as the entry may have moved to another row.
    const qsizetype row = indexOf(id);
    if (row < 0)
        co_return; // removed meanwhile
    Entry &entry = m_entries[row];
    entry.checked = true;
    entry.problem = problem;
    if (!problem.isEmpty())
        qCDebug(lcUpload).noquote() << "Not a picture:" << entry.item.file() << problem;
    Q_EMIT changed();
}

qsizetype ImageUploadSession::sendableCount() const
{
    // An entry whose check has not finished has no problem yet, so it counts as sendable.
    return std::count_if(m_entries.cbegin(), m_entries.cend(),
                         [](const Entry &entry) { return entry.problem.isEmpty(); });
}

QString ImageUploadSession::UploadResult::text() const
{
    if (skipped.isEmpty())
        return tr("Successfully uploaded %1 images").arg(sent);
    constexpr qsizetype named = 3;
    QStringList parts;
    // With 5 files skipped, three are listed with their reasons and the rest become "and 2 more".
    for (qsizetype i = 0; i < skipped.size() && i < named; ++i)
        parts.append(skipped.at(i).file + u": "_s + skipped.at(i).reason);
    QString left = parts.join(u"; "_s);
    if (skipped.size() > named)
        left += u"; "_s + tr("and %n more", nullptr, int(skipped.size() - named));
    // The numbers are passed as strings to use the arg() that fills all places in one pass; a "%1"
    // inside a file name is then left as it is.
    return tr("Uploaded %1 of %2 pictures; skipped %3")
        .arg(QString::number(sent), QString::number(total), left);
}

// Adding ----------------------------------------------------------------------------------------

QCoro::Task<> ImageUploadSession::loadInitialFiles(QStringList paths)
{
    QPointer<ImageUploadSession> self(this);
    QList<ImageItem> items;
    for (const QString &path : std::as_const(paths)) {
        try {
            QCoro::Task<ImageItem> reading = ImageItem::fromFile(path);
            items.append(co_await std::move(reading));
        } catch (const std::exception &error) {
            // An unreadable file is only logged and the others still load, unlike in addFiles(),
            // which stops at the first failure.
            qCDebug(lcUpload).noquote() << "Failed to load image:" << errorText(error);
        }
        // Tested after each file, since the session can go during any of the waits.
        if (!self)
            co_return;
    }
    // Added in one go, so the whole set causes a single changed() before the checks report.
    append(items);
}

QCoro::Task<> ImageUploadSession::addFiles(QStringList paths)
{
    if (paths.isEmpty())
        co_return;
    // A batch that already holds the most (initial files have no limit) has no room at all.
    const int chosen = int(paths.size());
    // Files still being read by another call count as well. With a limit of 99, 95 entries and 2
    // reserved, 2 of 5 chosen files are taken; 120 initial files give 0, not a negative room.
    const int room = std::max(0, maxImages - int(m_entries.size()) - m_reserved);
    if (chosen > room) {
        paths = paths.mid(0, room);
        Q_EMIT notice(tr("Maximum 99 images. Added first %1 of %2.")
                          .arg(QString::number(room), QString::number(chosen)));
    }
    if (paths.isEmpty())
        co_return;

    const int reserved = int(paths.size());
    // Claims the places before the first wait, so that a second call made meanwhile cannot fill
    // them too.
    m_reserved += reserved;
    QPointer<ImageUploadSession> self(this);
    QList<ImageItem> items;
    bool failed = false;
    for (const QString &path : std::as_const(paths)) {
        try {
            QCoro::Task<ImageItem> reading = ImageItem::fromFile(path);
            items.append(co_await std::move(reading));
        } catch (const std::exception &error) {
            qCDebug(lcUpload).noquote() << "Failed to select images:" << errorText(error);
            failed = true;
        }
        if (!self)
            co_return;
        // Left only after the test for a deleted session, because the code below uses members.
        if (failed)
            break;
    }
    // Given back in full, even if reading stopped early, and with no wait before append(), so no
    // other call sees the places as free in between.
    m_reserved -= reserved;
    // Files read before a failure are kept: if the third of five fails, two are added and then the
    // error is thrown.
    append(items);
    if (failed)
        throw UserError(tr("Unable to select images."));
}

// One picture -----------------------------------------------------------------------------------

std::optional<ImageUploadSession::EditInput> ImageUploadSession::editInput(quint64 id) const
{
    const qsizetype row = indexOf(id);
    if (row < 0 || !m_devices || !m_devices->connectedDevice())
        return std::nullopt;
    const DeviceModel &device = *m_devices->connectedDevice();
    // Past this test both sides lie between 1 and the sender's limit, so the conversions to int
    // below are exact for whole numbers.
    if (device.screenWidth() < 1 || device.screenHeight() < 1 ||
        device.screenWidth() > PictureSender::maxPanelSide ||
        device.screenHeight() > PictureSender::maxPanelSide)
        return std::nullopt;
    const ImageItem &item = m_entries.at(row).item;
    // Thrown rather than returned as empty, so that the user can be told what is wrong with this
    // file.
    if (!m_entries.at(row).problem.isEmpty())
        throw UserError(QFileInfo(item.file()).fileName() + u": "_s + m_entries.at(row).problem);
    EditInput input;
    // The file's own bytes go with the stored options; bytes() may already hold the edits, which
    // would then be applied twice.
    input.fileBytes = item.fileBytes();
    input.displaySettings = m_displaySettings;
    input.options = item.options();
    input.deviceWidth = int(device.screenWidth());
    input.deviceHeight = int(device.screenHeight());
    return input;
}

void ImageUploadSession::applyEdit(quint64 id, QByteArray bytes, EditOptions options,
                                   DisplaySettings displaySettings)
{
    const qsizetype row = indexOf(id);
    if (row < 0)
        return; // removed while the editor was open
    Entry &entry = m_entries[row];
    entry.item = entry.item.copyWith(std::move(bytes), std::move(options));
    // Goes up with each edit or reset, so the id and revision together tell new bytes from old
    // ones.
    ++entry.revision;
    // These settings belong to the batch, so an edit of one picture changes them for the others
    // too.
    m_displaySettings = std::move(displaySettings);
    Q_EMIT changed();
}

void ImageUploadSession::resetImage(quint64 id)
{
    const qsizetype row = indexOf(id);
    if (row < 0)
        return;
    Entry &entry = m_entries[row];
    entry.item = entry.item.reset();
    ++entry.revision;
    // The file's own bytes again: their check holds for them (an edit was of a picture).
    Q_EMIT changed();
}

void ImageUploadSession::removeImage(quint64 id)
{
    const qsizetype row = indexOf(id);
    if (row < 0)
        return;
    // A check still running for this entry finds no row and drops its result.
    m_entries.removeAt(row);
    Q_EMIT changed();
}

void ImageUploadSession::clear()
{
    if (m_entries.isEmpty())
        return;
    // The id counter is not set back, so a late check of a cleared entry cannot hit a new one.
    m_entries.clear();
    Q_EMIT changed();
}

// Display settings ------------------------------------------------------------------------------

void ImageUploadSession::setDisplaySettings(DisplaySettings settings)
{
    // The three setters below come through here, so choosing the current value again announces
    // nothing.
    if (settings == m_displaySettings)
        return;
    m_displaySettings = std::move(settings);
    Q_EMIT changed();
}

void ImageUploadSession::setOrientation(const QString &orientation)
{
    setDisplaySettings(m_displaySettings.copyWith(orientation));
}

void ImageUploadSession::setFillMode(const QString &fillMode)
{
    setDisplaySettings(m_displaySettings.copyWith(std::nullopt, fillMode));
}

void ImageUploadSession::setFillColor(const QString &fillColor)
{
    setDisplaySettings(m_displaySettings.copyWith(std::nullopt, std::nullopt, fillColor));
}

// Uploading -------------------------------------------------------------------------------------

void ImageUploadSession::cancelUpload()
{
    // This only asks for the stop; upload() clears the state once its wait ends.
    if (m_transfer)
        m_transfer->cancel();
}

QCoro::Task<ImageUploadSession::UploadResult> ImageUploadSession::upload()
{
    if (!canUpload())
        co_return UploadResult{};
    // Set before the first wait and cleared again below on success and failure alike, as long as
    // the session exists.
    m_uploading = true;
    Q_EMIT changed();

    QPointer<ImageUploadSession> self(this);
    DeviceProvider *devices = m_devices; // the holder outlives every dialog
    UploadResult result;
    result.total = int(m_entries.size());
    bool failed = false;
    std::optional<UserError> refusal;
    // Deleted with the session: a batch that outlives its dialog simply stops reporting.
    QPointer<Transfer> transfer = new Transfer(this);
    m_transfer = transfer;
    m_progress = Progress{};
    // Starts from the sendable pictures, while the result's total counts all: with 10 entries and
    // 2 bad ones, 8 and 10.
    m_progress->pictures = int(sendableCount());
    connect(transfer, &Transfer::progressed, this, [this, transfer] {
        // Ignores a transfer that is no longer the current one, and makes sure there is a progress
        // to write to.
        if (!m_progress || transfer != m_transfer)
            return;
        const Transfer::Progress &p = transfer->progress();
        m_progress->phase = Progress::Phase::Uploading;
        m_progress->picture = p.file;
        m_progress->pictures = p.files;
        m_progress->ratio = p.ratio();
        Q_EMIT changed();
    });
    try {
        if (!devices || !devices->connectedDevice() ||
            devices->connectedDevice()->wifiIP().isEmpty())
            throw UserError(tr("Device is not connected to WiFi"));
        const DeviceModel &device = *devices->connectedDevice();
        try {
            PictureSender::requireValidPanelSize(device.screenWidth(), device.screenHeight());
        } catch (const UserError &error) {
            // Kept apart so that the caller gets this text and not the general one thrown at the
            // end.
            refusal = error;
            throw;
        }
        // The batch as it is now; edited bytes already hold their edits. Files found to be no
        // picture are left out, and named.
        QList<QByteArray> pictures;
        // Grows in step with the pictures. If the second of three entries is bad, both lists hold
        // the first and third, and index 1 names the third.
        QStringList names; // of the pictures sent, by their place among them
        pictures.reserve(m_entries.size());
        for (const Entry &entry : std::as_const(m_entries)) {
            const QString name = QFileInfo(entry.item.file()).fileName();
            if (!entry.problem.isEmpty()) {
                result.skipped.append({name, entry.problem});
                continue;
            }
            pictures.append(entry.item.bytes());
            names.append(name);
        }
        PictureSender::UploadMany upload = PictureSender::batchThrough(*devices, transfer);
        const int count = int(pictures.size());
        // Points into this coroutine's own result, which stays in place while the batch is
        // awaited.
        QList<UploadResult::Skipped> *skipped = &result.skipped;
        PictureSender::BatchProgress progress = [self, transfer, count, names,
                                                 skipped](const PictureSender::BatchEvent &event) {
            // One that could not be made after all (a file cut short) is named too.
            if (event.kind == PictureSender::BatchEvent::Kind::Skipped)
                skipped->append({names.value(event.index), event.error});
            if (!self || transfer != self->m_transfer || !self->m_progress ||
                event.kind != PictureSender::BatchEvent::Kind::Optimizing)
                return;
            self->m_progress->picture = event.index;
            // Index 2 of 8 gives 0.25; the test for 0 avoids a division by zero.
            self->m_progress->ratio = count > 0 ? double(event.index) / count : 0.0;
            Q_EMIT self->changed();
        };
        QCoro::Task<int> sending = PictureSender::sendBatch(
            std::move(upload), std::move(pictures), device.screenWidth(), device.screenHeight(),
            m_displaySettings, m_galleryName, std::move(progress), std::nullopt, transfer);
        result.sent = co_await std::move(sending);
    } catch (const std::exception &error) {
        qCDebug(lcUpload).noquote() << "Upload error:" << errorText(error);
        failed = true;
    }
    // Read before the transfer is let go. If the session took it along, this is false and a
    // failure gets the general text.
    const bool cancelled = transfer && transfer->isCancelled();
    if (self) {
        m_uploading = false;
        m_progress.reset();
        m_transfer.clear();
        Q_EMIT changed();
    }
    if (transfer)
        transfer->deleteLater();
    // A refused panel size comes first, then a cancel, then the general text. A cancel that caused
    // no failure still returns the result.
    if (failed && refusal)
        throw *refusal;
    if (failed && cancelled)
        throw UserError(tr("Upload cancelled"));
    if (failed)
        throw UserError(tr("Unable to upload images."));
    co_return result;
}

} // namespace quillora
