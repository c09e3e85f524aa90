/*
 * Builds the main window with its navigator and message bar, wires the window-wide keys and keeps
 * the look in step with the chosen theme. The constructor registers a factory per route; start()
 * then shows the window and pushes the first screen. A change of the theme choice or of the
 * system's look ends in applyTheme(), which asks isDark() and fades over the old look before the
 * new one is set. Files from outside pass through takeFiles(), either called directly or from the
 * launches that acceptLaunches() listens to.
 */
#include "quillora_app.h"

#include "app/instance_channel.h"
#include "app/main_window.h"
#include "app/message_bar.h"
#include "app/navigator.h"
#include "app/routes.h"
#include "kit/accessibility.h"
#include "kit/enter_presses.h"
#include "kit/focus_ring.h"
#include "kit/shortcuts.h"
#include "pictures/thumbnail_service.h"
#include "providers/provider_registry.h"
#include "providers/theme_provider.h"
#include "screens/device/device_page.h"
#include "screens/discovery/eink_discovery_page.h"
#include "screens/logs/device_logs_page.h"
#include "screens/playlists/playlists_page.h"
#include "screens/send/send_image_page.h"
#include "screens/settings/settings_page.h"
#include "services/picture_intake.h"
#include "session/pending_pictures.h"
#include "theme/app_theme.h"
#include "theme/system_appearance.h"
#include "utils/async.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QPropertyAnimation>
#include <QShortcut>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace quillora {

// The window comes first because the navigator and the message bar are built as its children.
// m_context is filled from the other members, so it must stay declared after them. The registry is
// held by reference and must outlive this object.
QuilloraApp::QuilloraApp(ProviderRegistry &registry, AppEnvironment environment, QObject *parent)
    : QObject(parent)
    , m_registry(registry)
    , m_environment(std::move(environment))
    , m_window(std::make_unique<MainWindow>())
    , m_navigator(new Navigator(m_window.get()))
    , m_messageBar(new MessageBar(m_window.get()))
    , m_systemAppearance(new SystemAppearance(this))
    , m_pendingPictures(new PendingPictures(this))
    , m_thumbnails(new ThumbnailService(this))
    , m_context{registry,      *m_navigator,       *m_messageBar,
                m_environment, *m_pendingPictures, *m_thumbnails}
{
    accessibility::install();
    keyboard::installEnterPresses();
    m_window->setCentralWidget(m_navigator);
    FocusRing::install(m_window.get());

    // The system back action: the Back key, Alt+Left and the mouse's back button. One action
    // for the window: it closes the open dialog first, else goes back from the screen on show
    // (the back arrow of its bar, the editor's Cancel), else does nothing.
    for (const QKeySequence &keys : {shortcuts::back(), QKeySequence(Qt::Key_Back)}) {
        // One shortcut object per key sequence, each a child of the window, so they go with it.
        auto *shortcut = new QShortcut(keys, m_window.get());
        connect(shortcut, &QShortcut::activated, m_navigator, &Navigator::maybePop);
    }
    m_window->setBackAction([this] { m_navigator->maybePop(); });
    m_window->setEscapeAction([this] { m_navigator->escape(); });
    // Ctrl+Q closes the window, which ends the application (its size and place are kept).
    auto *quit = new QShortcut(shortcuts::quit(), m_window.get());
    connect(quit, &QShortcut::activated, m_window.get(), &QWidget::close);

    ThemeProvider &theme = m_registry.get<ThemeProvider>();
    connect(&theme, &ThemeProvider::changed, this, &QuilloraApp::applyTheme);
    connect(m_systemAppearance, &SystemAppearance::changed, this, &QuilloraApp::applyTheme);
    // The first look goes on without a fade while the application has no style sheet yet.
    applyTheme();
    // This stores factories; a screen is built when its route is opened.
    registerRoutes();
}

// Defined here, where MainWindow is a complete type, as unique_ptr needs to delete it. The window
// goes as a member, before the QObject base deletes the child services that its screens use.
QuilloraApp::~QuilloraApp() = default;

bool QuilloraApp::isDark() const
{
    // An explicit Dark or Light wins; System falls through to what the system reports now.
    switch (m_registry.get<ThemeProvider>().themeMode()) {
    case AppThemeMode::Dark:
        return true;
    case AppThemeMode::Light:
        return false;
    case AppThemeMode::System:
        break;
    }
    return m_systemAppearance->isDark();
}

