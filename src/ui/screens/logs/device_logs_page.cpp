/*
 * Connects the log screen's widgets to a session object that holds the log settings and the file
 * list. The two sections only emit what the user asks; the page starts a detached coroutine for
 * it, which calls the session or first waits for a dialog. The session's change signal leads back
 * to render(), which copies the session's values into the widgets, so the direction is widget,
 * session, widget. Coroutines that touch the page after a wait hold a QPointer to it, because the
 * page may be destroyed in the meantime.
 */
#include "device_logs_page.h"

#include "app/message_bar.h"
#include "app/navigator.h"
#include "app/routes.h"
#include "app/screen_operation.h"
#include "kit/common_app_bar.h"
#include "kit/confirm_dialog.h"
#include "kit/icon_tool_button.h"
#include "kit/load_state_view.h"
#include "kit/option_picker_dialog.h"
#include "kit/row_button.h"
#include "kit/scroll_column.h"
#include "kit/toggle_switch.h"
#include "providers/device_provider.h"
#include "providers/provider_registry.h"
#include "screens/logs/device_log_sections.h"
#include "screens/logs/log_detail_page.h"
#include "theme/app_theme.h"
#include "theme/icons.h"
#include "utils/async.h"

#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace quillora {

// Members are initialised in the header's order of declaration, so m_content exists before the two
// sections take it as their parent.
DeviceLogsPage::DeviceLogsPage(AppContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_session(new DeviceLogsSession(context.registry.get<DeviceProvider>(), this))
    , m_appBar(context.navigator.appBar(tr("Device Logs"), this))
    , m_deleteAll(makeIconToolButton(icons::deleteSweep, tr("Delete all logs"), u"deleteAllLogs"_s,
                                     this, AppTheme::error))
    , m_body(new LoadStateView(u"logs"_s, &ThemeColors::textTertiary, this))
    , m_content(new QWidget)
    , m_config(new LogConfigSection(m_content))
    , m_files(new LogFilesSection(m_content))
{
    setObjectName(u"deviceLogsPage"_s);
    setProperty("role", u"page"_s);
    // A QWidget subclass paints a style sheet background only with this attribute set.
    setAttribute(Qt::WA_StyledBackground);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(m_appBar);
    outer->addWidget(m_body, 1);
    m_appBar->addTrailingWidget(m_deleteAll);
    connect(m_deleteAll, &QToolButton::clicked, this,
            [this] { startDetached(deleteAllLogs(), u"delete all logs"_s); });

    // An error replaces the whole content, with a way to try again.
    connect(m_body, &LoadStateView::retryRequested, this,
            [this] { startDetached(m_session->retry(), u"load logs"_s); });
    m_body->bindRetryKey(this);

    auto *contentColumn = new QVBoxLayout(m_content);
    contentColumn->setContentsMargins(16, 16, 16, 16);
    contentColumn->setSpacing(24);
    contentColumn->addWidget(m_config);
    contentColumn->addWidget(m_files);
    contentColumn->addStretch(1);
    m_scroll = makeScrollColumn(m_content, m_body);
    m_body->addView(m_scroll);

    // The switch reports only on or off, but the update takes both settings, so the held period
    // goes along: with 7 days held, switching on sends (true, 7).
    connect(m_config, &LogConfigSection::loggingToggled, this, [this](bool on) {
        startDetached(updateLogConfig(on, m_session->keepDays()), u"log configuration"_s);
    });
    connect(m_config, &LogConfigSection::retentionRequested, this,
            [this] { startDetached(showRetentionPicker(), u"retention picker"_s); });
    connect(m_files, &LogFilesSection::fileOpened, this,
            [this](const QString &name) { startDetached(openLogDetail(name), u"log file"_s); });
    // Connected once the widgets stand, since render() needs m_scroll, which is set only in the
    // constructor's body. The direct call below gives the first picture before any signal comes.
    connect(m_session, &DeviceLogsSession::changed, this, &DeviceLogsPage::render);
    render();
}

DeviceLogsPage::~DeviceLogsPage() = default;

void DeviceLogsPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_opened)
        return;
    // Qt sends a show event at each new showing; the flag, set before the task starts, keeps a
    // second one from opening the session again.
    m_opened = true;
    startDetached(m_session->open(), u"load logs"_s);
}

