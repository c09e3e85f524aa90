#pragma once

#include "app/main_window.h"
#include "app/message_bar.h"
#include "app/navigator.h"
#include "app/quillora_app.h"
#include "providers/bluetooth_provider.h"
#include "providers/device_provider.h"
#include "providers/provider_registry.h"
#include "sim/simulated_ble_central.h"
#include "sim/simulated_ble_frame.h"
#include "sim/simulated_frame.h"

#include <QTest>

#include <memory>

namespace quillora::test {

/// The whole application in one window, on a simulated BLE air, for screen tests driven as a
/// user would drive them.
class AppRig
{
public:
    explicit AppRig(QSize windowSize = {1000, 760})
    {
        registry.registerFactory<BluetoothProvider>([this](ProviderRegistry &context) {
            auto central = std::make_unique<sim::SimulatedBleCentral>();
            air = central.get();
            return std::make_unique<BluetoothProvider>(context, std::move(central));
        });
        app = std::make_unique<QuilloraApp>(registry);
        app->window().resize(windowSize);
        bluetooth(); // makes the air
    }

    ~AppRig()
    {
        app.reset();
        // Screens start their leave work (dropping the link) as they close; let it end before
        // the holders it runs on go away.
        QTest::qWait(150);
    }

    /// A frame in range of the air; the rig owns it.
    sim::SimulatedBleFrame *addFrame(quint64 mac, std::optional<QString> name)
    {
        frames.push_back(std::make_unique<sim::SimulatedBleFrame>(mac, std::move(name)));
        air->addFrame(frames.back().get());
        return frames.back().get();
    }

    /// A whole frame (BLE and REST sides) in range of the air; the rig owns it.
    sim::SimulatedFrame *addWholeFrame(quint64 mac, const sim::FrameIdentity &identity)
    {
        wholeFrames.push_back(std::make_unique<sim::SimulatedFrame>(mac, identity));
        sim::SimulatedFrame *frame = wholeFrames.back().get();
        if (!frame->start())
            qFatal("the simulated frame cannot listen");
        air->addFrame(&frame->ble());
        return frame;
    }

    void start()
    {
        app->start();
        QVERIFY(QTest::qWaitForWindowExposed(&app->window()));
    }

    BluetoothProvider &bluetooth() { return registry.get<BluetoothProvider>(); }
    DeviceProvider &devices() { return registry.get<DeviceProvider>(); }
    Navigator &navigator() { return app->navigator(); }
    MessageBar &messageBar() { return app->messageBar(); }
    template <typename Page>
    Page *page() const
    {
        return qobject_cast<Page *>(app->navigator().currentPage());
    }

    ProviderRegistry registry;
    sim::SimulatedBleCentral *air = nullptr;
    std::vector<std::unique_ptr<sim::SimulatedBleFrame>> frames;
    std::vector<std::unique_ptr<sim::SimulatedFrame>> wholeFrames;
    std::unique_ptr<QuilloraApp> app;
};

} // namespace quillora::test
