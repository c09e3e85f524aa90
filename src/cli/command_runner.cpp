#include "command_runner.h"

#include "console.h"
#include "imaging/serial_image_loader.h"
#include "models/device_info_text.h"
#include "models/device_model.h"
#include "models/firmware_image.h"
#include "models/picture_address.h"
#include "models/playlist.h"
#include "models/quiet_hours.h"
#include "providers/bluetooth_provider.h"
#include "providers/device_provider.h"
#include "providers/provider_registry.h"
#include "services/http_service.h"
#include "services/picture_sender.h"
#include "services/playlist_play.h"
#include "settings_commands.h"
#include "sim/demo_fleet.h"
#include "sim/simulated_ble_central.h"
#include "utils/async.h"
#include "utils/errors.h"
#include "utils/file_read.h"
#include "utils/time_scale.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSet>

#include <qcoro/qcorotimer.h>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace quillora::cli {

namespace {

/// A failure of the input the user gave (exit status 2), found once the run has started.
class BadInput : public Error
{
public:
    using Error::Error;
};

/// Every failure names the tool, as a Unix tool's messages do.
int failed(const QString &message)
{
    Console::err(u"quillora-cli: "_s + message);
    return ExitFailed;
}

/// How a file the user gave is named in messages: "-" is standard input.
QString shownName(const QString &file)
{
    return file == standardStream ? u"standard input"_s : file;
}

/// Standard input: the whole of it, or at most `limit` bytes.
QByteArray readStandardInput(qint64 limit = -1)
{
    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly))
        return {};
    return limit < 0 ? input.readAll() : input.read(limit);
}

/// The bytes of an input file the user gave ("-": standard input); throws BadInput when it
/// cannot be read.
QByteArray readInput(const QString &file)
{
    if (file == standardStream)
        return readStandardInput();
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly))
        throw BadInput(u"cannot read '%1': %2"_s.arg(file, input.errorString()));
    return input.readAll();
}

/// The "name" of an album or picture entry, or none when the frame gave no text.
std::optional<QString> entryName(const QJsonObject &entry)
{
    const QJsonValue name = entry.value(u"name");
    if (!name.isString())
        return std::nullopt;
    return name.toString();
}

/// A name the frame gave that can only be a file directly inside a folder: not empty, not "."
/// or "..", and without a separator or a NUL.
bool isPlainFileName(const QString &name)
{
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') &&
           !name.contains(u'\\') && !name.contains(QChar(0));
}

/// One trailing line break ("\n" or "\r\n") is the end of the line the password was typed on,
/// not part of it; everything else is kept as typed.
QString withoutLineBreak(QByteArray bytes)
{
    if (bytes.endsWith('\n'))
        bytes.chop(1);
    if (bytes.endsWith('\r'))
        bytes.chop(1);
    return QString::fromUtf8(bytes);
}

QString readPassword(const Invocation &run)
{
    QByteArray bytes;
    if (run.passwordFromStdin) {
        QFile input;
        if (!input.open(stdin, QIODevice::ReadOnly))
            throw BadInput(u"cannot read the password from standard input"_s);
        bytes = input.readAll();
    } else {
        QFile input(run.passwordFile);
        if (!input.open(QIODevice::ReadOnly))
            throw BadInput(u"cannot read '%1'"_s.arg(run.passwordFile));
        bytes = input.readAll();
    }
    return withoutLineBreak(std::move(bytes));
}

} // namespace

CommandRunner::CommandRunner(Invocation invocation, QObject *parent)
    : QObject(parent)
    , m_run(std::move(invocation))
{}

CommandRunner::~CommandRunner() = default;

void CommandRunner::setUpDemo(sim::SimulatedBleCentral &air)
{
    m_fleet = std::make_unique<sim::DemoFleet>(air);
}

