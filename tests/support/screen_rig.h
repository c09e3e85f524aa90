#pragma once

#include "app_rig.h"

#include "app/routes.h"
#include "models/device_model.h"
#include "sim/frame_simulator.h"
#include "utils/async.h"

#include <QPointer>
#include <QTest>

#include <memory>

namespace quillora::test {

/// One screen of the application on a frame that is already connected, for screen tests that
/// are not about the connection: the frame's REST side is served by a simulator on loopback and
/// its record is handed to the device holder directly, as the Bluetooth bring-up would leave it
/// (no scan, no link, no greetings).
struct ScreenRig
{
    static inline const QString frameUuid = QStringLiteral("00000000-0000-0000-0000-a4c1385e2f21");

    /// With `onWifi` false the frame's record has no WiFi address (a frame not on the network);
    /// with `withDevice` false there is no connected frame at all.
    explicit ScreenRig(QSize window = {1000, 760}, const sim::FrameIdentity &id = {},
                       bool onWifi = true, bool withDevice = true)
        : rig(window)
        , rest(std::make_unique<sim::FrameSimulator>(id))
    {
        if (!rest->start())
            qFatal("the simulated frame cannot listen");
        if (withDevice) {
            DeviceModel::Changes fields;
            if (onWifi)
                fields.wifiIP = rest->address();
            rig.devices().setConnectedDevice(
                DeviceModel(QStringLiteral("Living Room"), frameUuid, fields));
        }
    }

    /// Shows the window with an empty screen in it, for the screens under test to go back to
    /// (as they would to the device screen); that screen, or null when the window did not show.
    QWidget *showBase()
    {
        if (!base) {
            rig.app->window().show();
            if (!QTest::qWaitForWindowExposed(&rig.app->window()))
                return nullptr;
            auto *page = new QWidget;
            page->setObjectName(QStringLiteral("baseScreen"));
            startDetached(rig.navigator().push(page), QStringLiteral("base screen"));
            if (!QTest::qWaitFor([&] { return rig.navigator().currentPage() == page; }))
                return nullptr;
            base = page;
        }
        return base;
    }

    /// Shows the window and opens `route` (above the base screen when there is one); the page
    /// once it is the current one, else null.
    template <typename Page> Page *open(const QString &route, const QVariantMap &arguments = {})
    {
        rig.app->window().show();
        if (!QTest::qWaitForWindowExposed(&rig.app->window()))
            return nullptr;
        startDetached(rig.navigator().pushNamed(route, arguments), route);
        if (!QTest::qWaitFor([&] { return rig.page<Page>() != nullptr; }))
            return nullptr;
        return rig.page<Page>();
    }

    AppRig rig;
    std::unique_ptr<sim::FrameSimulator> rest;
    QPointer<QWidget> base;
};

} // namespace quillora::test
