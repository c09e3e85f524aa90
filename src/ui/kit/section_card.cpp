/*
 * Lays out a titled card whose body is a stack of pages: the spinner at index 0, the message at
 * index 1 and, once setContent() has run, the section's own widget. The show methods only switch
 * the current page, and message() and isLoadingShown() read the state back from the stack, so no
 * separate flag has to be kept in step. Header buttons keep their glyph in a dynamic property,
 * which both the theme callback and setHeaderGlyph() use.
 */
#include "section_card.h"

#include "kit/progress_ring.h"
#include "theme/app_theme.h"
#include "theme/icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace quillora {

SectionCard::SectionCard(const QString &title, QWidget *parent)
    : QFrame(parent)
    , m_title(new QLabel(title, this))
    , m_header(new QHBoxLayout)
    // The body's layout has its widget from the start: a stacked layout shows the page it
    // switches to, and a page without a parent would show as a window of its own.
    , m_body(new QStackedLayout(new QWidget(this)))
    , m_spinner(new ProgressRing(28))
    , m_message(new QLabel)
{
    setProperty("role", u"card"_s);
    setAccessibleName(title);
    m_title->setObjectName(u"sectionTitle"_s);
    AppTheme::followText(m_title, 16, &ThemeColors::textPrimary, 600);
    m_header->setSpacing(4);
    m_header->addWidget(m_title, 1);

    auto *spinnerPage = new QWidget;
    auto *spinnerLayout = new QVBoxLayout(spinnerPage);
    spinnerLayout->addWidget(m_spinner, 0, Qt::AlignCenter);
    m_message->setObjectName(u"sectionMessage"_s);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    AppTheme::followText(m_message, 14, &ThemeColors::textSecondary);
    // The spinner page must be added first: showLoading() and isLoadingShown() know it by index 0.
    m_body->addWidget(spinnerPage);
    m_body->addWidget(m_message);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(12);
    column->addLayout(m_header);
    column->addWidget(m_body->parentWidget(), 1);
    showLoading();
}

QString SectionCard::title() const
{
    return m_title->text();
}

void SectionCard::addHeaderWidget(QWidget *widget, int stretch)
{
    widget->setParent(this);
    m_header->addWidget(widget, stretch);
    // The title starts with stretch 1; dropping it to 0 gives the free space to the new widget
    // instead of sharing it.
    if (stretch > 0)
        m_header->setStretchFactor(m_title, 0);
}

// Replaces the content but does not bring it to the front, so call showContent() afterwards. The
// card owns the widget and deletes the one before it, so `content` must not be the widget already
// set.
void SectionCard::setContent(QWidget *content)
{
    if (m_content) {
        m_body->removeWidget(m_content);
        // Deletion waits for the event loop, so the old content may be replaced from one of its
        // own signal handlers.
        m_content->deleteLater();
    }
    m_content = content;
    m_body->addWidget(content);
}

void SectionCard::showLoading()
{
    m_body->setCurrentIndex(0);
}

void SectionCard::showMessage(const QString &text)
{
    m_message->setText(text);
    m_body->setCurrentWidget(m_message);
}

void SectionCard::showOffWifi()
{
    showMessage(tr("Available once the frame is on WiFi"));
}

void SectionCard::showContent()
{
    // Before any content is set, the page on show stays as it is.
    if (m_content)
        m_body->setCurrentWidget(m_content);
}

QString SectionCard::message() const
{
    // The label keeps its last text after the page changes, so the current page decides whether
    // that text counts.
    return m_body->currentWidget() == m_message ? m_message->text() : QString();
}

bool SectionCard::isLoadingShown() const
{
    return m_body->currentIndex() == 0;
}

// The button is made without a parent; addHeaderWidget() gives it one.
QToolButton *SectionCard::headerButton(char16_t glyph, const QString &name,
                                       const QString &objectName)
{
    auto *button = new QToolButton;
    button->setObjectName(objectName);
    button->setAccessibleName(name);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setIconSize(QSize(22, 22));
    button->setProperty("glyph", int(glyph));
    // Reads the glyph from the property on each run instead of capturing it, so a run after
    // setHeaderGlyph() draws the present glyph and not the first one.
    AppTheme::follow(button, [button] {
        const ThemeColors &c = AppTheme::current().colors();
        const auto code = char16_t(button->property("glyph").toInt());
        button->setIcon(materialIcon(code, c.textSecondary, c.textTertiary, 22));
        button->setStyleSheet(
            u"QToolButton { border: none; padding: 6px; border-radius: 17px; }"
            u"QToolButton:hover { background: rgba(128,128,128,40); }"
            u"QToolButton:focus { background: rgba(128,128,128,40); border: 2px solid %1; }"_s.arg(
                c.primary.name()));
    });
    return button;
}

void SectionCard::setHeaderGlyph(QToolButton *button, char16_t glyph)
{
    if (button->property("glyph").toInt() == int(glyph))
        return;
    button->setProperty("glyph", int(glyph));
    const ThemeColors &c = AppTheme::current().colors();
    button->setIcon(materialIcon(glyph, c.textSecondary, c.textTertiary, 22));
}

} // namespace quillora
