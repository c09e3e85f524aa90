/*
 * Shows the content of one log file and copies it to the clipboard. The first show event asks the
 * session to load the file, and the session's change signal calls render(), which switches between
 * spinner, error and text. The session offers two forms of the content: one for the view, and the
 * file's own text for the clipboard.
 */
#include "log_detail_page.h"

#include "app/message_bar.h"
#include "app/navigator.h"
#include "kit/common_app_bar.h"
#include "kit/icon_tool_button.h"
#include "kit/load_state_view.h"
#include "theme/app_theme.h"
#include "theme/icons.h"
#include "utils/async.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace quillora {

namespace {

// Used for both the widget's font and its style sheet, so that the two agree.
constexpr int textPointSize = 12;

} // namespace

LogDetailPage::LogDetailPage(AppContext &context, HttpService *service, const QString &fileName,
                             QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_session(new LogDetailSession(service, fileName, this))
    , m_appBar(context.navigator.appBar(fileName, this))
    , m_copy(makeIconToolButton(icons::contentCopy, tr("Copy"), u"copyLog"_s, this))
    , m_body(new LoadStateView(u"log"_s, &ThemeColors::danger, this))
    , m_text(new QPlainTextEdit(m_body))
{
    setObjectName(u"logDetailPage"_s);
    setProperty("role", u"page"_s);
    setAttribute(Qt::WA_StyledBackground);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(m_appBar);
    outer->addWidget(m_body, 1);
    m_appBar->addTrailingWidget(m_copy);
    connect(m_copy, &QToolButton::clicked, this, &LogDetailPage::copyLog);

    connect(m_body, &LoadStateView::retryRequested, this,
            [this] { startDetached(m_session->loadContent(), u"load log file"_s); });
    m_body->bindRetryKey(this);

    // A plain-text view lays out only the lines in sight, so a file of megabytes scrolls as
    // smoothly as a short one. Read-only, but selectable with the mouse and the keyboard.
    m_text->setObjectName(u"logText"_s);
    m_text->setReadOnly(true);
    // Comes after setReadOnly(), which sets interaction flags of its own and would drop selection
    // by keyboard.
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // A long log line stays on one row and is reached by scrolling sideways.
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_text->setUndoRedoEnabled(false);
    m_text->setAccessibleName(fileName);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSize(textPointSize);
    m_text->setFont(mono);
    // The family is captured by value because the style can be built again after the constructor
    // has ended. The font is named here as well as in setFont(), since a style sheet's font takes
    // precedence. All four values go into one arg() call, so a "%2" inside a family name would not
    // be replaced in its turn.
    AppTheme::followStyle(m_text, [family = mono.family()](const ThemeColors &c) -> QString {
        return u"QPlainTextEdit { font-family: \"%1\"; font-size: %2pt; border: none;"
               u" border-radius: 0; padding: 12px 16px; background: %3; color: %4; }"_s.arg(
                   family, QString::number(textPointSize), c.background.name(),
                   c.textPrimary.name());
    });

    m_body->addView(m_text);
    connect(m_session, &LogDetailSession::changed, this, &LogDetailPage::render);
    // Sets the first view by hand, as no change signal has come yet.
    render();
}

LogDetailPage::~LogDetailPage() = default;

void LogDetailPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_opened)
        return;
    // Set before loading starts, so hiding and showing the page again does not load the file a
    // second time.
    m_opened = true;
    startDetached(m_session->loadContent(), u"load log file"_s);
}

QString LogDetailPage::errorShown() const
{
    return m_body->errorShown();
}

bool LogDetailPage::isLoadingShown() const
{
    return m_body->isLoadingShown();
}

QPushButton *LogDetailPage::retryButton() const
{
    return m_body->retryButton();
}

// Loading is tested before the error, so a retry shows the spinner even while the session still
// holds the earlier error.
void LogDetailPage::render()
{
    if (m_session->isLoading()) {
        m_body->showLoading();
        return;
    }
    if (const std::optional<QString> &error = m_session->error()) {
        m_body->showError(*error);
        return;
    }
    // The text is put in one time only. setPlainText() resets the cursor, the selection and the
    // scroll position, so repeating it at a later change signal would throw the reader back to the
    // start.
    if (!m_textShown) {
        m_textShown = true;
        m_text->setPlainText(m_session->content().value_or(QString()));
    }
    m_body->showView(m_text);
}

void LogDetailPage::copyLog()
{
    // The file's own text, as support reads it, not the symbols the view shows in its place.
    const std::optional<QString> &content = m_session->fileContent();
    // Without file content a click does nothing: the clipboard keeps what it had, and no message
    // claims a copy.
    if (!content)
        return;
    QGuiApplication::clipboard()->setText(*content);
    m_context.messageBar.showMessage(tr("Copied to clipboard"));
}

} // namespace quillora
