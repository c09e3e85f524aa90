#pragma once

#include <QTextBrowser>

#include <functional>

namespace quillora {

/// Short Markdown text (release notes from the update information), read-only. It loads no
/// resources at all, remote or local, so a note cannot make the application fetch or read
/// anything; a clicked link goes to the handler given, never to the view itself. As high as its
/// text at the width it gets.
class MarkdownView final : public QTextBrowser
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MarkdownView)

public:
    explicit MarkdownView(const QString &markdown, QWidget *parent = nullptr);

    /// Receives the links the user clicks.
    void setLinkHandler(std::function<void(const QUrl &)> handler)
    {
        m_linkHandler = std::move(handler);
    }

    QVariant loadResource(int type, const QUrl &name) override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    std::function<void(const QUrl &)> m_linkHandler;
};

} // namespace quillora