HttpService &CommandRunner::http()
{
    if (!m_http) {
        QString host = m_run.host;
        if (m_run.demo) {
            m_demoAir = std::make_unique<sim::SimulatedBleCentral>();
            setUpDemo(*m_demoAir);
            host = m_fleet->livingRoom().rest().address();
        }
        m_host = host;
        m_http = std::make_unique<HttpService>(u"http://"_s + host);
        // The application waits as long as the network lets it; a run of the tool has to end
        // by itself, also when the frame never answers. The limits are the application's own
        // for its slowest requests.
        m_http->setDefaultLimits(HttpService::firmwareSendLimit,
                                 HttpService::logContentReceiveLimit);
    }
    return *m_http;
}

BluetoothProvider &CommandRunner::bluetooth()
{
    if (!m_bluetooth) {
        m_registry = std::make_unique<ProviderRegistry>();
        std::unique_ptr<BleCentral> central; // none: the platform's
        if (m_run.demo) {
            auto air = std::make_unique<sim::SimulatedBleCentral>();
            setUpDemo(*air);
            central = std::move(air);
        }
        m_bluetooth = std::make_unique<BluetoothProvider>(*m_registry, std::move(central));
    }
    return *m_bluetooth;
}

QString CommandRunner::frameId()
{
    bluetooth(); // with --demo, brings the simulated frames into range
    if (!m_run.id.isEmpty() || !m_fleet)
        return m_run.id;
    // The fresh frame is the one to set up; the others are on WiFi already.
    sim::SimulatedFrame &frame =
        m_run.command == Command::Wifi ? m_fleet->studio() : m_fleet->livingRoom();
    return frame.ble().peripheralUuid();
}

QCoro::Task<int> CommandRunner::run()
{
    try {
        switch (m_run.command) {
        case Command::Scan:
            co_return co_await scan();
        case Command::Wake:
            co_return co_await wake();
        case Command::Wifi:
            co_return co_await wifi();
        case Command::Info:
            co_return co_await info();
        case Command::Albums:
            co_return co_await albums();
        case Command::Images:
            co_return co_await images();
        case Command::Send:
            co_return co_await send();
        case Command::Optimize:
            co_return co_await optimize();
        case Command::Show:
            co_return co_await show();
        case Command::Play:
            co_return co_await play();
        case Command::Stop:
            co_return co_await stop();
        case Command::Clear:
            co_return co_await clear();
        case Command::Sleep:
            co_return co_await sleep();
        case Command::AlbumCreate:
            co_return co_await albumCreate();
        case Command::AlbumDelete:
            co_return co_await albumDelete();
        case Command::ImageDelete:
            co_return co_await imageDelete();
        case Command::Pull:
            co_return co_await pull();
        case Command::Firmware:
            co_return co_await firmware();
        case Command::Silence:
            co_return co_await silence();
        case Command::PlaylistList:
            co_return co_await playlistList();
        case Command::PlaylistShow:
            co_return co_await playlistShow();
        case Command::PlaylistCreate:
            co_return co_await playlistCreate();
        case Command::PlaylistDelete:
            co_return co_await playlistDelete();
        case Command::PlaylistAdd:
            co_return co_await playlistAdd();
        case Command::PlaylistPlay:
            co_return co_await playlistPlay();
        default:
            if (settings_commands::handles(m_run.command))
                co_return co_await settings_commands::run(m_run, http());
            break;
        }
    } catch (const BadInput &error) {
        Console::err(u"quillora-cli: "_s + error.message());
        co_return ExitBadUsage;
    } catch (const Error &error) {
        co_return failed(error.message());
    } catch (const std::exception &error) {
        co_return failed(QString::fromLocal8Bit(error.what()));
    }
    co_return ExitFailed;
}

// --- Bluetooth ------------------------------------------------------------------------------

