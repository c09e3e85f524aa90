#pragma once

#include "command_line.h"
#include "models/scan_result_item.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

namespace quillora {
class BluetoothProvider;
class HttpService;
class ProviderRegistry;
namespace sim {
class DemoFleet;
class SimulatedBleCentral;
} // namespace sim
} // namespace quillora

namespace quillora::cli {

/// Runs one invocation of the tool through the same code as the application: the REST client for
/// the frame's HTTP API, the BLE holder (on QtBluetooth, or on simulated frames with --demo) for
/// scanning, waking and WiFi set-up, and the optimizer for pictures. Prints results on standard
/// output and the application's messages on standard error.
class CommandRunner final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CommandRunner)

public:
    /// How long `wifi` asks for the greeting before it gives up on an address.
    static constexpr std::chrono::seconds wifiAddressWait{30};
    /// The device screen's greeting poll: the record is looked at this often, and the greeting
    /// asked for again on every second look.
    static constexpr std::chrono::milliseconds greetingPoll{500};
    /// The device screen waits this long after the wake pulse before it reports it sent.
    static constexpr std::chrono::milliseconds wakeSettle{1500};
    /// How often a running scan is looked at.
    static constexpr std::chrono::milliseconds scanPoll{100};
    /// The album browser's page of pictures.
    static constexpr int imagePageSize = 10;

    explicit CommandRunner(Invocation invocation, QObject *parent = nullptr);
    ~CommandRunner() override;

    /// Runs the command to its end and gives the exit code. Never throws.
    QCoro::Task<int> run();

private:
    // Where the commands go.
    void setUpDemo(sim::SimulatedBleCentral &air);
    HttpService &http();
    BluetoothProvider &bluetooth();

    QCoro::Task<int> scan();
    QCoro::Task<int> wake();
    QCoro::Task<int> wifi();
    QCoro::Task<int> info();
    QCoro::Task<int> albums();
    QCoro::Task<int> images();
    QCoro::Task<int> send();
    QCoro::Task<int> optimize();
    QCoro::Task<int> show();
    QCoro::Task<int> play();
    QCoro::Task<int> stop();
    QCoro::Task<int> clear();
    QCoro::Task<int> sleep();
    QCoro::Task<int> albumCreate();
    QCoro::Task<int> albumDelete();
    QCoro::Task<int> imageDelete();
    QCoro::Task<int> pull();
    QCoro::Task<int> firmware();
    QCoro::Task<int> silence();
    QCoro::Task<int> playlistList();
    QCoro::Task<int> playlistShow();
    QCoro::Task<int> playlistCreate();
    QCoro::Task<int> playlistDelete();
    QCoro::Task<int> playlistAdd();
    QCoro::Task<int> playlistPlay();

    /// The names of the pictures of --album, page by page as the album browser asks for them,
    /// each once.
    QCoro::Task<QStringList> pictureNames();
    /// Makes sure --album exists on the frame before pictures go into it: "default" (which the
    /// application keeps on every frame) and, with --create-album, any other album is created
    /// when missing; otherwise a missing album fails with a message that says so.
    QCoro::Task<> ensureAlbum();

    /// Scans until the frame `id` is heard or the scan ends; throws "Device not found in scan
    /// results" when it was not heard.
    QCoro::Task<ScanResultItem> findFrame(QString id);
    /// Connects and sets up the frame's characteristics; throws the discovery screen's message.
    QCoro::Task<> connectTo(ScanResultItem frame);
    /// Asks for the greeting until the record shows the frame on `ssid` with an address; the
    /// address, or none after wifiAddressWait.
    QCoro::Task<std::optional<QString>> waitForAddress(QString ssid);
    /// The BLE identity to use: --id, or the demo frame that suits the command.
    QString frameId();

    Invocation m_run;
    std::unique_ptr<sim::SimulatedBleCentral> m_demoAir; // REST commands in demo mode
    std::unique_ptr<sim::DemoFleet> m_fleet;
    std::unique_ptr<ProviderRegistry> m_registry;
    std::unique_ptr<BluetoothProvider> m_bluetooth;
    std::unique_ptr<HttpService> m_http;
    QString m_host; ///< host[:port] of the frame's HTTP API, once http() is made
};

} // namespace quillora::cli
