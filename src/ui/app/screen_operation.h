#pragma once

#include "app/message_bar.h"
#include "utils/errors.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>
#include <type_traits>

namespace quillora {

/// What a screen shows on the window's message bar when one of its operations ends. Operations
/// of a screen's session throw Error when they fail: a failure of the frame or the link, or a
/// Notice, a refusal of the application's own with nothing sent (shown as a failure is, unless
/// the screen words notices its own way).
class OperationFeedback
{
public:
    /// How a failure is worded.
    enum class ErrorForm {
        Whole,   ///< the error's text form: "Exception: " + message
        Message, ///< the message alone
        Silent   ///< nothing is shown
    };

    OperationFeedback(QWidget *screen, MessageBar &bar)
        : m_screen(screen)
        , m_bar(&bar)
    {}

    /// Shown when the operation succeeds; nothing by default.
    OperationFeedback &onSuccess(QString text)
    {
        m_success = std::move(text);
        return *this;
    }
    /// The failure as `prefix` + the error in `form` (the error's text form by default).
    OperationFeedback &onFailure(QString prefix, ErrorForm form = ErrorForm::Whole)
    {
        m_failurePrefix = std::move(prefix);
        m_form = form;
        return *this;
    }
    /// A fixed text in place of the error's.
    OperationFeedback &onFailureText(QString text)
    {
        m_failureText = std::move(text);
        return *this;
    }
    OperationFeedback &failureTone(MessageBar::Tone tone)
    {
        m_failureTone = tone;
        return *this;
    }
    /// How long a failure stays on the bar.
    OperationFeedback &failureDuration(std::chrono::milliseconds duration)
    {
        m_failureDuration = duration;
        return *this;
    }
    /// The failure's text passed through `reword` before it is shown.
    OperationFeedback &rewordFailure(std::function<QString(const QString &)> reword)
    {
        m_reword = std::move(reword);
        return *this;
    }
    /// A Notice shown in `tone` for the bar's usual time: `text` in place of its message, or its
    /// message when `text` is empty.
    OperationFeedback &onNotice(MessageBar::Tone tone, QString text = {})
    {
        m_notice = NoticeForm{tone, std::move(text)};
        return *this;
    }
    /// A Notice shows nothing.
    OperationFeedback &silentNotice()
    {
        m_silentNotice = true;
        return *this;
    }

    /// Whether the screen is still shown.
    bool screenShown() const { return !m_screen.isNull(); }
    void showSuccess() const
    {
        if (m_screen && !m_success.isEmpty())
            m_bar->showMessage(m_success);
    }
    void showFailure(const std::exception &error) const
    {
        if (!m_screen)
            return;
        if (const auto *notice = dynamic_cast<const Notice *>(&error);
            notice && (m_notice || m_silentNotice)) {
            if (m_notice && !m_silentNotice)
                m_bar->showMessage(m_notice->text.isEmpty() ? notice->message() : m_notice->text,
                                   m_notice->tone);
            return;
        }
        if (m_form == ErrorForm::Silent && !m_failureText)
            return;
        QString text = m_failureText.value_or(QString());
        if (!m_failureText) {
            const auto *known = dynamic_cast<const Error *>(&error);
            text = m_form == ErrorForm::Message && known ? known->message() : errorText(error);
        }
        if (m_reword)
            text = m_reword(text);
        m_bar->showMessage(m_failurePrefix + text, m_failureTone, m_failureDuration);
    }

private:
    struct NoticeForm
    {
        MessageBar::Tone tone;
        QString text;
    };

    QPointer<QWidget> m_screen;
    MessageBar *m_bar;
    QString m_success;
    QString m_failurePrefix;
    std::optional<QString> m_failureText;
    ErrorForm m_form = ErrorForm::Whole;
    MessageBar::Tone m_failureTone = MessageBar::Tone::Default;
    std::chrono::milliseconds m_failureDuration = std::chrono::seconds(4);
    std::function<QString(const QString &)> m_reword;
    std::optional<NoticeForm> m_notice;
    bool m_silentNotice = false;
};

/// Runs an operation for a screen: waits for it and, if the screen is still shown, shows the
/// success or the failure text as `feedback` says. True when the operation succeeded and the
/// screen is still shown (the caller may then go on touching it).
inline QCoro::Task<bool> runOperation(QCoro::Task<> operation, OperationFeedback feedback)
{
    try {
        co_await std::move(operation);
    } catch (const std::exception &error) {
        feedback.showFailure(error);
        co_return false;
    }
    feedback.showSuccess();
    co_return feedback.screenShown();
}

/// The same for an operation with a result: the result when it succeeded and the screen is
/// still shown, else none.
template <typename T>
requires(!std::is_void_v<T>) QCoro::Task<std::optional<T>> runOperation(QCoro::Task<T> operation,
                                                                        OperationFeedback feedback)
{
    std::optional<T> result;
    try {
        result.emplace(co_await std::move(operation));
    } catch (const std::exception &error) {
        feedback.showFailure(error);
        co_return std::nullopt;
    }
    feedback.showSuccess();
    if (!feedback.screenShown())
        co_return std::nullopt;
    co_return result;
}

} // namespace quillora
