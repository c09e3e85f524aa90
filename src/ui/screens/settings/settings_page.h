#pragma once

#include "app/app_context.h"
#include "app/screen_operation.h"
#include "session/settings_session.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

class QBoxLayout;
class QScrollArea;
class QToolButton;

namespace quillora {

class CommonAppBar;
class DeviceConfigSection;
class DeviceInfoSection;
class DeviceProvider;

/// The connected frame's settings: its name, sound, idle time, wake sensitivity and longest
/// sleep (saved together), its identity and health with a copy button, and the guarded factory
/// reset. The title bar's menu opens the appearance choice. Its state and operations live in a
/// SettingsSession; the screen arranges the two cards side by side when wide, else in one
/// scrolling column.
class SettingsPage final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsPage)

public:
    /// Above this width the cards stand side by side.
    static constexpr int wideLayoutBreakpoint = 800;
    static bool isWideScreen(int width) { return width > wideLayoutBreakpoint; }

    explicit SettingsPage(AppContext &context, QWidget *parent = nullptr);
    ~SettingsPage() override;

    SettingsSession &session() const { return *m_session; }
    bool isWideLayout() const { return m_wide; }
    CommonAppBar *appBar() const { return m_appBar; }
    QToolButton *menuButton() const { return m_menu; }
    DeviceConfigSection *configSection() const { return m_config; }
    DeviceInfoSection *infoSection() const { return m_info; }

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<> saveSettings();
    QCoro::Task<> showOptionsPicker(SettingsSession::Setting setting);
    void copyDeviceInfo();
    QCoro::Task<> showEraseConfirmDialog();
    QCoro::Task<> eraseAllData();
    void showAppearanceDialog();
    void showAboutDialog();
    void copyDiagnosticReport();
    void render();
    void arrange();
    OperationFeedback feedback();

    AppContext &m_context;
    DeviceProvider &m_devices;
    SettingsSession *m_session;
    CommonAppBar *m_appBar;
    QToolButton *m_menu;
    QScrollArea *m_scroll;
    QWidget *m_body;
    QBoxLayout *m_bodyLayout;
    DeviceConfigSection *m_config;
    DeviceInfoSection *m_info;
    bool m_wide = false;
    bool m_arranged = false;
};

} // namespace quillora