QCoro::Task<int> CommandRunner::scan()
{
    BluetoothProvider &ble = bluetooth();
    co_await ble.startScan(); // "Scan failed: …"
    const QDeadlineTimer deadline = m_run.scanSeconds > 0
                                        ? QDeadlineTimer(std::chrono::seconds(m_run.scanSeconds))
                                        : QDeadlineTimer(QDeadlineTimer::Forever);
    // The scan ends by itself after its countdown, as on the discovery screen.
    while (ble.isScanning() && !deadline.hasExpired())
        co_await QCoro::sleepFor(scanPoll);
    co_await ble.stopScan();

    const QList<ScanResultItem> &found = ble.scanResults();
    if (found.isEmpty()) {
        Console::err(tr("No devices found"));
        co_return ExitSuccess;
    }
    for (const ScanResultItem &item : found) {
        const QString name = item.name.isEmpty() ? DeviceProvider::defaultDeviceName() : item.name;
        Console::out(u"%1\t%2\t%3"_s.arg(item.peripheral.uuid, name, QString::number(item.rssi)));
    }
    co_return ExitSuccess;
}

QCoro::Task<ScanResultItem> CommandRunner::findFrame(QString id)
{
    BluetoothProvider &ble = bluetooth();
    const auto lookUp = [&ble, &id]() -> std::optional<ScanResultItem> {
        for (const ScanResultItem &item : ble.scanResults()) {
            if (item.peripheral.uuid == id)
                return item;
        }
        return std::nullopt;
    };
    co_await ble.startScan();
    std::optional<ScanResultItem> found = lookUp();
    while (!found && ble.isScanning()) {
        co_await QCoro::sleepFor(scanPoll);
        found = lookUp();
    }
    co_await ble.stopScan();
    if (!found)
        throw UserError(u"Device not found in scan results"_s);
    co_return *found;
}

QCoro::Task<> CommandRunner::connectTo(ScanResultItem frame)
{
    bool connected = false;
    try {
        co_await bluetooth().connectToPeripheral(frame.peripheral);
        connected = true;
    } catch (const Error &) {
        // The reason is in the BLE log (--verbose), as on the discovery screen.
    }
    if (!connected)
        throw UserError(tr("Unable to connect. The device might be busy."));
}

QCoro::Task<int> CommandRunner::wake()
{
    const QString id = frameId();
    const ScanResultItem frame = co_await findFrame(id);
    co_await connectTo(frame);
    BluetoothProvider &ble = bluetooth();
    std::optional<QString> failure;
    try {
        // A refusal of the pulse ends the wait as soon as it comes.
        BleWriteWatch writes;
        co_await ble.sendWake(&writes);
        co_await writes.pause(TimeScale::scaled(wakeSettle));
        co_await writes.settle();
    } catch (const Error &error) {
        failure = tr("Wake failed: ") + error.message();
    }
    co_await ble.manualDisconnect();
    if (failure)
        co_return failed(*failure);
    Console::out(tr("Device wakeup sent"));
    co_return ExitSuccess;
}

QCoro::Task<int> CommandRunner::wifi()
{
    // Read before any radio work, so a wrong file costs nothing at the frame.
    QString password = readPassword(m_run);
    if (m_run.ssid.isEmpty() || password.isEmpty())
        throw BadInput(tr("Please enter WiFi name and password"));

    const QString id = frameId();
    const ScanResultItem frame = co_await findFrame(id);
    co_await connectTo(frame);
    BluetoothProvider &ble = bluetooth();
    std::optional<QString> failure;
    std::optional<QString> address;
    try {
        BleWriteWatch writes;
        co_await ble.sendWake(&writes);
        co_await writes.pause(TimeScale::scaled(BluetoothProvider::settlePause));
        bool sent = false;
        try {
            co_await ble.connectWiFi(m_run.ssid, password);
            sent = true;
        } catch (const Error &) {
            // "Data length exceeds MTU limit", a lost link…: the BLE log has it.
        }
        password.clear();
        co_await writes.settle(); // the pulse's verdict came while the credentials went out
        if (!sent)
            throw UserError(tr("Unable to configure WiFi"));
        Console::err(tr("WiFi configuration sent"));
        address = co_await waitForAddress(m_run.ssid);
        if (!address)
            throw UserError(tr("Unable to configure WiFi"));
    } catch (const Error &error) {
        failure = error.message();
    }
    co_await ble.manualDisconnect();
    if (failure)
        co_return failed(*failure);
    Console::out(*address);
    co_return ExitSuccess;
}

