#include "app/quillora_app.h"
#include "providers/bluetooth_provider.h"
#include "providers/provider_registry.h"
#include "sim/demo_fleet.h"
#include "sim/simulated_ble_central.h"

#include <QApplication>
#include <QCommandLineParser>

#include <memory>

using namespace Qt::StringLiterals;

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"Quillora"_s);
    QApplication::setOrganizationName(u"Quillora"_s);
    QApplication::setApplicationVersion(QStringLiteral(QUILLORA_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(u"Companion for the Quillora Panora e-ink frame"_s);
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption demo(u"demo"_s,
                                  u"Try the application with three simulated frames instead of "
                                  u"the computer's Bluetooth."_s);
    parser.addOption(demo);
    parser.process(app);

    quillora::ProviderRegistry registry;
    std::unique_ptr<quillora::sim::DemoFleet> fleet;
    if (parser.isSet(demo)) {
        // The simulated frames live as long as the central they are in range of.
        registry.registerFactory<quillora::BluetoothProvider>(
            [&fleet](quillora::ProviderRegistry &context) {
                auto air = std::make_unique<quillora::sim::SimulatedBleCentral>();
                fleet = std::make_unique<quillora::sim::DemoFleet>(*air);
                return std::make_unique<quillora::BluetoothProvider>(context, std::move(air));
            });
    }

    quillora::QuilloraApp root(registry);
    root.start();
    const int status = QApplication::exec();
    return status;
}
