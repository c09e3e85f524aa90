#pragma once

#include "command_line.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

namespace quillora {
class BluetoothProvider;
class DeviceProvider;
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
/// output and the application's messages on standard error. The commands themselves are the
/// command table's; this is where they find the frame.
class CommandRunner final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CommandRunner)

public:
    explicit CommandRunner(Invocation invocation, QObject *parent = nullptr);
    ~CommandRunner() override;

    /// Runs the command to its end and gives the exit code. Never throws.
    QCoro::Task<int> run();

    const Invocation &invocation() const { return m_run; }
    /// The REST client of the frame (--host, or the demo frame), made on first use.
    HttpService &http();
    /// host[:port] of the frame's HTTP API, once http() is made.
    const QString &host() const { return m_host; }
    /// The BLE holder (the platform's, or the demo frames' with --demo), made on first use.
    BluetoothProvider &bluetooth();
    /// The device holder beside it.
    DeviceProvider &devices();
    /// The BLE identity to use: --id, or the demo frame that suits the command.
    QString frameId();

private:
    void setUpDemo(sim::SimulatedBleCentral &air);

    Invocation m_run;
    std::unique_ptr<sim::SimulatedBleCentral> m_demoAir; // REST commands in demo mode
    std::unique_ptr<sim::DemoFleet> m_fleet;
    std::unique_ptr<ProviderRegistry> m_registry;
    std::unique_ptr<BluetoothProvider> m_bluetooth;
    std::unique_ptr<HttpService> m_http;
    QString m_host;
};

} // namespace quillora::cli
