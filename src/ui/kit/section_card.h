#pragma once

#include <QFrame>

class QHBoxLayout;
class QLabel;
class QStackedLayout;
class QToolButton;
class QVBoxLayout;

namespace quillora {

class ProgressRing;

/// The frame of a device-screen section (playlists, albums): a card with the section's title
/// and header buttons, and a body that is the section's content, a spinner while it loads, or a
/// short text when there is nothing to show.
class SectionCard : public QFrame
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SectionCard)

public:
    explicit SectionCard(const QString &title, QWidget *parent = nullptr);

    /// A round icon button for a section's header, named `name` for screen readers.
    static QToolButton *headerButton(char16_t glyph, const QString &name,
                                     const QString &objectName);
    /// Changes the glyph of a header button (play and stop, say).
    static void setHeaderGlyph(QToolButton *button, char16_t glyph);

    QString title() const;
    /// Adds a widget at the end of the header row (a button, say). A widget with a stretch
    /// takes the row's free space, which otherwise goes to the title.
    void addHeaderWidget(QWidget *widget, int stretch = 0);
    /// The section's content, shown by showContent().
    void setContent(QWidget *content);

    void showLoading();
    void showMessage(const QString &text);
    /// What a section shows while the frame cannot be reached over HTTP.
    void showOffWifi();
    void showContent();
    /// The text on show, or "" while the content or the spinner is shown.
    QString message() const;
    bool isLoadingShown() const;

private:
    QLabel *m_title;
    QHBoxLayout *m_header;
    QStackedLayout *m_body;
    ProgressRing *m_spinner;
    QLabel *m_message;
    QWidget *m_content = nullptr;
};

} // namespace quillora
