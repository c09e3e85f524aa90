#pragma once

#include "app_rig.h"

#include "kit/confirm_dialog.h"
#include "kit/overlay_dialog.h"
#include "screens/device/actions_panel.h"
#include "screens/device/device_page.h"
#include "screens/discovery/eink_discovery_page.h"

#include "utils/time_scale.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QTest>

namespace quillora::test {

/// What every screen test of the device screen sets up once: settings of its own and the
/// application's long timers at a tenth.
inline void initDeviceScreenTests(const QString &testName)
{
    QCoreApplication::setOrganizationName(QStringLiteral("QuilloraTest"));
    QCoreApplication::setApplicationName(testName);
    TimeScale::setForTesting(0.1);
}

/// Fresh settings before each test, without the logging prompt (it has tests of its own).
inline void resetSettings()
{
    QSettings().clear();
    QSettings().setValue(QStringLiteral("log_prompt_dismissed"), true);
}

/// Connects from the discovery screen as a user would, tapping the row named `name` (the first
/// row when empty), and returns the device screen once it is shown.
inline DevicePage *openDevice(AppRig &rig, const QString &name = {})
{
    auto *discovery = rig.page<EinkDiscoveryPage>();
    if (!discovery)
        return nullptr;
    QWidget *target = nullptr;
    const auto find = [&] {
        for (QWidget *row : discovery->visibleRows()) {
            const auto *label = row->findChild<QLabel *>(QStringLiteral("deviceName"));
            if (name.isEmpty() || (label && label->text() == name)) {
                target = row;
                return true;
            }
        }
        return false;
    };
    if (!QTest::qWaitFor(find, 5000))
        return nullptr;
    QTest::mouseClick(target, Qt::LeftButton);
    if (!QTest::qWaitFor([&] { return rig.page<DevicePage>() != nullptr; }, 5000))
        return nullptr;
    return rig.page<DevicePage>();
}

/// Starts the application and opens the device screen of the frame named `name` (the first row
/// when empty); returns it once the screen has brought the frame up and keeps it alive, null
/// when that did not happen.
inline DevicePage *openConnectedDevice(AppRig &rig, const QString &name = {})
{
    rig.start();
    DevicePage *page = openDevice(rig, name);
    if (!page || !QTest::qWaitFor([page] { return page->isKeepAliveRunning(); }, 5000))
        return nullptr;
    return page;
}

/// Clicks `widget` as a user would: scrolled into view first, in every scrolling column around
/// it (the device screen's left column scrolls when the window is short).
inline void clickInView(QWidget *widget)
{
    for (QWidget *w = widget->parentWidget(); w; w = w->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(w))
            area->ensureWidgetVisible(widget);
    QTest::mouseClick(widget, Qt::LeftButton);
}

/// The innermost open dialog of the window, when it is of type D.
template <typename D = OverlayDialog> D *topDialog(QWidget *anchor)
{
    const QList<OverlayDialog *> open = OverlayDialog::openDialogs(anchor);
    return open.isEmpty() ? nullptr : qobject_cast<D *>(open.last());
}

/// Clicks the dialog's button made with `resultId`.
inline bool clickDialogButton(OverlayDialog *dialog, const QString &resultId)
{
    auto *button =
        dialog ? dialog->findChild<QPushButton *>(QStringLiteral("dialogButton_") + resultId)
               : nullptr;
    if (!button)
        return false;
    QTest::mouseClick(button, Qt::LeftButton);
    return true;
}

/// Waits for the "Discard changes?" question over the window of `anchor` and answers it with
/// "discard" or "cancel".
inline bool answerDiscardQuestion(QWidget *anchor, const QString &answer)
{
    DiscardChangesDialog *question = nullptr;
    if (!QTest::qWaitFor([&] { return (question = topDialog<DiscardChangesDialog>(anchor)); }))
        return false;
    if (!clickDialogButton(question, answer))
        return false;
    return QTest::qWaitFor([&] { return topDialog<DiscardChangesDialog>(anchor) == nullptr; });
}

inline int requestCount(sim::FrameSimulator &rest, const QString &path)
{
    int count = 0;
    for (const auto &request : rest.requests())
        count += request.path == path;
    return count;
}

} // namespace quillora::test
