#pragma once

#include "sim/simulated_frame.h"

#include <QList>
#include <QObject>
#include <QSize>

#include <functional>
#include <memory>
#include <vector>

namespace quillora {
class ProviderRegistry;
}

namespace quillora::sim {

class SimulatedBleCentral;
class UpdateInfoServer;

/// The frames of the demo mode, in range of a simulated central: one set up on WiFi with albums,
/// playlists and a picture on its panel; one fresh from the box without WiFi, to walk through
/// the WiFi set-up; one with a long name at the edge of range.
class DemoFleet final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DemoFleet)

public:
    explicit DemoFleet(SimulatedBleCentral &air, QObject *parent = nullptr);
    ~DemoFleet() override;

    /// The firmware the demo's update service publishes; the frames move to it when updated.
    static QString publishedFirmwareVersion();
    /// The panel of the frame on WiFi.
    static constexpr QSize livingRoomPanel{1200, 1600};
    /// Makes `server` publish that firmware and a desktop application newer than `appVersion`,
    /// so the demo shows both notices.
    static void publishUpdates(UpdateInfoServer &server, const QString &appVersion);

    /// Makes `registry` give the application a Bluetooth provider over a simulated central with
    /// a fleet in range. The fleet is made when the provider is, kept in `fleet` (which must
    /// outlive the registry's use of it), and handed to `adjust` first.
    static void provideBluetooth(ProviderRegistry &registry, std::unique_ptr<DemoFleet> &fleet,
                                 std::function<void(DemoFleet &)> adjust = {});

    SimulatedFrame &livingRoom() { return *m_frames.at(0); }
    SimulatedFrame &studio() { return *m_frames.at(1); }
    SimulatedFrame &guestRoom() { return *m_frames.at(2); }

private:
    std::vector<std::unique_ptr<SimulatedFrame>> m_frames;
};

} // namespace quillora::sim
