#pragma once

#include "app/app_context.h"
#include "app/app_environment.h"

#include <QObject>

#include <chrono>
#include <memory>

namespace quillora {

class InstanceChannel;
class MainWindow;
class MessageBar;
class Navigator;
class PendingPictures;
class ProviderRegistry;
class SystemAppearance;
class ThumbnailService;

/// The root of the application: the window, its navigator with the route table, the message
/// bar, and the look that follows the appearance choice.
class QuilloraApp final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QuilloraApp)

public:
    /// How long the old look takes to fade into the new one.
    static constexpr std::chrono::milliseconds themeChangeDuration{200};

    explicit QuilloraApp(ProviderRegistry &registry,
                         AppEnvironment environment = AppEnvironment::fromPlatform(),
                         QObject *parent = nullptr);
    ~QuilloraApp() override;

    /// Prepares and shows the window and opens "/scan".
    void start();
    /// Files handed to the application from outside (its command line, a later launch): the
    /// pictures among them wait for a frame; the others are refused by name on the message bar.
    void takeFiles(const QStringList &files);
    /// Brings the window to the front, out of the task bar if it was minimised.
    void bringToFront();
    /// Later launches of the application hand their files over `channel`: they are taken as
    /// takeFiles() takes them, and the window comes to the front.
    void acceptLaunches(InstanceChannel &channel);

    MainWindow &window() { return *m_window; }
    Navigator &navigator() { return *m_navigator; }
    MessageBar &messageBar() { return *m_messageBar; }
    SystemAppearance &systemAppearance() { return *m_systemAppearance; }
    AppContext &context() { return m_context; }
    PendingPictures &pendingPictures() { return *m_pendingPictures; }
    const AppEnvironment &environment() const { return m_environment; }
    /// True when the look on show is the dark one.
    bool isDark() const;

private:
    void registerRoutes();
    void applyTheme();
    void crossFade();

    ProviderRegistry &m_registry;
    AppEnvironment m_environment;
    std::unique_ptr<MainWindow> m_window;
    Navigator *m_navigator;
    MessageBar *m_messageBar;
    SystemAppearance *m_systemAppearance;
    PendingPictures *m_pendingPictures;
    ThumbnailService *m_thumbnails; // a child: it outlives the window and its views
    AppContext m_context;
};

} // namespace quillora
