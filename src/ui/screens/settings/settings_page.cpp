/*
 * Joins the settings session, the device provider and the two settings cards into one screen. User
 * input goes from the cards to the session, whose changed signal leads back to render(), which
 * pushes a complete state into both cards. Work that has to wait runs as detached coroutines, and
 * those that use the page after a wait first check through a QPointer that it still exists. An
 * erase passes through the confirmation, the operation, the disconnect and then the scan route, in
 * that order. The layout is chosen separately, from the page width on show and resize.
 */
#include "settings_page.h"

#include "app/app_environment.h"
#include "app/message_bar.h"
#include "app/navigator.h"
#include "app/routes.h"
#include "app/screen_operation.h"
#include "kit/common_app_bar.h"
#include "kit/icon_tool_button.h"
#include "kit/option_picker_dialog.h"
#include "kit/scroll_column.h"
#include "models/device_info_text.h"
#include "providers/bluetooth_provider.h"
#include "providers/device_provider.h"
#include "providers/provider_registry.h"
#include "providers/theme_provider.h"
#include "screens/settings/about_dialog.h"
#include "screens/settings/appearance_dialog.h"
#include "screens/settings/settings_dialogs.h"
#include "screens/settings/settings_sections.h"
#include "theme/app_theme.h"
#include "theme/icons.h"
#include "utils/async.h"
#include "utils/diagnostic_report.h"

#include <QBoxLayout>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace quillora {

namespace {

constexpr int margin = 16;

} // namespace

// Creates the widgets, then the menu, then the connections, and draws last. The session is a child
// of the page, so it is destroyed with it.
SettingsPage::SettingsPage(AppContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_devices(context.registry.get<DeviceProvider>())
    , m_session(new SettingsSession(m_devices, context.registry.get<BluetoothProvider>(), this))
    , m_appBar(context.navigator.appBar(tr("Settings"), this))
    , m_menu(makeIconToolButton(icons::moreVert, tr("More options"), u"settingsMenu"_s, this))
    , m_scroll(nullptr)
    , m_body(new QWidget)
    , m_bodyLayout(new QBoxLayout(QBoxLayout::TopToBottom, m_body))
    , m_config(new DeviceConfigSection(m_body))
    , m_info(new DeviceInfoSection(m_body))
{
    setObjectName(u"settingsPage"_s);
    setProperty("role", u"page"_s);
    setAttribute(Qt::WA_StyledBackground);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(m_appBar);
    // Assigned here and not in the initializer list: m_scroll is declared before m_body, so m_body
    // would not exist yet at that point.
    m_scroll = makeScrollColumn(m_body, this);
    outer->addWidget(m_scroll, 1);

    // The menu: the appearance choice, the About box, and "Report a problem".
    auto *menu = new QMenu(m_menu);
    menu->setObjectName(u"settingsMenuList"_s);
    QAction *appearance =
        menu->addAction(materialIcon(icons::palette, AppTheme::current().colors().textPrimary, 20),
                        tr("Appearance"));
    appearance->setObjectName(u"appearanceAction"_s);
    connect(appearance, &QAction::triggered, this, [this] {
        // Opened once the menu has closed.
        QTimer::singleShot(0, this, &SettingsPage::showAppearanceDialog);
    });
    QAction *about = menu->addAction(
        materialIcon(icons::info, AppTheme::current().colors().textPrimary, 20), tr("About"));
    about->setObjectName(u"aboutAction"_s);
    // The zero timer fires on a later turn of the event loop. With the page as its context, the
    // call is dropped if the page is destroyed first.
    connect(about, &QAction::triggered, this,
            [this] { QTimer::singleShot(0, this, &SettingsPage::showAboutDialog); });
    QAction *report = menu->addAction(
        materialIcon(icons::contentCopy, AppTheme::current().colors().textPrimary, 20),
        tr("Report a problem"));
    report->setObjectName(u"reportProblemAction"_s);
    connect(report, &QAction::triggered, this, &SettingsPage::copyDiagnosticReport);
    m_menu->setMenu(menu);
    // A click opens the menu at once; the button has no action of its own.
    m_menu->setPopupMode(QToolButton::InstantPopup);
    m_appBar->addTrailingWidget(m_menu);

    m_bodyLayout->setContentsMargins(margin, margin, margin, margin);
    m_bodyLayout->setSpacing(margin);
    m_bodyLayout->addWidget(m_config);
    m_bodyLayout->addWidget(m_info);
    m_bodyLayout->addStretch(1);

    // The cards keep no settings of their own: an edit goes into the session, and the session's
    // state is what render() shows.
    connect(m_config, &DeviceConfigSection::nameEdited, m_session, &SettingsSession::setNameText);
    connect(m_config, &DeviceConfigSection::beepToggled, m_session, &SettingsSession::setBeepOn);
    connect(m_config, &DeviceConfigSection::optionRequested, this,
            [this](SettingsSession::Setting setting) {
                startDetached(showOptionsPicker(setting), u"option picker"_s);
            });
    // A request made while a save is running is dropped, so two saves do not overlap even if the
    // signal comes from somewhere other than the disabled button.
    connect(m_config, &DeviceConfigSection::saveRequested, this, [this] {
        if (!m_session->isSaving())
            startDetached(saveSettings(), u"save settings"_s);
    });
    connect(m_info, &DeviceInfoSection::copyRequested, this, &SettingsPage::copyDeviceInfo);
    connect(m_info, &DeviceInfoSection::eraseRequested, this,
            [this] { startDetached(showEraseConfirmDialog(), u"erase confirmation"_s); });

    connect(m_session, &SettingsSession::changed, this, &SettingsPage::render);
    // The information card reads the provider directly and not the session, so it is redrawn here
    // whether or not open() reports a change.
    connect(&m_devices, &DeviceProvider::changed, this, [this] {
        m_session->open(); // a frame that arrives later is read then
        render();
    });
    render();
}

SettingsPage::~SettingsPage() = default;

// Returns a new object for each operation, because runOperation() takes its feedback by move.
OperationFeedback SettingsPage::feedback()
{
    return OperationFeedback(this, m_context.messageBar);
}

void SettingsPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Called on each show and again on each provider change, so open() has to bear repeated calls.
    m_session->open();
    arrange();
}

void SettingsPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrange();
}

// Switches between the two layouts, and does nothing while the width stays on the same side of the
// breakpoint. A width of 800 is still narrow and 801 is wide. m_arranged forces the first pass:
// m_wide starts false, so a page that opens narrow would otherwise return before its stretches and
// scroll policy were set.
void SettingsPage::arrange()
{
    const bool wide = isWideScreen(width());
    if (m_arranged && wide == m_wide)
        return;
    m_arranged = true;
    m_wide = wide;
    // Wide: two fifths and three fifths side by side, top-aligned, not scrolling. Narrow: one
    // scrolling column.
    m_bodyLayout->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    // The indexes follow the order in which the constructor filled the layout: 0 is the
    // configuration card, 1 the information card and 2 the closing stretch. Adding an item before
    // them shifts these numbers.
    m_bodyLayout->setStretch(0, wide ? 2 : 0);
    m_bodyLayout->setStretch(1, wide ? 3 : 0);
    m_bodyLayout->setStretch(2, wide ? 0 : 1); // the column's end; takes no width when wide
    m_bodyLayout->setAlignment(m_config, wide ? Qt::AlignTop : Qt::Alignment());
    m_bodyLayout->setAlignment(m_info, wide ? Qt::AlignTop : Qt::Alignment());
    m_scroll->setVerticalScrollBarPolicy(wide ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    // Back to the top, since an offset from the long column has no meaning in the other layout,
    // where the scroll bar is hidden.
    m_scroll->verticalScrollBar()->setValue(0);
}

// Builds the whole card state anew each time, so no field can keep a value from an earlier draw.
// It only reads the session, and can therefore be called from the session's own changed signal.
void SettingsPage::render()
{
    DeviceConfigSection::State shown;
    shown.name = m_session->nameText();
    shown.nameError = m_session->nameError();
    shown.beepOn = m_session->beepOn();
    shown.autoSleepLabel = m_session->optionLabel(SettingsSession::Setting::AutoSleep);
    shown.wakeSensitivityLabel = m_session->optionLabel(SettingsSession::Setting::WakeSensitivity);
    shown.maxSleepLabel = m_session->optionLabel(SettingsSession::Setting::MaxSleepDuration);
    shown.isSaving = m_session->isSaving();
    m_config->setState(shown);
    m_info->setDevice(m_devices.connectedDevice());
}

QCoro::Task<> SettingsPage::saveSettings()
{
    // An invalid name is said under the field, and nothing else.
    if (!m_session->validateName(m_session->nameText()))
        co_return;
    OperationFeedback shown(this, m_context.messageBar);
    shown.onSuccess(tr("Settings saved"))
        .onFailure(QString(), OperationFeedback::ErrorForm::Message)
        .failureTone(MessageBar::Tone::Orange)
        .onNotice(MessageBar::Tone::Default);
    // The page is not used after this wait, so no QPointer guard is needed here.
    co_await runOperation(m_session->saveSettings(), std::move(shown));
}

// Lets the user pick a value for one setting and puts it into the session. Only the session
// changes here; saveSettings() is a separate step.
QCoro::Task<> SettingsPage::showOptionsPicker(SettingsSession::Setting setting)
{
    QPointer<SettingsPage> self(this);
    // Titled with the setting it chooses, as its row is.
    const QString title = setting == SettingsSession::Setting::AutoSleep ? tr("Auto Sleep")
                          : setting == SettingsSession::Setting::WakeSensitivity
                              ? tr("Wake Sensitivity")
                              : tr("Max Sleep Duration");
    auto *picker = new OptionPickerDialog(this, title, SettingsSession::options(setting),
                                          m_session->optionText(setting), true);
    const std::optional<qint64> chosen = co_await picker->choose();
    // The page may have been destroyed while the picker was open, so it is checked before
    // m_session is touched. No choice leaves the setting as it was.
    if (!self || !chosen)
        co_return;
    // The session takes options as text, so a chosen 300 is passed on as "300".
    m_session->setOptionText(setting, QString::number(*chosen));
}

// Without a connected frame the clipboard keeps its content and no message appears.
void SettingsPage::copyDeviceInfo()
{
    const std::optional<DeviceModel> &device = m_devices.connectedDevice();
    if (!device)
        return;
    QGuiApplication::clipboard()->setText(deviceInfoText(*device));
    m_context.messageBar.showMessage(tr("Device info copied"));
}

// Goes on to the erase only after a confirmed answer, and only if the page outlived the dialog.
QCoro::Task<> SettingsPage::showEraseConfirmDialog()
{
    QPointer<SettingsPage> self(this);
    auto *dialog = new EraseConfirmDialog(this);
    const bool confirmed = co_await dialog->confirm();
    if (!self || !confirmed)
        co_return;
    co_await eraseAllData();
}

// Erases, then disconnects, then leaves for the scan screen. Each step needs the one before it: a
// failed erase ends here with its message, leaving the connection and the screen as they are.
QCoro::Task<> SettingsPage::eraseAllData()
{
    QPointer<SettingsPage> self(this);
    QPointer<SettingsSession> state(m_session);
    OperationFeedback shown = feedback()
                                  .onSuccess(tr("All data erased successfully"))
                                  .onFailureText(tr("Unable to erase all data. Please try again "
                                                    "in a moment."));
    const bool erased = co_await runOperation(state->eraseAllData(), std::move(shown));
    // The page owns the session, so a living page also means that state still points to it.
    if (!erased || !self)
        co_return;
    co_await state->disconnectAllDevices();
    // Checked again because the page can also go away during the disconnect, and m_context is read
    // through it below.
    if (!self)
        co_return;
    Navigator &navigator = m_context.navigator;
    // Detached, so this coroutine ends without waiting for a navigation that replaces the whole
    // route stack.
    startDetached(navigator.pushNamedAndRemoveAll(routes::scan), u"open /scan"_s);
}

// The result of the dialog is not needed, so its task is started detached and the method returns
// at once.
void SettingsPage::showAboutDialog()
{
    auto *dialog =
        new AboutDialog(this, m_context.environment.version, m_context.environment.buildNumber);
    startDetached(dialog->run(), u"about"_s);
}

void SettingsPage::copyDiagnosticReport()
{
    // The application log, WiFi passwords masked, ready to paste into a message to support.
    QGuiApplication::clipboard()->setText(diagnostic_report::text(
        u"Quillora"_s, m_context.environment.version, m_context.environment.buildNumber));
    m_context.messageBar.showMessage(tr("Diagnostic log copied to the clipboard"));
}

void SettingsPage::showAppearanceDialog()
{
    auto *dialog = new AppearanceDialog(this, m_context.registry.get<ThemeProvider>());
    startDetached(dialog->run(), u"appearance"_s);
}

} // namespace quillora
