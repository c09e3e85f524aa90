#pragma once

// A BluetoothProvider wired to a SimulatedBleCentral, with simulated frames in its air and a
// record of the BLE log written meanwhile. Shared by the tests of the Bluetooth link and of the
// screens built on it.

#include "providers/bluetooth_provider.h"
#include "providers/device_provider.h"
#include "providers/provider_registry.h"
#include "services/ble_log_service.h"
#include "sim/simulated_ble_central.h"
#include "sim/simulated_ble_frame.h"

#include <QCoreApplication>
#include <QList>

#include <memory>
#include <vector>

namespace quillora::test {

/// The BLE log entries written while it exists.
class BleLogTail final : public QObject
{
public:
    BleLogTail()
    {
        QCoreApplication::processEvents(); // let announcements of earlier entries pass
        connect(&BleLogService::instance(), &BleLogService::entryAdded, this,
                [this](const BleLogEntry &entry) { m_entries.append(entry); });
    }

    /// Every entry so far (announcements arrive on the event loop, so it is spun once).
    const QList<BleLogEntry> &entries()
    {
        QCoreApplication::processEvents();
        return m_entries;
    }

    QList<BleLogEntry> withMessage(const QString &message)
    {
        QList<BleLogEntry> found;
        for (const BleLogEntry &entry : entries()) {
            if (entry.message() == message)
                found.append(entry);
        }
        return found;
    }

    qsizetype count(const QString &message) { return withMessage(message).size(); }

    /// Whether any message or details contain `text`.
    bool mentions(const QString &text)
    {
        for (const BleLogEntry &entry : entries()) {
            if (entry.message().contains(text) ||
                entry.details().value_or(QString()).contains(text))
                return true;
        }
        return false;
    }

    void clear()
    {
        QCoreApplication::processEvents();
        m_entries.clear();
    }

private:
    QList<BleLogEntry> m_entries;
};

struct BleRig
{
    BleRig()
    {
        auto owned = std::make_unique<sim::SimulatedBleCentral>();
        central = owned.get();
        bluetooth = std::make_unique<BluetoothProvider>(registry, std::move(owned));
    }

    ~BleRig()
    {
        bluetooth.reset();
        frames.clear();
    }

    /// A frame in range, "00000000-0000-0000-0000-" + the MAC as its peripheral UUID.
    sim::SimulatedBleFrame &addFrame(quint64 mac, std::optional<QString> name = QString())
    {
        frames.push_back(std::make_unique<sim::SimulatedBleFrame>(mac, std::move(name)));
        central->addFrame(frames.back().get());
        return *frames.back();
    }

    DeviceProvider &devices() { return registry.get<DeviceProvider>(); }

    ProviderRegistry registry;
    std::vector<std::unique_ptr<sim::SimulatedBleFrame>> frames;
    sim::SimulatedBleCentral *central = nullptr;
    std::unique_ptr<BluetoothProvider> bluetooth;
};

} // namespace quillora::test