QCoro::Task<std::optional<QString>> CommandRunner::waitForAddress(QString ssid)
{
    BluetoothProvider &ble = bluetooth();
    DeviceProvider &devices = m_registry->get<DeviceProvider>();
    const auto joined = [&devices, &ssid]() -> std::optional<QString> {
        const std::optional<DeviceModel> &record = devices.connectedDevice();
        // The frame on the network it was given, no longer joining: an address from before
        // the credentials does not count.
        if (record && !record->wifiIP().isEmpty() && record->wifiSSID() == ssid &&
            record->connectingSSID().isEmpty())
            return record->wifiIP();
        return std::nullopt;
    };

    const QDeadlineTimer deadline(TimeScale::scaled(wifiAddressWait));
    BleWriteWatch writes; // a refused greeting is only logged: the next poll asks again
    try {
        co_await ble.getGreetInfo(&writes);
    } catch (const Error &) {
        // Asked again below; a reconnection may bring the link back meanwhile.
    }
    for (int poll = 0; !deadline.hasExpired(); ++poll) {
        co_await QCoro::sleepFor(TimeScale::scaled(greetingPoll));
        if (std::optional<QString> address = joined())
            co_return address;
        if (poll % 2 == 1) {
            try {
                co_await ble.getGreetInfo(&writes);
            } catch (const Error &) {
            }
        }
    }
    co_return joined();
}

// --- REST -----------------------------------------------------------------------------------

QCoro::Task<int> CommandRunner::info()
{
    const DeviceModel device = co_await http().getDeviceInfo();
    if (m_run.json)
        Console::out(QString::fromUtf8(device.toJson().toJson()));
    else
        Console::out(deviceInfoText(device));
    co_return ExitSuccess;
}

QCoro::Task<int> CommandRunner::albums()
{
    const QList<QJsonObject> entries = co_await http().listGalleries();
    for (const QJsonObject &entry : entries) {
        if (const std::optional<QString> name = entryName(entry))
            Console::out(*name);
    }
    co_return ExitSuccess;
}

QCoro::Task<QStringList> CommandRunner::pictureNames()
{
    HttpService &client = http();
    QStringList names;
    QSet<QString> seen;
    for (qint64 offset = 0;; offset += imagePageSize) {
        const QList<QJsonObject> page =
            co_await client.listGalleryImages(m_run.album, imagePageSize, offset);
        int fresh = 0;
        for (const QJsonObject &entry : page) {
            const std::optional<QString> name = entryName(entry);
            if (!name || seen.contains(*name))
                continue;
            seen.insert(*name);
            ++fresh;
            names.append(*name);
        }
        // A short page is the last, as in the album browser. A page of nothing new means the
        // frame ignores the offset: asking on would never end.
        if (page.size() < imagePageSize || fresh == 0)
            break;
    }
    co_return names;
}

QCoro::Task<int> CommandRunner::images()
{
    const QStringList names = co_await pictureNames();
    for (const QString &name : names)
        Console::out(name);
    co_return ExitSuccess;
}

QCoro::Task<> CommandRunner::ensureAlbum()
{
    HttpService &client = http();
    const QList<QJsonObject> albums = co_await client.listGalleries();
    const bool exists = std::any_of(albums.cbegin(), albums.cend(), [this](const QJsonObject &a) {
        return entryName(a) == m_run.album;
    });
    if (exists)
        co_return;
    if (!m_run.createAlbum && m_run.album != u"default")
        throw UserError(
            tr("Album \"%1\" does not exist on the frame (add --create-album to create it)")
                .arg(m_run.album));
    co_await client.createGallery(m_run.album);
}

