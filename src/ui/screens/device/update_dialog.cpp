/*
 * Announces a published version with its short text, its formatted notes, or a stock sentence when
 * both are empty, so the body is never blank. The content is built once in the constructor, and
 * the dialog only reports Later or Download as its outcome; links in the notes go to the handler
 * passed in.
 */
#include "update_dialog.h"

#include "kit/markdown_view.h"
#include "theme/app_theme.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace quillora {

namespace {
constexpr int contentWidth = 400;
constexpr int maxContentHeight = 360;
} // namespace

UpdateDialog::UpdateDialog(QWidget *anchor, const UpdateInfo &info,
                           std::function<void(const QUrl &)> openLink)
    : OverlayDialog(anchor)
{
    setObjectName(u"updateDialog"_s);
    // Version 1.4.0 gives "v1.4.0 Available"; the space belongs to the translated string, so
    // translations have to keep it.
    setTitle(u"v"_s + info.version + tr(" Available"));

    // Created without a parent; adding it to the content layout at the end gives it one.
    auto *body = new QWidget;
    body->setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const auto text = [&](const QString &content, const QString &name) {
        auto *label = new QLabel(content, body);
        label->setObjectName(name);
        label->setTextFormat(Qt::PlainText); // the notes come from the network
        label->setWordWrap(true);
        AppTheme::followText(label, 14, &ThemeColors::textSecondary);
        column->addWidget(label);
    };
    if (!info.updateInfo.isEmpty())
        text(info.updateInfo, u"updateInfoText"_s);
    if (!info.extraLogs.isEmpty()) {
        // The gap is added only between two texts, not above notes that stand alone.
        if (!info.updateInfo.isEmpty())
            column->addSpacing(16);
        auto *notes = new MarkdownView(info.extraLogs, body);
        notes->setAccessibleName(tr("Release notes"));
        notes->setLinkHandler(std::move(openLink));
        column->addWidget(notes);
    }
    if (info.updateInfo.isEmpty() && info.extraLogs.isEmpty())
        text(tr("A new version is available."), u"updateInfoText"_s);
    contentLayout()->addWidget(body);
    setMaximumContentHeight(maxContentHeight); // longer notes scroll

    setEscapeButton(addButton(tr("Later"), Outcome::Later));
    addButton(tr("Download"), Outcome::Download, ButtonRole::Primary);
    // Comes to 448, so changing contentWidth moves the panel with it.
    setPanelWidth(contentWidth + 48);
}

} // namespace quillora
