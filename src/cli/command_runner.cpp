#include "command_runner.h"

#include "command_support.h"
#include "command_table.h"
#include "providers/bluetooth_provider.h"
#include "providers/device_provider.h"
#include "providers/provider_registry.h"
#include "services/http_service.h"
#include "sim/demo_fleet.h"
#include "sim/simulated_ble_central.h"

using namespace Qt::StringLiterals;

namespace quillora::cli {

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

DeviceProvider &CommandRunner::devices()
{
    bluetooth();
    return m_registry->get<DeviceProvider>();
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
        const CommandSpec &spec = specOf(m_run.command);
        QCoro::Task<int> running = spec.run(*this);
        co_return co_await std::move(running);
    } catch (const BadInput &error) {
        co_return badInput(error.message());
    } catch (const Error &error) {
        co_return failed(error.message());
    } catch (const std::exception &error) {
        co_return failed(QString::fromLocal8Bit(error.what()));
    }
}

} // namespace quillora::cli