QCoro::Task<int> CommandRunner::send()
{
    HttpService &client = http();
    co_await ensureAlbum();
    // The pictures are fitted to the panel the frame reports.
    const DeviceModel device = co_await client.getDeviceInfo();
    const int width = int(device.screenWidth());
    const int height = int(device.screenHeight());
    const qsizetype count = m_run.files.size();

    // The optimizer's files are the sequence's own: they go once the frame has them (or has
    // refused them), so that a daily run does not fill the temporary folder.
    int sent = 0;
    std::optional<QString> failure;
    if (count == 1) {
        // One picture goes the way the send-image screen sends it.
        Console::err(tr("Sending..."));
        const QString &file = m_run.files.constFirst();
        bool uploading = false;
        try {
            PictureSender::Picture picture;
            picture.bytes = readInput(file);
            picture.screenWidth = width;
            picture.screenHeight = height;
            picture.displaySettings = m_run.display;
            picture.album = m_run.album;
            picture.edits = m_run.edits;
            PictureSender::Upload upload = PictureSender::through(client);
            PictureSender::Progress progress = [&uploading](PictureSender::Step step) {
                uploading = step == PictureSender::Step::Uploading;
            };
            QCoro::Task<QJsonObject> sending =
                PictureSender::send(std::move(upload), std::move(picture), std::move(progress));
            co_await std::move(sending);
            sent = 1;
        } catch (const BadInput &) {
            throw;
        } catch (const Error &error) {
            // A picture that cannot be made ready is the user's file, not the frame's doing.
            if (!uploading)
                throw BadInput(u"%1: %2"_s.arg(shownName(file), error.message()));
            failure = error.message();
        }
    } else {
        // Several go the way the upload dialog sends a batch. A file that cannot be read is
        // no picture: the batch skips it, as it skips one it cannot process.
        QList<QByteArray> pictures;
        for (const QString &file : std::as_const(m_run.files)) {
            if (file == standardStream) {
                pictures.append(readStandardInput());
                continue;
            }
            QFile input(file);
            pictures.append(input.open(QIODevice::ReadOnly) ? input.readAll() : QByteArray());
        }
        const QStringList &files = m_run.files;
        QStringList skipped;
        PictureSender::BatchProgress progress = [&files,
                                                 &skipped](const PictureSender::BatchEvent &event) {
            using Kind = PictureSender::BatchEvent::Kind;
            const QString file = event.index >= 0 && event.index < files.size()
                                     ? shownName(files.at(event.index))
                                     : QString();
            switch (event.kind) {
            case Kind::Optimizing:
                Console::err(tr("Optimizing %1 (%2/%3)...")
                                 .arg(QFileInfo(file).fileName(), QString::number(event.index + 1),
                                      QString::number(files.size())));
                break;
            case Kind::Skipped:
                // Named as the user gave it, and counted from 1 as the progress lines are.
                Console::err(u"quillora-cli: skipped picture %1 of %2, %3: %4"_s.arg(
                    QString::number(event.index + 1), QString::number(files.size()), file,
                    event.error));
                skipped.append(file);
                break;
            case Kind::Uploading:
                Console::err(tr("Uploading..."));
                break;
            }
        };
        try {
            QCoro::Task<int> sending = PictureSender::sendBatch(
                PictureSender::batchThrough(client), std::move(pictures), width, height,
                m_run.display, m_run.album, std::move(progress), m_run.edits);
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
                QString::number(skipped.size()), QString::number(count), skipped.join(u", "_s)));
        }
    }
    if (failure)
        co_return failed(*failure);
    if (count == 1)
        Console::out(tr("Image sent successfully"));
    else
        Console::out(tr("Successfully uploaded %1 images").arg(sent));
    co_return ExitSuccess;
}