QString DeviceLogsPage::errorShown() const
{
    return m_body->errorShown();
}

bool DeviceLogsPage::isLoadingShown() const
{
    return m_body->isLoadingShown();
}

QPushButton *DeviceLogsPage::retryButton() const
{
    return m_body->retryButton();
}

// Picks one of three views, in this order: error, loading, content. It only reads the session, so
// it can be repeated at will, also to undo a change that a widget shows but the session did not
// take.
void DeviceLogsPage::render()
{
    // Stands before the early returns, so the button follows the file list under an error or a
    // spinner too.
    m_deleteAll->setVisible(!m_session->files().isEmpty());
    if (const std::optional<QString> &error = m_session->error()) {
        m_body->showError(*error);
        return;
    }
    // Both parts must be pending for the full-page spinner. If the settings have arrived and the
    // list has not, the content is shown and the files section gets the loading flag.
    if (m_session->isLoadingConfig() && m_session->isLoadingList()) {
        m_body->showLoading();
        return;
    }
    m_body->showView(m_scroll);
    m_config->setState({m_session->logOn(), m_session->keepDays()});
    m_files->setState({m_session->isLoadingList(), m_session->files()});
}

QCoro::Task<> DeviceLogsPage::updateLogConfig(bool logOn, qint64 keepDays)
{
    // Taken before the wait: afterwards `this` may dangle, and only the QPointer can tell.
    QPointer<DeviceLogsPage> self(this);
    OperationFeedback shown(this, m_context.messageBar);
    shown.onSuccess(tr("Settings updated"))
        .onFailure(QString(), OperationFeedback::ErrorForm::Message);
    const bool updated =
        co_await runOperation(m_session->updateLogConfig(logOn, keepDays), std::move(shown));
    if (!updated && self)
        render(); // the switch springs back
}

QCoro::Task<> DeviceLogsPage::showRetentionPicker()
{
    QPointer<DeviceLogsPage> self(this);
    auto *picker =
        new OptionPickerDialog(this, tr("Retention Period"), DeviceLogsSession::retentionOptions(),
                               QString::number(m_session->keepDays()), false);
    // An empty result means that nothing was chosen, and nothing is sent then. The logging state
    // is read after this wait, so a change made meanwhile is not overwritten by an older value.
    const std::optional<qint64> chosen = co_await picker->choose();
    if (!self || !chosen)
        co_return;
    // Sent also when it is the current choice.
    co_await updateLogConfig(m_session->logOn(), *chosen);
}

QCoro::Task<> DeviceLogsPage::deleteAllLogs()
{
    QPointer<DeviceLogsPage> self(this);
    auto *dialog = new DeleteConfirmDialog(
        this, tr("Delete All Logs"),
        tr("Are you sure you want to delete all log files? This cannot be undone."));
    const bool confirmed = co_await dialog->confirm();
    if (!self || !confirmed)
        co_return;
    // Built after the confirmation, so a cancelled dialog leaves no message.
    OperationFeedback shown(this, m_context.messageBar);
    shown.onSuccess(tr("All logs deleted"))
        .onFailure(QString(), OperationFeedback::ErrorForm::Message);
    co_await runOperation(m_session->deleteAllLogs(), std::move(shown));
}

// The name is taken by value: the coroutine's frame keeps its own copy, while a reference to the
// signal's argument could dangle after the first wait.
QCoro::Task<> DeviceLogsPage::openLogDetail(QString fileName)
{
    auto *detail = new LogDetailPage(m_context, m_session->service(), fileName);
    co_await m_context.navigator.push(detail, routes::logDetail);
}

} // namespace quillora
