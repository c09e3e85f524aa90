#include "markdown_view.h"

#include "theme/app_theme.h"

#include <QAbstractTextDocumentLayout>
#include <QTextDocument>
#include <QtMath>

using namespace Qt::StringLiterals;

namespace quillora {

MarkdownView::MarkdownView(const QString &markdown, QWidget *parent)
    : QTextBrowser(parent)
{
    setObjectName(u"markdownView"_s);
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The layout asks for the height at the width it gives: the notes take no more room than
    // their lines.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    AppTheme::followStyle(this, [](const ThemeColors &c) {
        return u"QTextBrowser { background: transparent; border: none; padding: 0;"
               u" font-size: 14px; color: %1; }"_s.arg(c.textSecondary.name());
    });
    document()->setDocumentMargin(0);
    // No raw HTML from the notes: only Markdown's own elements.
    document()->setMarkdown(markdown,
                            QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub |
                                                            QTextDocument::MarkdownNoHTML));
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl &url) {
        if (m_linkHandler)
            m_linkHandler(url);
    });
}

QVariant MarkdownView::loadResource(int, const QUrl &)
{
    return {};
}

int MarkdownView::heightForWidth(int width) const
{
    QTextDocument *doc = document();
    const qreal oldWidth = doc->textWidth();
    doc->setTextWidth(qMax(1, width - 2 * frameWidth()));
    const int height = qCeil(doc->size().height()) + 2 * frameWidth() + 2;
    doc->setTextWidth(oldWidth);
    return height;
}

QSize MarkdownView::sizeHint() const
{
    const int width = qMax(200, QTextBrowser::sizeHint().width());
    return {width, heightForWidth(width)};
}

void MarkdownView::resizeEvent(QResizeEvent *event)
{
    QTextBrowser::resizeEvent(event);
    // A new width changes the height the notes need: the layout asks again.
    if (event->oldSize().width() != width())
        updateGeometry();
}

} // namespace quillora
