/*
 * Keeps a spinner page, an error page and the screen's own views in one stacked layout, where the
 * current page is the only record of the state. The show functions switch that page and the query
 * functions read it back, so no separate flag can disagree with what is on show. Retrying is left
 * to the owner: the button only emits a signal and does not itself go back to the spinner.
 */
#include "load_state_view.h"

#include "kit/progress_ring.h"
#include "kit/shortcuts.h"
#include "theme/icons.h"

#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace quillora {

namespace {

constexpr int spinnerSize = 36;
constexpr int errorIconSize = 48;
constexpr int errorTextSize = 15;

} // namespace

LoadStateView::LoadStateView(const QString &name, QColor ThemeColors::*errorIcon, QWidget *parent)
    : QWidget(parent)
    , m_stack(new QStackedLayout(this))
    , m_loadingView(new QWidget(this))
    , m_errorView(new QWidget(this))
    , m_errorText(new QLabel(m_errorView))
    , m_retry(new QPushButton(tr("Retry"), m_errorView))
{
    {
        auto *column = new QVBoxLayout(m_loadingView);
        auto *spinner = new ProgressRing(spinnerSize, m_loadingView);
        spinner->setObjectName(name + u"Spinner"_s);
        column->addWidget(spinner, 0, Qt::AlignCenter);
    }
    {
        auto *column = new QVBoxLayout(m_errorView);
        column->setContentsMargins(24, 24, 24, 24);
        column->setSpacing(16);
        // This stretch and its twin at the end keep the icon, text and button together in the
        // middle of the height.
        column->addStretch(1);
        if (errorIcon) {
            auto *icon = new IconLabel(icons::errorOutline, errorIconSize, m_errorView);
            icon->followColor(errorIcon);
            column->addWidget(icon, 0, Qt::AlignCenter);
        }
        // The text may come from the frame: shown as it is, never as markup.
        m_errorText->setObjectName(name + u"Error"_s);
        m_errorText->setTextFormat(Qt::PlainText);
        m_errorText->setAlignment(Qt::AlignCenter);
        m_errorText->setWordWrap(true);
        AppTheme::followText(m_errorText, errorTextSize, &ThemeColors::textSecondary);
        column->addWidget(m_errorText);
        m_retry->setObjectName(name + u"Retry"_s);
        m_retry->setCursor(Qt::PointingHandCursor);
        AppTheme::follow(m_retry, [this] {
            m_retry->setIcon(
                materialIcon(icons::refresh, AppTheme::current().colors().onPrimary, 18));
        });
        column->addWidget(m_retry, 0, Qt::AlignCenter);
        column->addStretch(1);
        connect(m_retry, &QPushButton::clicked, this, &LoadStateView::retryRequested);
    }
    // A stacked layout makes the first widget added its current one, so the spinner shows until
    // another page is chosen. Adding the error page first would open on an empty failure.
    m_stack->addWidget(m_loadingView);
    m_stack->addWidget(m_errorView);
}

void LoadStateView::addView(QWidget *view)
{
    // Adding does not switch to the view; showView() does that, and needs the view to have been
    // added here before.
    m_stack->addWidget(view);
}

void LoadStateView::bindRetryKey(QWidget *scope)
{
    m_retry->setToolTip(shortcuts::tip(tr("Retry"), shortcuts::refresh()));
    shortcuts::press(scope, shortcuts::refresh(), m_retry);
}

void LoadStateView::showLoading()
{
    m_stack->setCurrentWidget(m_loadingView);
}

void LoadStateView::showError(const QString &text)
{
    // The text is set before the switch, so the page never appears with the previous failure's
    // words.
    m_errorText->setText(text);
    m_stack->setCurrentWidget(m_errorView);
}

void LoadStateView::showView(QWidget *view)
{
    m_stack->setCurrentWidget(view);
}

bool LoadStateView::isLoadingShown() const
{
    return m_stack->currentWidget() == m_loadingView;
}

QString LoadStateView::errorShown() const
{
    // The label keeps its last text after the page is left, hence the check of the page first.
    return m_stack->currentWidget() == m_errorView ? m_errorText->text() : QString();
}

QWidget *LoadStateView::viewShown() const
{
    // This can also be the spinner or error page, not just a view from addView().
    return m_stack->currentWidget();
}

} // namespace quillora
