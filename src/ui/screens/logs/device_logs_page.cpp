#include "device_logs_page.h"

#include "app/message_bar.h"
#include "app/navigator.h"
#include "app/routes.h"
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

DeviceLogsPage::DeviceLogsPage(AppContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_state(new DeviceLogsState(context.registry.get<DeviceProvider>(), this))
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
            [this] { startDetached(m_state->retry(), u"load logs"_s); });
    m_body->bindRetryKey(this);

    auto *contentColumn = new QVBoxLayout(m_content);
    contentColumn->setContentsMargins(16, 16, 16, 16);
    contentColumn->setSpacing(24);
    contentColumn->addWidget(m_config);
    contentColumn->addWidget(m_files);
    contentColumn->addStretch(1);
    m_scroll = makeScrollColumn(m_content, m_body);
    m_body->addView(m_scroll);

    connect(m_config, &LogConfigSection::loggingToggled, this, [this](bool on) {
        startDetached(updateLogConfig(on, m_state->keepDays()), u"log configuration"_s);
    });
    connect(m_config, &LogConfigSection::retentionRequested, this,
            [this] { startDetached(showRetentionPicker(), u"retention picker"_s); });
    connect(m_files, &LogFilesSection::fileOpened, this,
            [this](const QString &name) { startDetached(openLogDetail(name), u"log file"_s); });
    connect(m_state, &DeviceLogsState::changed, this, &DeviceLogsPage::render);
    render();
}

DeviceLogsPage::~DeviceLogsPage() = default;

void DeviceLogsPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_opened)
        return;
    m_opened = true;
    startDetached(m_state->open(), u"load logs"_s);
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

void DeviceLogsPage::render()
{
    m_deleteAll->setVisible(!m_state->files().isEmpty());
    if (const std::optional<QString> &error = m_state->error()) {
        m_body->showError(*error);
        return;
    }
    if (m_state->isLoadingConfig() && m_state->isLoadingList()) {
        m_body->showLoading();
        return;
    }
    m_body->showView(m_scroll);
    m_config->setState({m_state->logOn(), m_state->keepDays()});
    m_files->setState({m_state->isLoadingList(), m_state->files()});
}

QCoro::Task<> DeviceLogsPage::updateLogConfig(bool logOn, qint64 keepDays)
{
    QPointer<DeviceLogsPage> self(this);
    QPointer<DeviceLogsState> state(m_state);
    const bool updated = co_await state->updateLogConfig(logOn, keepDays);
    if (!self)
        co_return;
    if (updated) {
        m_context.messageBar.showMessage(tr("Settings updated"));
    } else {
        m_context.messageBar.showMessage(tr("Failed to update settings"));
        render(); // the switch springs back
    }
}

QCoro::Task<> DeviceLogsPage::showRetentionPicker()
{
    QPointer<DeviceLogsPage> self(this);
    auto *picker =
        new OptionPickerDialog(this, tr("Retention Period"), DeviceLogsState::retentionOptions(),
                               QString::number(m_state->keepDays()), false);
    const std::optional<qint64> chosen = co_await picker->choose();
    if (!self || !chosen)
        co_return;
    // Sent also when it is the current choice.
    co_await updateLogConfig(m_state->logOn(), *chosen);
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
    QPointer<DeviceLogsState> state(m_state);
    const bool deleted = co_await state->deleteAllLogs();
    if (!self)
        co_return;
    m_context.messageBar.showMessage(deleted ? tr("All logs deleted")
                                             : tr("Failed to delete logs"));
}

QCoro::Task<> DeviceLogsPage::openLogDetail(QString fileName)
{
    auto *detail = new LogDetailPage(m_context, m_state->service(), fileName);
    co_await m_context.navigator.push(detail, routes::logDetail);
}

} // namespace quillora
