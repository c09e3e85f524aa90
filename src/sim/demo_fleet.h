#pragma once

#include "sim/simulated_frame.h"

#include <QList>
#include <QObject>

#include <memory>
#include <vector>

namespace quillora::sim {

class SimulatedBleCentral;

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

    SimulatedFrame &livingRoom() { return *m_frames.at(0); }
    SimulatedFrame &studio() { return *m_frames.at(1); }
    SimulatedFrame &guestRoom() { return *m_frames.at(2); }

private:
    std::vector<std::unique_ptr<SimulatedFrame>> m_frames;
};

} // namespace quillora::sim