void QuilloraApp::applyTheme()
{
    const AppTheme &theme = isDark() ? AppTheme::darkTheme() : AppTheme::lightTheme();
    // Compares addresses, so it relies on the two looks being single shared objects. The style
    // sheet test lets the very first call through even when current() already names the wanted
    // look.
    if (&theme == &AppTheme::current() && !qApp->styleSheet().isEmpty())
        return;
    // A look already on show fades into the new one.
    if (!qApp->styleSheet().isEmpty())
        crossFade();
    AppTheme::apply(theme);
}

void QuilloraApp::crossFade()
{
    MainWindow *window = m_window.get();
    // Must run before the new look is applied, since it photographs the old one. A window that is
    // hidden or minimised has nothing to fade.
    if (!window->isVisible() || window->isMinimized())
        return;
    // The window as it looks now lies over it and fades out while the new look shows through.
    auto *still = new QLabel(window);
    still->setObjectName(u"themeCrossFade"_s);
    still->setAttribute(Qt::WA_TransparentForMouseEvents);
    still->setPixmap(window->grab());
    still->setGeometry(window->rect());
    auto *opacity = new QGraphicsOpacityEffect(still);
    still->setGraphicsEffect(opacity);
    still->show();
    still->raise();
    // The effect and the animation are children of the label, so deleting the label when the fade
    // ends frees the three together.
    auto *fade = new QPropertyAnimation(opacity, "opacity", still);
    fade->setDuration(int(themeChangeDuration.count()));
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    connect(fade, &QPropertyAnimation::finished, still, &QObject::deleteLater);
    fade->start();
}

void QuilloraApp::registerRoutes()
{
    m_navigator->addRoute(routes::scan, [this](const QVariantMap &) -> QWidget * {
        return new EinkDiscoveryPage(m_context);
    });
    m_navigator->addRoute(routes::device, [this](const QVariantMap &arguments) -> QWidget * {
        // A missing "remoteId", or one that is not text (a number, say), gives none and throws. An
        // empty text passes, as only the type is tested.
        const auto device = routes::DeviceArguments::fromMap(arguments);
        if (!device)
            throw std::invalid_argument("\"/device\" needs a \"remoteId\" text");
        return new DevicePage(m_context, device->remoteId);
    });
    m_navigator->addRoute(routes::sendImage, [this](const QVariantMap &arguments) -> QWidget * {
        auto *page = new SendImagePage(m_context);
        // Without a "file" argument fromMap() gives an empty text, and startWith() is called with
        // that too.
        page->startWith(routes::SendImageArguments::fromMap(arguments).file);
        return page;
    });
    // No control opens it: the device screen's playlist section does the same work.
    m_navigator->addRoute(routes::playlists, [this](const QVariantMap &) -> QWidget * {
        return new PlaylistsPage(m_context);
    });
    m_navigator->addRoute(routes::settings, [this](const QVariantMap &) -> QWidget * {
        return new SettingsPage(m_context);
    });
    m_navigator->addRoute(routes::deviceLogs, [this](const QVariantMap &) -> QWidget * {
        return new DeviceLogsPage(m_context);
    });
}

void QuilloraApp::start()
{
    m_window->prepareAndShow();
    // Runs detached: start() does not wait for the screen to close.
    startDetached(m_navigator->pushNamed(routes::scan), u"open /scan"_s);
}

void QuilloraApp::takeFiles(const QStringList &files)
{
    // The two results are independent: three pictures and one refused file show a red message and
    // still add the three pictures.
    const picture_intake::Intake intake = picture_intake::sortFiles(files);
    if (!intake.refused.isEmpty())
        m_messageBar->showMessage(picture_intake::refusalText(intake.refused),
                                  MessageBar::Tone::Red);
    m_pendingPictures->add(intake.pictures);
}

void QuilloraApp::bringToFront()
{
    MainWindow *window = m_window.get();
    // Clears the minimised bit and leaves the others, so a window that was maximised before comes
    // back maximised.
    window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window->show();
    window->raise();
    window->activateWindow();
}

void QuilloraApp::acceptLaunches(InstanceChannel &channel)
{
    // With `this` as context the connection ends when either object goes. An empty list of files
    // still brings the window to the front.
    connect(&channel, &InstanceChannel::filesReceived, this, [this](const QStringList &files) {
        takeFiles(files);
        bringToFront();
    });
}

} // namespace quillora
