/*
 * Shows the text of one log file, with a button that copies it whole. A LogDetailState does the
 * loading, and each of its changed signals leads to render(), which puts one of three stacked
 * views in front: spinner, error with a retry button, or text. The first show event starts the
 * first load, and the retry button starts another through the same loadContent() call. The views
 * hold no state of their own that decides anything: the copy button reads the content from the
 * state, and render() chooses the view from it.
 */
#include "log_detail_page.h"

#include "app/message_bar.h"
#include "app/navigator.h"
#include "app/shortcuts.h"
#include "theme/app_theme.h"
#include "theme/icons.h"
#include "utils/async.h"
#include "widgets/common_app_bar.h"
#include "widgets/icon_tool_button.h"
#include "widgets/progress_ring.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace quillora {

namespace {

// Used for both the widget's font and its style sheet, so that the two agree on the size.
constexpr int textPointSize = 12;

} // namespace

LogDetailPage::LogDetailPage(AppContext &context, HttpService *service, const QString &fileName,
                             QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_state(new LogDetailState(service, fileName, this))
    , m_appBar(new CommonAppBar(fileName, &context.navigator, this))
    , m_copy(makeIconToolButton(icons::contentCopy, tr("Copy"), u"copyLog"_s, this))
    , m_stack(new QStackedLayout)
    , m_loadingView(new QWidget(this))
    , m_errorView(new QWidget(this))
    , m_errorText(new QLabel(m_errorView))
    , m_retry(new QPushButton(tr("Retry"), m_errorView))
    , m_text(new QPlainTextEdit(this))
{
    // The state is a child of the page, so it goes when the page does. The stack has no parent at
    // first and gets one when it is added to the outer layout.
    setObjectName(u"logDetailPage"_s);
    setProperty("role", u"page"_s);
    setAttribute(Qt::WA_StyledBackground);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(m_appBar);
    outer->addLayout(m_stack, 1);
    m_appBar->addTrailingWidget(m_copy);
    connect(m_copy, &QToolButton::clicked, this, &LogDetailPage::copyLog);

    {
        auto *column = new QVBoxLayout(m_loadingView);
        auto *spinner = new ProgressRing(32, m_loadingView);
        spinner->setObjectName(u"logSpinner"_s);
        column->addWidget(spinner, 0, Qt::AlignCenter);
    }
    {
        auto *column = new QVBoxLayout(m_errorView);
        column->addStretch(1);
        auto *icon = new IconLabel(icons::errorOutline, 48, m_errorView);
        icon->followColor(&ThemeColors::danger);
        column->addWidget(icon, 0, Qt::AlignCenter);
        m_errorText->setObjectName(u"logError"_s);
        // Keeps an error text that happens to contain markup from being drawn as rich text.
        m_errorText->setTextFormat(Qt::PlainText);
        m_errorText->setAlignment(Qt::AlignCenter);
        m_errorText->setWordWrap(true);
        AppTheme::followText(m_errorText, 14, &ThemeColors::textSecondary);
        column->addWidget(m_errorText);
        m_retry->setObjectName(u"logRetry"_s);
        // The icon is drawn in a fixed colour, so the lambda makes it anew from the theme current
        // at the time it runs.
        AppTheme::follow(m_retry, [this] {
            m_retry->setIcon(
                materialIcon(icons::refresh, AppTheme::current().colors().onPrimary, 18));
        });
        column->addWidget(m_retry, 0, Qt::AlignCenter);
        column->addStretch(1);
        connect(m_retry, &QPushButton::clicked, this,
                [this] { startDetached(m_state->loadContent(), u"load log file"_s); });
        // F5 loads again, as "Retry" does, while it is on show.
        m_retry->setToolTip(shortcuts::tip(tr("Retry"), shortcuts::refresh()));
        shortcuts::press(this, shortcuts::refresh(), m_retry);
    }

    // A plain-text view lays out only the lines in sight, so a file of megabytes scrolls as
    // smoothly as a short one. Read-only, but selectable with the mouse and the keyboard.
    m_text->setObjectName(u"logText"_s);
    m_text->setReadOnly(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The text is never edited here, so no undo history needs to be kept for it.
    m_text->setUndoRedoEnabled(false);
    m_text->setAccessibleName(fileName);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSize(textPointSize);
    m_text->setFont(mono);
    // The family is captured by value because the lambda outlives the constructor. The order of
    // the arg() calls matters: each fills the lowest placeholder left, so family takes %1, the
    // size %2, and the last call %3 and %4 together.
    AppTheme::followStyle(m_text, [family = mono.family()](const ThemeColors &c) -> QString {
        return u"QPlainTextEdit { font-family: \"%1\"; font-size: %2pt; border: none;"
               u" border-radius: 0; padding: 12px 16px; background: %3; color: %4; }"_s.arg(family)
                   .arg(textPointSize)
                   .arg(c.background.name(), c.textPrimary.name());
    });

    m_stack->addWidget(m_loadingView);
    m_stack->addWidget(m_errorView);
    m_stack->addWidget(m_text);
    connect(m_state, &LogDetailState::changed, this, &LogDetailPage::render);
    // Picks the view that fits the state before any load has begun; later calls come from the
    // signal.
    render();
}

LogDetailPage::~LogDetailPage() = default;

// Qt sends a show event each time the page comes back into sight, so m_opened limits the automatic
// load to the first one. Later loads come from the retry button.
void LogDetailPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_opened)
        return;
    m_opened = true;
    startDetached(m_state->loadContent(), u"load log file"_s);
}

// The label keeps its last message after another view takes over, so the view in front decides,
// not the label's text.
QString LogDetailPage::errorShown() const
{
    return m_stack->currentWidget() == m_errorView ? m_errorText->text() : QString();
}

bool LogDetailPage::isLoadingShown() const
{
    return m_stack->currentWidget() == m_loadingView;
}

// The order of the checks is the priority: loading hides an error, and an error hides the text.
void LogDetailPage::render()
{
    if (m_state->isLoading()) {
        m_stack->setCurrentWidget(m_loadingView);
        return;
    }
    if (const std::optional<QString> &error = m_state->error()) {
        m_errorText->setText(*error);
        m_stack->setCurrentWidget(m_errorView);
        return;
    }
    // Filled once only, since setting the text again would lose the reader's selection and scroll
    // position. Missing content shows as an empty view.
    if (!m_textShown) {
        m_textShown = true;
        m_text->setPlainText(m_state->content().value_or(QString()));
    }
    m_stack->setCurrentWidget(m_text);
}

// Copies the whole file whatever is selected in the view. Without content it does nothing and
// shows no message; a file that loaded but is empty still counts as content.
void LogDetailPage::copyLog()
{
    const std::optional<QString> &content = m_state->content();
    if (!content)
        return;
    QGuiApplication::clipboard()->setText(*content);
    m_context.messageBar.showMessage(tr("Copied to clipboard"));
}

} // namespace quillora
