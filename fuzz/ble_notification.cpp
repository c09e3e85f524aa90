// The frame's BLE messages: bytes of the notify characteristic, as the connected frame sends
// them, through the BluetoothProvider's notification handler (greeting, WiFi scan, boot notice,
// anything else). One input is a sequence of notifications separated by 0xFF, a byte that never
// occurs in UTF-8 text: a WiFi scan may arrive in several messages.

#include "fuzz_target.h"

#include "ble/ble_central.h"
#include "ble/frame_gatt.h"
#include "models/device_model.h"
#include "providers/bluetooth_provider.h"
#include "providers/device_provider.h"
#include "providers/provider_registry.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QNetworkProxy>
#include <QSet>

#include <memory>

using namespace quillora;
using namespace Qt::StringLiterals;

namespace {

const BlePeripheral framePeripheral{u"00000000-0000-0000-0000-a4c1385e2f01"_s};

/// A central with one frame that is always in reach and answers at once.
class FakeCentral final : public BleCentral
{
public:
    using BleCentral::BleCentral;

    QCoro::Task<> startDiscovery() override { co_return; }
    QCoro::Task<> stopDiscovery() override { co_return; }
    QCoro::Task<> connectPeripheral(BlePeripheral) override { co_return; }
    QCoro::Task<> disconnectPeripheral(BlePeripheral) override { co_return; }
    QCoro::Task<int> requestMtu(BlePeripheral, int mtu) override { co_return mtu; }
    QCoro::Task<QList<BleService>> discoverGatt(BlePeripheral peripheral) override
    {
        QList<BleService> services;
        BleService main;
        main.uuid = frame_gatt::mainServiceUuid();
        main.characteristics = {
            characteristic(peripheral, main.uuid, frame_gatt::notifyCharacteristicUuid(), 0, 0),
            characteristic(peripheral, main.uuid, frame_gatt::writeCharacteristicUuid(), 0, 1)};
        BleService wake;
        wake.uuid = frame_gatt::wakeServiceUuid();
        wake.characteristics = {
            characteristic(peripheral, wake.uuid, frame_gatt::wakeCharacteristicUuid(), 1, 0)};
        services << main << wake;
        co_return services;
    }
    QCoro::Task<> setNotifyValue(BleCharacteristic, bool) override { co_return; }
    QCoro::Task<std::shared_ptr<BleWriteCheck>> writeWithoutResponse(BleCharacteristic,
                                                                     QByteArray) override
    {
        auto check = std::make_shared<BleWriteCheck>();
        check->pass();
        co_return check;
    }

    static BleCharacteristic characteristic(const BlePeripheral &peripheral,
                                            const QBluetoothUuid &service,
                                            const QBluetoothUuid &uuid, int serviceIndex, int index)
    {
        BleCharacteristic c;
        c.peripheral = peripheral;
        c.serviceUuid = service;
        c.uuid = uuid;
        c.serviceIndex = serviceIndex;
        c.index = index;
        return c;
    }
};

struct Rig
{
    ProviderRegistry registry;
    FakeCentral *central = nullptr;
    BluetoothProvider *bluetooth = nullptr;
    DeviceProvider *devices = nullptr;
    std::optional<DeviceModel> frame;
};

Rig *rig = nullptr;

QCoro::Task<> connectOnce(bool &done)
{
    try {
        co_await rig->bluetooth->connectToPeripheral(framePeripheral);
    } catch (...) {
        // Checked by the caller.
    }
    done = true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::ensureApplication(argc, argv);
    // A boot notice after a greeting makes the provider read the device information from the
    // address the greeting gave: through a proxy where nothing listens, it fails at once and
    // never leaves this computer.
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, u"127.0.0.1"_s, 9));
    rig = new Rig;
    rig->registry.registerFactory<BluetoothProvider>([](ProviderRegistry &registry) {
        auto central = std::make_unique<FakeCentral>();
        rig->central = central.get();
        return std::make_unique<BluetoothProvider>(registry, std::move(central));
    });
    rig->devices = &rig->registry.get<DeviceProvider>();
    rig->bluetooth = &rig->registry.get<BluetoothProvider>();

    // Connect once, as the discovery screen does; the fake answers every step at once.
    bool done = false;
    QCoro::Task<> running = connectOnce(done);
    const QDeadlineTimer deadline(10000);
    while (!done && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    fuzz::check(rig->bluetooth->currentDevice().has_value(), "the fake frame connects");

    // The record the device screen holds before the greeting: no network yet.
    rig->frame = DeviceModel(u"Panora"_s, framePeripheral.uuid);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    rig->devices->setConnectedDevice(rig->frame);
    rig->bluetooth->clearWiFiNetworks();
    const BleCharacteristic notify =
        FakeCentral::characteristic(framePeripheral, frame_gatt::mainServiceUuid(),
                                    frame_gatt::notifyCharacteristicUuid(), 0, 0);
    const QByteArray input = fuzz::bytesOf(data, size);
    qsizetype start = 0;
    while (start <= input.size()) {
        qsizetype end = input.indexOf(char(0xFF), start);
        if (end < 0)
            end = input.size();
        Q_EMIT rig->central->characteristicValueReceived(notify, input.mid(start, end - start));
        start = end + 1;
    }

    // Requests started on the way end (with an error) and release what they hold.
    QCoreApplication::processEvents();

    // The scan as the WiFi dialog lists it: strongest first, one entry per named network.
    const QList<WiFiNetwork> &networks = rig->bluetooth->wifiNetworks();
    QSet<QString> seen;
    for (qsizetype i = 0; i < networks.size(); ++i) {
        fuzz::check(!networks[i].ssid().isEmpty(), "a listed network has a name");
        fuzz::check(!seen.contains(networks[i].ssid()), "each network is listed once");
        seen.insert(networks[i].ssid());
        if (i > 0)
            fuzz::check(networks[i - 1].rssi() >= networks[i].rssi(), "strongest first");
    }
    // A greeting may change the record, never whose record it is.
    fuzz::check(rig->devices->connectedDevice().has_value() &&
                    rig->devices->connectedDevice()->address() == framePeripheral.uuid,
                "the record stays the connected frame's");
    return 0;
}