QCoro::Task<int> CommandRunner::optimize()
{
    int width = m_run.width;
    int height = m_run.height;
    if (width == 0) { // --demo: the demo frame's panel, without starting the demo frames
        width = sim::DemoFleet::livingRoomPanel.width();
        height = sim::DemoFleet::livingRoomPanel.height();
    }
    const QString &in = m_run.files.at(0);
    const QString &out = m_run.files.at(1);
    // What `send` would upload for this picture.
    auto work = [bytes = readInput(in), width, height, display = m_run.display,
                 edits = m_run.edits] {
        return PictureSender::optimizedNow(bytes, width, height, display, edits);
    };
    QByteArray jpeg;
    try {
        QCoro::Task<QByteArray> optimizing = runInPool<QByteArray>(std::move(work));
        jpeg = co_await std::move(optimizing);
    } catch (const Error &error) {
        throw BadInput(u"%1: %2"_s.arg(shownName(in), error.message()));
    }
    if (out == standardStream) {
        const size_t written = std::fwrite(jpeg.constData(), 1, size_t(jpeg.size()), stdout);
        if (std::fflush(stdout) != 0 || written != size_t(jpeg.size()))
            co_return failed(u"Cannot write the picture to standard output"_s);
        co_return ExitSuccess;
    }
    QSaveFile output(out);
    if (!output.open(QIODevice::WriteOnly) || output.write(jpeg) != jpeg.size() || !output.commit())
        co_return failed(u"Cannot write '%1': %2"_s.arg(output.fileName(), output.errorString()));
    co_return ExitSuccess;
}

QCoro::Task<int> CommandRunner::show()
{
    co_await http().playImage(m_run.files.constFirst(), m_run.album);
    Console::out(tr("Playing image"));
    co_return ExitSuccess;
}

QCoro::Task<int> CommandRunner::play()
{
    HttpService &client = http();
    // The Play Album dialog: the slideshow starts at the album's first picture.
    const QList<QJsonObject> first = co_await client.listGalleryImages(m_run.album, 1, 0);
    const std::optional<QString> image =
        first.isEmpty() ? std::nullopt : entryName(first.constFirst());
    if (!image)
        co_return failed(tr("Album is empty"));
    co_await client.playGallery(m_run.album, m_run.duration, *image);
    Console::out(tr("Slideshow started"));
    co_return ExitSuccess;
}

QCoro::Task<int> CommandRunner::stop()
{
    co_await http().stopPlaylist();
    Console::out(tr("Slideshow stopped"));
    co_return ExitSuccess;
}

// Playlists ------------------------------------------------------------------------------------

namespace {

/// One line of a listing: fields separated by tabs. A tab or line break inside a field (names
/// come from the frame) would break the columns, so each is shown as a space.
QString tabLine(QStringList fields)
{
    for (QString &field : fields) {
        for (QChar &c : field) {
            if (c == u'\t' || c == u'\n' || c == u'\r')
                c = u' ';
        }
    }
    return fields.join(u'\t');
}

QString jsonText(const QJsonDocument &document)
{
    return QString::fromUtf8(document.toJson(QJsonDocument::Indented)).trimmed();
}

} // namespace

QCoro::Task<int> CommandRunner::playlistList()
{
    const QList<QJsonObject> playlists = co_await http().listPlaylists();
    if (m_run.json) {
        QJsonArray records;
        for (const QJsonObject &record : playlists)
            records.append(record);
        Console::out(jsonText(QJsonDocument(records)));
        co_return ExitSuccess;
    }
    for (const QJsonObject &record : playlists) {
        const QJsonValue list = record.value(u"list");
        Console::out(tabLine({record.value(u"name").toString(), record.value(u"type").toString(),
                              QString::number(list.isArray() ? list.toArray().size() : 0)}));
    }
    co_return ExitSuccess;
}

QCoro::Task<int> CommandRunner::playlistShow()
{
    const QJsonObject record = co_await http().getPlaylist(m_run.playlist);
    if (m_run.json) {
        Console::out(jsonText(QJsonDocument(record)));
        co_return ExitSuccess;
    }
    for (const QJsonObject &item : playlist::items(record)) {
        const QJsonValue stored = item.value(u"duration");
        Console::out(tabLine({item.value(u"name").toString(),
                              stored.isDouble() ? QString::number(stored.toInteger()) : u"-"_s,
                              playlist::formatDuration(playlist::shownDuration(item))}));
    }
    co_return ExitSuccess;
}

