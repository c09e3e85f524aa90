#include "image_upload_session.h"

#include "imaging/editor_geometry.h"
#include "providers/device_provider.h"
#include "services/picture_sender.h"
#include "session/send_image_session.h"
#include "utils/debug_lines.h"
#include "utils/errors.h"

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
    for (qsizetype i = 0; i < m_entries.size(); ++i)
        if (m_entries.at(i).id == id)
            return i;
    return -1;
}

double ImageUploadSession::deviceAspectRatio() const
{
    static const std::optional<DeviceModel> none;
    return deviceAspectRatio(m_devices ? m_devices->connectedDevice() : none, m_displaySettings);
}

void ImageUploadSession::append(const QList<ImageItem> &items)
{
    if (items.isEmpty())
        return;
    for (const ImageItem &item : items)
        m_entries.append(Entry{m_nextId++, item, 0});
    Q_EMIT changed();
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
            qCDebug(lcUpload).noquote() << "Failed to load image:" << errorText(error);
        }
        if (!self)
            co_return;
    }
    append(items);
}

QCoro::Task<> ImageUploadSession::addFiles(QStringList paths)
{
    if (paths.isEmpty())
        co_return;
    // A batch that already holds the most (initial files have no limit) has no room at all.
    const int chosen = int(paths.size());
    const int room = std::max(0, maxImages - int(m_entries.size()) - m_reserved);
    if (chosen > room) {
        paths = paths.mid(0, room);
        Q_EMIT notice(tr("Maximum 99 images. Added first %1 of %2.")
                          .arg(QString::number(room), QString::number(chosen)));
    }
    if (paths.isEmpty())
        co_return;

    const int reserved = int(paths.size());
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
        if (failed)
            break;
    }
    m_reserved -= reserved;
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
    if (device.screenWidth() == 0 || device.screenHeight() == 0)
        return std::nullopt;
    const ImageItem &item = m_entries.at(row).item;
    EditInput input;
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
    ++entry.revision;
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
    Q_EMIT changed();
}

void ImageUploadSession::removeImage(quint64 id)
{
    const qsizetype row = indexOf(id);
    if (row < 0)
        return;
    m_entries.removeAt(row);
    Q_EMIT changed();
}

void ImageUploadSession::clear()
{
    if (m_entries.isEmpty())
        return;
    m_entries.clear();
    Q_EMIT changed();
}

// Display settings ------------------------------------------------------------------------------

void ImageUploadSession::setDisplaySettings(DisplaySettings settings)
{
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

QCoro::Task<int> ImageUploadSession::upload()
{
    if (m_entries.isEmpty() || m_uploading)
        co_return 0;
    m_uploading = true;
    Q_EMIT changed();

    QPointer<ImageUploadSession> self(this);
    DeviceProvider *devices = m_devices; // the holder outlives every dialog
    int sent = 0;
    bool failed = false;
    try {
        if (!devices || !devices->connectedDevice() ||
            devices->connectedDevice()->wifiIP().isEmpty())
            throw UserError(tr("Device is not connected to WiFi"));
        const DeviceModel &device = *devices->connectedDevice();
        // The batch as it is now; edited bytes already hold their edits.
        QList<QByteArray> pictures;
        pictures.reserve(m_entries.size());
        for (const Entry &entry : std::as_const(m_entries))
            pictures.append(entry.item.bytes());
        PictureSender::UploadMany upload = PictureSender::batchThrough(*devices);
        QCoro::Task<int> sending = PictureSender::sendBatch(
            std::move(upload), std::move(pictures), int(device.screenWidth()),
            int(device.screenHeight()), m_displaySettings, m_galleryName);
        sent = co_await std::move(sending);
    } catch (const std::exception &error) {
        qCDebug(lcUpload).noquote() << "Upload error:" << errorText(error);
        failed = true;
    }
    if (self) {
        m_uploading = false;
        Q_EMIT changed();
    }
    if (failed)
        throw UserError(tr("Unable to upload images."));
    co_return sent;
}

} // namespace quillora
