#pragma once

#include "app/app_context.h"
#include "session/device_logs_session.h"

#include <QWidget>

class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace quillora {

class CommonAppBar;
class HttpService;
class LoadStateView;

/// One of the frame's log files as selectable monospaced text, with a copy button. A file of
/// megabytes is made into text off the window's thread and shown in a plain-text view that lays
/// out only what is in sight.
class LogDetailPage final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LogDetailPage)

public:
    LogDetailPage(AppContext &context, HttpService *service, const QString &fileName,
                  QWidget *parent = nullptr);
    ~LogDetailPage() override;

    LogDetailSession &session() const { return *m_session; }
    CommonAppBar *appBar() const { return m_appBar; }
    QToolButton *copyButton() const { return m_copy; }
    QPlainTextEdit *textView() const { return m_text; }
    QPushButton *retryButton() const;
    /// The error on show, or "".
    QString errorShown() const;
    bool isLoadingShown() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void copyLog();
    void render();

    AppContext &m_context;
    LogDetailSession *m_session;
    CommonAppBar *m_appBar;
    QToolButton *m_copy;
    LoadStateView *m_body;
    QPlainTextEdit *m_text;
    bool m_opened = false;
    bool m_textShown = false;
};

} // namespace quillora
