/*
 * Sets up the demo's simulated surroundings: three frames with different contents and signal
 * strengths, the updates offered to them and to the application, and the Bluetooth provider that
 * finds them. provideBluetooth() only registers a factory; when that runs, it creates the central,
 * then the fleet, whose constructor fills, starts and adds the frames, and last the provider that
 * takes over the central.
 */
#include "demo_fleet.h"

#include "models/playlist.h"
#include "providers/bluetooth_provider.h"
#include "providers/provider_registry.h"
#include "sim/simulated_ble_central.h"
#include "sim/update_info_server.h"
#include "utils/json.h"

using namespace Qt::StringLiterals;

namespace quillora::sim {

namespace {

// All three frames get this same list, and its first name is the one that two of them join in the
// constructor.
const QList<SimulatedBleFrame::Network> homeNetworks{
    {u"Home Network"_s, -42, {}},
    {u"Home Network 5G"_s, -58, {}},
    {u"Neighbour's WiFi"_s, -71, u"their-secret"_s},
    {u"Café Guest"_s, -80, {}},
    {u"PrinterDirect-8F"_s, -66, {}},
};

} // namespace

// The one source for this number: the update service publishes it and each frame is told to take
// it after an update, so the two agree.
QString DemoFleet::publishedFirmwareVersion()
{
    return u"1.3.0"_s;
}

void DemoFleet::publishUpdates(UpdateInfoServer &server, const QString &appVersion)
{
    server.setLatest(UpdateInfoServer::Kind::Firmware, publishedFirmwareVersion());

    // One minor version above the running application.
    QStringList parts = appVersion.split(u'.');
    // Pads short versions so that the indexes below exist: "2" becomes 2, 0, 0 and is published as
    // "2.1.0".
    while (parts.size() < 3)
        parts.append(u"0"_s);
    // Raises the minor part and clears the patch, so "1.2.3" gives "1.3.0"; parts after the third
    // are cut off below.
    parts[1] = QString::number(parts.at(1).toInt() + 1);
    parts[2] = u"0"_s;
    server.setLatest(UpdateInfoServer::Kind::Desktop, parts.mid(0, 3).join(u'.'),
                     u"Playlists can be reordered by dragging."_s,
                     u"**What's new**\n\n- Faster album loading\n- Clearer WiFi set-up messages"_s);
}

DemoFleet::DemoFleet(SimulatedBleCentral &air, QObject *parent)
    : QObject(parent)
{
    FrameIdentity living;
    living.name = u"Panora Living Room"_s;
    living.btMac = u"A4:C1:38:5E:2F:01"_s;
    living.serialNumber = u"QP13-2024-0001"_s;
    living.deviceType = u"Panora 13.3"_s;
    living.screenModel = u"EC133-6C"_s;
    living.version = u"1.2.3"_s;
    living.width = livingRoomPanel.width();
    living.height = livingRoomPanel.height();
    living.totalSize = 31'914'983'424;
    auto first = std::make_unique<SimulatedFrame>(0xA4C1385E2F01, living);
    first->ble().setRssi(-52, 4);
    first->ble().setVisibleNetworks(homeNetworks);
    first->rest().addSamplePictures(u"default"_s, 9);
    first->rest().addSamplePictures(u"Travel"_s, 14);
    first->rest().addSamplePictures(u"Family"_s, 6);
    // The item paths point into the Travel and Family albums filled just above.
    QJsonObject evening = playlist::create(u"Evening"_s);
    evening.insert(u"list"_s, QJsonArray{playlist::item(u"/gallerys/Travel/sample_02.jpg"_s, 300),
                                         playlist::item(u"/gallerys/Family/sample_01.jpg"_s, 600)});
    first->rest().addPlaylist(evening);
    first->rest().addPlaylist(playlist::create(u"Morning"_s));
    first->rest().showPicture(u"Travel"_s, u"sample_02.jpg"_s);

    // Fields not set here, such as the version and panel size, keep the defaults of FrameIdentity.
    FrameIdentity studio;
    studio.name = u"Panora Studio"_s;
    studio.btMac = u"A4:C1:38:5E:2F:02"_s;
    studio.serialNumber = u"QP73-2024-0002"_s;
    auto second = std::make_unique<SimulatedFrame>(0xA4C1385E2F02, studio);
    second->ble().setRssi(-63, 5);
    second->ble().setVisibleNetworks(homeNetworks);
    second->rest().addSamplePictures(u"default"_s, 3);

    FrameIdentity guest;
    guest.name = u"Panora in the Guest Bedroom Upstairs"_s;
    guest.btMac = u"A4:C1:38:5E:2F:03"_s;
    guest.serialNumber = u"QP73-2024-0003"_s;
    auto third = std::make_unique<SimulatedFrame>(0xA4C1385E2F03, guest);
    third->ble().setRssi(-89, 6, 7); // weak, now and then without a reading
    third->ble().setVisibleNetworks(homeNetworks);

    // The order matters: livingRoom(), studio() and guestRoom() read positions 0, 1 and 2. The
    // three local pointers are null after the moves, so the rest of the constructor goes through
    // those accessors, which throw if called before this.
    m_frames.push_back(std::move(first));
    m_frames.push_back(std::move(second));
    m_frames.push_back(std::move(third));
    for (const auto &frame : m_frames) {
        frame->rest().setVersionAfterUpdate(publishedFirmwareVersion());
        frame->start();
        air.addFrame(&frame->ble());
    }
    // The studio frame is left out on purpose, so that one frame remains for walking through the
    // WiFi set-up.
    livingRoom().joinWifi(u"Home Network"_s, -48);
    guestRoom().joinWifi(u"Home Network"_s, -77);
    // A few days of the living-room frame's own logs.
    FrameSimulator &livingRest = livingRoom().rest();
    livingRest.setLogConfig(true, 7);
    const char *const days[] = {"2026-03-12", "2026-03-13", "2026-03-14"};
    int boot = 0;
    for (const char *day : days) {
        QByteArray log;
        // Wakes at 6, 10, 14, 18 and 22 hours, which matches the 14400 s sleep written at the end
        // of each round.
        for (int hour = 6; hour < 23; hour += 4) {
            const QByteArray at =
                QByteArray(day) + ' ' + QByteArray::number(hour).rightJustified(2, '0');
            // The battery falls through the day and from day to day: integer division gives 92 - 0
            // - 1 = 91 at the first wake and 92 - 6 - 3 = 83 at the last.
            log += at + ":00:02.114 [I] power: woke on timer, battery " +
                   QByteArray::number(92 - boot * 3 - hour / 6) + "%\n";
            log += at + ":00:03.870 [I] wifi: joined \"Home Network\" (-48 dBm)\n";
            log += at + ":00:05.402 [I] show: /gallerys/default/sample_0" +
                   QByteArray::number(hour % 7) + ".jpg (refresh 19.6 s)\n";
            if (hour == 14)
                log += at + ":00:25.019 [W] sd: slow write, 412 ms for 64 KiB\n";
            log += at + ":00:26.530 [I] power: sleeping for 14400 s\n";
        }
        livingRest.addLogFile(QString::fromLatin1(day) + u".log"_s, log);
        ++boot;
    }
}

DemoFleet::~DemoFleet() = default;

void DemoFleet::provideBluetooth(ProviderRegistry &registry, std::unique_ptr<DemoFleet> &fleet,
                                 std::function<void(DemoFleet &)> adjust)
{
    // The factory keeps a reference to the caller's pointer and fills it only when it runs, so
    // that pointer must still exist then.
    registry.registerFactory<BluetoothProvider>(
        [&fleet, adjust = std::move(adjust)](ProviderRegistry &context) {
            auto air = std::make_unique<SimulatedBleCentral>();
            fleet = std::make_unique<DemoFleet>(*air);
            // An empty std::function throws when called, hence the test. Adjusting happens before
            // the provider exists, so it starts with the frames already changed.
            if (adjust)
                adjust(*fleet);
            // Moving the pointer hands over ownership but leaves the central at the same address,
            // so the fleet built on it is not disturbed.
            return std::make_unique<BluetoothProvider>(context, std::move(air));
        });
}

} // namespace quillora::sim