QCoro::Task<int> CommandRunner::playlistCreate()
{
    QJsonObject record = playlist::create(m_run.playlist);
    co_await http().createPlaylist(std::move(record));
    Console::out(tr("\"%1\" created").arg(m_run.playlist));
    co_return ExitSuccess;
}

QCoro::Task<int> CommandRunner::playlistDelete()
{
    co_await http().deletePlaylist(m_run.playlist);
    Console::out(tr("\"%1\" deleted").arg(m_run.playlist));
    co_return ExitSuccess;
}

QCoro::Task<int> CommandRunner::playlistAdd()
{
    HttpService &client = http();
    // As the playlist editor saves: the playlist as read, with the pictures appended. Only
    // pictures that are in the album are offered there, and only those are added here.
    const QJsonObject record = co_await client.getPlaylist(m_run.playlist);
    const QStringList inAlbum = co_await pictureNames();
    for (const QString &file : std::as_const(m_run.files)) {
        if (!inAlbum.contains(file))
            co_return failed(tr("No picture \"%1\" in album \"%2\"").arg(file, m_run.album));
    }
    QJsonArray list = record.value(u"list").toArray(); // every entry kept as it was
    for (const QString &file : std::as_const(m_run.files))
        list.append(playlist::item(playlist::picturePath(m_run.album, file), m_run.itemDuration));
    QJsonObject saved = playlist::saved(m_run.playlist, list);
    co_await client.updatePlaylist(m_run.playlist, std::move(saved));
    Console::out(tr("Saved"));
    co_return ExitSuccess;
}

QCoro::Task<int> CommandRunner::playlistPlay()
{
    HttpService &client = http();
    try {
        co_await playPlaylist(client, m_run.playlist);
    } catch (const PlaylistEmpty &) {
        co_return failed(tr("Playlist is empty"));
    }
    Console::out(tr("Playlist started"));
    co_return ExitSuccess;
}

QCoro::Task<int> CommandRunner::clear()
{
    co_await http().clearScreen();
    Console::out(tr("Screen cleared"));
    co_return ExitSuccess;
}

QCoro::Task<int> CommandRunner::sleep()
{
    co_await http().sleep();
    co_return ExitSuccess;
}

QCoro::Task<int> CommandRunner::firmware()
{
    // As the device screen's Firmware Update sends it: the whole file in one request, refused
    // when it is empty or larger than any firmware image.
    const QString path = m_run.files.constFirst();
    FileRead read;
    if (path == standardStream) {
        // One byte more than the limit is enough to know the input is too large.
        read.bytes = readStandardInput(firmware_image::maxBytes + 1);
    } else {
        const QString refused = firmware_image::refusal(path);
        if (!refused.isEmpty())
            throw BadInput(refused);
        QCoro::Task<FileRead> reading = readWholeFile(path);
        read = co_await std::move(reading);
    }
    if (!read.error.isEmpty())
        throw BadInput(u"cannot read '%1': %2"_s.arg(path, read.error));
    const QString refusedBytes = firmware_image::refusalForSize(
        path == standardStream ? shownName(path) : QFileInfo(path).fileName(), read.bytes.size());
    if (!refusedBytes.isEmpty())
        throw BadInput(refusedBytes);
    Console::err(tr("Updating firmware..."));
    const bool accepted = co_await http().otaUpdate(read.bytes);
    if (!accepted)
        co_return failed(u"Device returned failure"_s);
    Console::out(tr("Firmware update successful"));
    co_return ExitSuccess;
}

