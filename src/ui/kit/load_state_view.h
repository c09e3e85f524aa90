#pragma once

#include "theme/app_theme.h"

#include <QWidget>

class QLabel;
class QPushButton;
class QStackedLayout;

namespace quillora {

/// The body of a screen that reads what it shows from the frame: a centred spinner while it
/// loads, the failure's text with "Retry", or one of the screen's own views. "Retry" emits
/// retryRequested(); F5 presses it while it is on show, when bindRetryKey() was called.
class LoadStateView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LoadStateView)

public:
    /// `name` starts the object names of the spinner, the error text and "Retry" ("logs" gives
    /// "logsSpinner", "logsError", "logsRetry"). The failure shows an error icon in the theme's
    /// `errorIcon` colour, or none when it is null.
    LoadStateView(const QString &name, QColor ThemeColors::*errorIcon, QWidget *parent = nullptr);

    /// Adds one of the screen's own views (its content, an empty state), shown by showView().
    void addView(QWidget *view);
    /// F5 presses "Retry" while the keyboard focus is inside `scope` and the failure is on show.
    /// For screens whose F5 does not already refresh in another way.
    void bindRetryKey(QWidget *scope);

    void showLoading();
    void showError(const QString &text);
    void showView(QWidget *view);

    bool isLoadingShown() const;
    /// The failure on show, or "" while the spinner or a view is shown.
    QString errorShown() const;
    QWidget *viewShown() const;
    QPushButton *retryButton() const { return m_retry; }

Q_SIGNALS:
    void retryRequested();

private:
    QStackedLayout *m_stack;
    QWidget *m_loadingView;
    QWidget *m_errorView;
    QLabel *m_errorText;
    QPushButton *m_retry;
};

} // namespace quillora
