/*
 * Carries one picture from pick to frame through a chain of optional fields: a pick sets the path,
 * prepareEdit() reads the file and builds the editor's input, applyEdit() stores the result, and
 * send() uploads that result and clears it on success. The coroutines suspend on the device or the
 * disk, so those that touch the session afterwards hold a QPointer to it and check it on resuming.
 * Failures are thrown to the awaiting caller, after any busy flag has been dropped and announced.
 */
#include "send_image_session.h"

#include "imaging/editor_geometry.h"
#include "models/album.h"
#include "providers/device_provider.h"
#include "utils/debug_lines.h"
#include "utils/errors.h"
#include "utils/file_read.h"

#include <QJsonObject>
#include <QLoggingCategory>

#include <algorithm>

#include <exception>

using namespace Qt::StringLiterals;

namespace quillora {

namespace {
Q_LOGGING_CATEGORY(lcSend, "quillora.send", quillora::debugLinesFrom)
} // namespace

const QStringList &SendImageSession::imageExtensions()
{
    static const QStringList extensions{u"jpg"_s, u"jpeg"_s, u"png"_s, u"gif"_s, u"webp"_s};
    return extensions;
}

bool SendImageSession::isImageFileName(const QString &name)
{
    // Only the name is judged, not the content. "Photo.JPG" becomes "photo.jpg" and passes;
    // "myjpg" fails because the dot is part of the match.
    const QString lower = name.toLower();
    return std::any_of(
        imageExtensions().cbegin(), imageExtensions().cend(),
        [&lower](const QString &extension) { return lower.endsWith(u'.' + extension); });
}

double SendImageSession::deviceAspectRatio(const std::optional<DeviceModel> &device,
                                           const DisplaySettings &settings)
{
    if (!device)
        return 4.0 / 3.0;
    // The editor frames the picture with the same rule, so the preview has its proportions.
    return editor_geometry::frameAspectRatio(settings.isLandscape(), int(device->screenWidth()),
                                             int(device->screenHeight()));
}

SendImageSession::SendImageSession(DeviceProvider &devices, QObject *parent)
    : QObject(parent)
    , m_devices(&devices)
{}

double SendImageSession::deviceAspectRatio() const
{
    // The provider pointer turns null once the provider is destroyed; this empty device then
    // stands in and gives 4/3.
    static const std::optional<DeviceModel> none;
    return deviceAspectRatio(m_devices ? m_devices->connectedDevice() : none, m_displaySettings);
}

bool SendImageSession::knowsPanelSize() const
{
    if (!m_devices || !m_devices->connectedDevice())
        return false;
    const DeviceModel &device = *m_devices->connectedDevice();
    return device.screenWidth() != 0 && device.screenHeight() != 0;
}

// Albums ----------------------------------------------------------------------------------------

QCoro::Task<> SendImageSession::loadAlbums()
{
    m_loadingAlbums = true;
    Q_EMIT changed();

    QPointer<SendImageSession> self(this);
    DeviceProvider *devices = m_devices; // the holder outlives every screen
    bool failed = false;
    // Off WiFi the read is skipped without counting as a failure: the old list stays and the
    // loading flag is still dropped below.
    if (devices && devices->isWifiConnected()) {
        try {
            const QList<Album> albums = Album::listFromJson(co_await devices->listGalleries());
            if (self) {
                // Collected apart and moved in only when complete, so a failed read leaves
                // m_albums alone. A frame listing "Trips" and "Family" gives "default", "Trips",
                // "Family"; one that lists "default" keeps its own order.
                QStringList names;
                for (const Album &album : albums) {
                    if (album.hasName())
                        names.append(album.name());
                }
                if (!names.contains(defaultAlbum()))
                    names.prepend(defaultAlbum());
                m_albums = std::move(names);
            }
        } catch (const std::exception &error) {
            qCDebug(lcSend).noquote() << "Failed to load album list:" << errorText(error);
            // Only noted here: throwing at this point would skip the lines that end the loading
            // state.
            failed = true;
        }
    }
    if (!self)
        co_return;
    m_loadingAlbums = false;
    Q_EMIT changed();
    if (failed)
        throw UserError(tr("Unable to load album list, using default album"));
}

QCoro::Task<> SendImageSession::createAlbum(QString name)
{
    DeviceProvider *devices = m_devices;
    if (!devices || !devices->isWifiConnected())
        throw Notice(tr("Device is not connected to WiFi"));
    co_await devices->createGallery(std::move(name));
}

void SendImageSession::selectAlbum(const QString &name)
{
    // Choosing the current album again announces nothing. The name is not checked against
    // m_albums.
    if (name == m_selectedAlbum)
        return;
    m_selectedAlbum = name;
    Q_EMIT changed();
}

// The picture -----------------------------------------------------------------------------------

void SendImageSession::pickFile(const QString &path)
{
    m_pickedFile = path;
    // With no shown file send() refuses, so edited bytes left from an earlier picture cannot go
    // out under the new pick. The edit options and display settings carry over to it.
    m_shownFile.reset();
    Q_EMIT changed();
}

SendImageSession::DropOutcome SendImageSession::dropFiles(const QStringList &paths)
{
    if (paths.isEmpty())
        return DropOutcome::Nothing;
    // For "a.txt" and "b.png" the answer is NotAnImage, and the earlier pick stays untouched.
    const QString &first = paths.constFirst();
    if (!isImageFileName(first))
        return DropOutcome::NotAnImage;
    pickFile(first);
    return DropOutcome::Accepted;
}

QCoro::Task<std::optional<SendImageSession::EditInput>> SendImageSession::prepareEdit(Source source)
{
    if (!m_pickedFile)
        co_return std::nullopt;
    if (!m_devices || !m_devices->isWifiConnected())
        throw UserError(tr("Device not connected to WiFi"));
    const DeviceModel &device = *m_devices->connectedDevice();
    if (device.screenWidth() == 0 || device.screenHeight() == 0)
        co_return std::nullopt; // nothing can be fitted to a panel of unknown size
    PictureSender::requireValidPanelSize(device.screenWidth(), device.screenHeight());
    // Copied before the read suspends, since the provider's record may change meanwhile.
    const int width = int(device.screenWidth());
    const int height = int(device.screenHeight());

    // A copy to compare with after the read: m_pickedFile may by then hold another path, or none
    // after clearImage(), and both count as different.
    const QString path = *m_pickedFile;
    QPointer<SendImageSession> self(this);
    const FileRead read = co_await readWholeFile(path);
    if (!self || m_pickedFile != path)
        co_return std::nullopt; // gone, or another file was picked meanwhile
    if (!read.error.isEmpty()) {
        // Each case throws, so the code below runs only for a file that was read, and a failed
        // read leaves m_fileBytes as it was.
        switch (source) {
        case Source::Dialog:
            qCDebug(lcSend).noquote() << "Failed to select image:" << read.error;
            throw UserError(tr("Unable to select image"));
        case Source::Drop:
            qCDebug(lcSend).noquote() << "Failed to process dropped image:" << read.error;
            throw UserError(tr("Unable to process this image"));
        case Source::Preview:
            qCDebug(lcSend).noquote() << "Failed to read image for editing:" << read.error;
            throw UserError(tr("Unable to process this image"));
        }
    }
    m_fileBytes = read.bytes;
    Q_EMIT changed();

    EditInput input;
    // The editor gets the file's own bytes together with the last applied options, not the edited
    // result, so repeated edits do not pile up on each other.
    input.fileBytes = read.bytes;
    input.displaySettings = m_displaySettings;
    input.options = m_editOptions;
    input.deviceWidth = width;
    input.deviceHeight = height;
    co_return input;
}

void SendImageSession::applyEdit(QByteArray bytes, EditOptions options,
                                 DisplaySettings displaySettings)
{
    m_editedBytes = std::move(bytes);
    m_editOptions = std::move(options);
    m_displaySettings = std::move(displaySettings);
    // Marks the result as belonging to the current pick, which is what lets send() past its first
    // check.
    m_shownFile = m_pickedFile;
    Q_EMIT changed();
}

void SendImageSession::clearImage()
{
    m_pickedFile.reset();
    m_shownFile.reset();
    m_fileBytes.reset();
    m_editedBytes.reset();
    m_editOptions = EditOptions();
    m_displaySettings = DisplaySettings();
    Q_EMIT changed();
}

// Sending ---------------------------------------------------------------------------------------

std::optional<Transfer::Progress> SendImageSession::uploadProgress() const
{
    // The transfer exists before the first step is reported, so the step is checked too; an empty
    // step also differs from Uploading.
    if (!m_transfer || m_sendStep != PictureSender::Step::Uploading)
        return std::nullopt;
    return m_transfer->progress();
}

void SendImageSession::cancelSend()
{
    // Only asks the transfer to stop. The sending state is reset when send() resumes with the
    // failure.
    if (m_transfer)
        m_transfer->cancel();
}

QCoro::Task<> SendImageSession::send()
{
    if (!m_shownFile || !m_editedBytes)
        throw UserError(tr("Please select an image to send first"));
    if (m_sending)
        co_return;
    m_sending = true;
    Q_EMIT changed();

    QPointer<SendImageSession> self(this);
    // Holds the failure until the sending state is reset, so success and failure share one
    // clean-up; it is rethrown at the end.
    std::exception_ptr failure;
    try {
        DeviceProvider *devices = m_devices;
        // Checked inside the try because m_sending is already set: a refusal here must also pass
        // through the clean-up.
        if (!devices || !devices->isWifiConnected())
            throw UserError(tr("Device not connected to WiFi"));
        const DeviceModel &device = *devices->connectedDevice();
        PictureSender::requireValidPanelSize(device.screenWidth(), device.screenHeight());
        PictureSender::Picture picture;
        // The bytes, settings and album are copied into the picture, so changes made on the screen
        // during the send do not alter it.
        picture.bytes = *m_editedBytes; // already holds every edit
        picture.screenWidth = device.screenWidth();
        picture.screenHeight = device.screenHeight();
        picture.displaySettings = m_displaySettings;
        picture.album = m_selectedAlbum;
        PictureSender::Progress progress = [self](PictureSender::Step step) {
            if (!self)
                return;
            self->m_sendStep = step;
            Q_EMIT self->changed();
        };
        m_transfer = new Transfer(this);
        // Each progress report becomes a changed(), on which a view can read uploadProgress()
        // again.
        connect(m_transfer, &Transfer::progressed, this, &SendImageSession::changed);
        PictureSender::Upload upload = PictureSender::through(*devices, m_transfer);
        QCoro::Task<QJsonObject> sending =
            PictureSender::send(std::move(upload), std::move(picture), std::move(progress));
        co_await std::move(sending);
    } catch (...) {
        failure = std::current_exception();
    }
    // Must run before m_transfer is cleared below. A cancel that came too late leaves no failure,
    // so that picture counts as sent.
    if (self && failure && m_transfer && m_transfer->isCancelled())
        failure = std::make_exception_ptr(UserError(tr("Sending cancelled")));
    if (self) {
        m_sending = false;
        m_sendStep.reset();
        // Deletion waits for the event loop, as the transfer's own code may still be on the call
        // stack; the pointer is cleared at once, so cancelSend() and uploadProgress() find
        // nothing.
        if (m_transfer)
            m_transfer->deleteLater();
        m_transfer.clear();
        // clearImage() announces by itself, so either branch emits changed() once.
        if (failure)
            Q_EMIT changed();
        else
            clearImage();
    }
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace quillora