QCoro::Task<int> CommandRunner::silence()
{
    HttpService &client = http();
    // As the quiet-hours dialog saves them: in UTC, the times sent also when switched off (then
    // the ones the frame has).
    QString begin;
    QString end;
    if (m_run.silenceOn) {
        begin = quiet_hours::localToUtcTimeString(m_run.silenceFrom);
        end = quiet_hours::localToUtcTimeString(m_run.silenceTo);
    } else {
        // As the window sends times nobody changed: the stored texts themselves.
        const DeviceModel device = co_await client.getDeviceInfo();
        const quiet_hours::LocalDay day = quiet_hours::today();
        begin = quiet_hours::utcTextToSend(
            quiet_hours::parseUtcToLocal(device.silenceBegin(), quiet_hours::defaultBeginHour, day),
            device.silenceBegin(), day);
        end = quiet_hours::utcTextToSend(
            quiet_hours::parseUtcToLocal(device.silenceEnd(), quiet_hours::defaultEndHour, day),
            device.silenceEnd(), day);
    }
    json::OrderedObject settings = quiet_hours::settingsRecord(begin, end, m_run.silenceOn);
    co_await client.writeSettings(std::move(settings));
    Console::out(m_run.silenceOn ? tr("Silence mode enabled") : tr("Silence mode disabled"));
    co_return ExitSuccess;
}

// --- Albums ---------------------------------------------------------------------------------

QCoro::Task<int> CommandRunner::albumCreate()
{
    const QString name = m_run.files.constFirst(); // as typed, as the Create Album dialog takes it
    co_await http().createGallery(name);
    Console::out(tr("\"%1\" created").arg(name));
    co_return ExitSuccess;
}

QCoro::Task<int> CommandRunner::albumDelete()
{
    const QString name = m_run.files.constFirst();
    co_await http().deleteGallery(name);
    Console::out(tr("\"%1\" deleted").arg(name));
    co_return ExitSuccess;
}

QCoro::Task<int> CommandRunner::imageDelete()
{
    const QString name = m_run.files.constFirst();
    co_await http().deleteImage(name, m_run.album);
    Console::out(tr("\"%1\" deleted").arg(name));
    co_return ExitSuccess;
}

QCoro::Task<int> CommandRunner::pull()
{
    const QDir folder(m_run.files.constFirst());
    if (!QDir().mkpath(folder.path()))
        co_return failed(u"Cannot create the folder '%1'"_s.arg(folder.path()));
    const QStringList names = co_await pictureNames();

    // The pictures come the way the album browser loads them: one at a time through the
    // picture loader, from the same addresses.
    SerialImageLoader &loader = SerialImageLoader::instance();
    int downloaded = 0;
    int present = 0;
    QStringList failures;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString &name = names.at(i);
        const QString progress =
            u"(%1/%2)"_s.arg(QString::number(i + 1), QString::number(names.size()));
        // The frame names the files: a name that is not a plain file name would put the file
        // somewhere else than the folder.
        if (!isPlainFileName(name)) {
            Console::err(
                u"quillora-cli: skipped \"%1\" %2: not a plain file name"_s.arg(name, progress));
            failures.append(name);
            continue;
        }
        const QString target = folder.filePath(name);
        if (QFileInfo::exists(target)) {
            Console::err(u"Skipped %1 %2: already there"_s.arg(name, progress));
            ++present;
            continue;
        }
        Console::err(u"Downloading %1 %2..."_s.arg(name, progress));
        QCoro::Task<std::optional<QByteArray>> loading =
            loader.loadImage(picture_address::of(m_host, m_run.album, name));
        const std::optional<QByteArray> bytes = co_await std::move(loading);
        // Written under a temporary name and renamed once complete.
        QSaveFile file(target);
        if (!bytes || !file.open(QIODevice::WriteOnly) || file.write(*bytes) != bytes->size() ||
            !file.commit()) {
            Console::err(u"quillora-cli: "_s +
                         (bytes ? u"Cannot write '%1': %2"_s.arg(target, file.errorString())
                                : u"Failed to download %1"_s.arg(name)));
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

} // namespace quillora::cli
