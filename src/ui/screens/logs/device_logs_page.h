#pragma once

#include "app/app_context.h"
#include "session/device_logs_session.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

class QPushButton;
class QScrollArea;
class QToolButton;

namespace quillora {

class CommonAppBar;
class LoadStateView;
class LogConfigSection;
class LogFilesSection;

/// The frame's own logs: whether it keeps them and for how long, and the list of its log
/// files, newest first; a file opens in LogDetailPage. The title bar's delete button removes
/// every file after a confirmation. Its state and operations live in a DeviceLogsSession.
class DeviceLogsPage final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DeviceLogsPage)

public:
    explicit DeviceLogsPage(AppContext &context, QWidget *parent = nullptr);
    ~DeviceLogsPage() override;

    DeviceLogsSession &session() const { return *m_session; }
    CommonAppBar *appBar() const { return m_appBar; }
    QToolButton *deleteAllButton() const { return m_deleteAll; }
    LogConfigSection *configSection() const { return m_config; }
    LogFilesSection *filesSection() const { return m_files; }
    /// The error that replaces the content, or "" when none is shown.
    QString errorShown() const;
    bool isLoadingShown() const;
    QPushButton *retryButton() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<> updateLogConfig(bool logOn, qint64 keepDays);
    QCoro::Task<> showRetentionPicker();
    QCoro::Task<> deleteAllLogs();
    QCoro::Task<> openLogDetail(QString fileName);
    void render();

    AppContext &m_context;
    DeviceLogsSession *m_session;
    CommonAppBar *m_appBar;
    QToolButton *m_deleteAll;
    LoadStateView *m_body;
    QWidget *m_content;
    QScrollArea *m_scroll = nullptr;
    LogConfigSection *m_config;
    LogFilesSection *m_files;
    bool m_opened = false;
};

} // namespace quillora
