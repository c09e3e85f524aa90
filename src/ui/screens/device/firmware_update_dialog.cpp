/*
 * Builds the panel for sending a firmware file to a frame and keeps its widgets in step with two
 * pieces of state: the chosen path and the busy flag. The constructor lays out the optional
 * version box, the download link, the file label, the progress row and the buttons. After that,
 * selectFile() feeds a path into setSelectedFile(), and setUpdating() switches the busy flag. Both
 * end in refresh(), which alone decides what is visible and whether Start can be pressed. Nothing
 * here uploads or opens a page: the link and the start button only report to the owner.
 */
#include "firmware_update_dialog.h"

#include "kit/markdown_view.h"
#include "theme/app_theme.h"

#include <QFileDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace quillora {

// Widgets are added from top to bottom in reading order, and refresh() comes last because it uses
// the buttons created near the end.
FirmwareUpdateDialog::FirmwareUpdateDialog(QWidget *anchor, const DeviceModel &record,
                                           const std::optional<UpdateInfo> &published,
                                           bool hasUpdate,
                                           std::function<void(const QUrl &)> openLink)
    : OverlayDialog(anchor)
    , m_downloadLink(new QPushButton(tr("Get the latest firmware"), panel()))
    , m_selectedLabel(new QLabel(panel()))
    , m_progress(new QWidget(panel()))
{
    setObjectName(u"firmwareUpdateDialog"_s);
    setBarrierDismissible(false);
    setTitle(tr("Firmware Update"));
    setBusyRingShown(false); // the progress bar below says it
    setPanelWidth(440);

    // Both conditions are needed: the flag alone would leave nothing to read from the optional.
    // Otherwise m_versionBox stays null, which is how versionBox() tells that no newer firmware is
    // shown.
    if (hasUpdate && published) {
        auto *box = new QFrame(panel());
        m_versionBox = box;
        box->setObjectName(u"firmwareVersionBox"_s);
        // The border rule names the box by its object name because QLabel is itself a QFrame; a
        // bare QFrame selector would also draw the border around the labels inside. Renaming the
        // box means changing this selector too.
        AppTheme::followStyle(box, [](const ThemeColors &c) {
            return u"QFrame#firmwareVersionBox { background: %1; border: 1px solid %2;"
                   u" border-radius: 12px; }"
                   u"QLabel { background: transparent; border: none; }"_s.arg(c.inputFill.name(),
                                                                              c.border.name());
        });
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(16, 12, 16, 12);
        column->setSpacing(8);
        // Plain text throughout: the versions and notes come from the network.
        auto *versions = new QLabel(
            u"v"_s + record.firmwareVersion() + u" \u2192 v"_s + published->version, box);
        versions->setObjectName(u"firmwareVersions"_s);
        versions->setTextFormat(Qt::PlainText);
        AppTheme::followText(versions, 15, &ThemeColors::textPrimary, 700);
        column->addWidget(versions);
        // The short text and the longer notes are independent; an empty one adds no widget, so it
        // leaves no gap in the column.
        if (!published->updateInfo.isEmpty()) {
            auto *info = new QLabel(published->updateInfo, box);
            info->setObjectName(u"firmwareUpdateInfo"_s);
            info->setTextFormat(Qt::PlainText);
            info->setWordWrap(true);
            AppTheme::followText(info, 14, &ThemeColors::textSecondary);
            column->addWidget(info);
        }
        if (!published->extraLogs.isEmpty()) {
            auto *notes = new MarkdownView(published->extraLogs, box);
            notes->setAccessibleName(tr("Release notes"));
            notes->setLinkHandler(openLink);
            column->addWidget(notes);
        }
        contentLayout()->addWidget(box);
    }

    addText(tr("Select firmware file (.bin)"));

    m_downloadLink->setObjectName(u"firmwareDownloadLink"_s);
    m_downloadLink->setCursor(Qt::PointingHandCursor);
    m_downloadLink->setAutoDefault(false);
    AppTheme::followStyle(m_downloadLink, [](const ThemeColors &c) {
        return u"QPushButton { background: transparent; border: none; padding: 0; color: %1;"
               u" text-decoration: underline; font-size: 14px; font-weight: 400; text-align: left; "
               u"}"
               u"QPushButton:hover { background: transparent; }"_s.arg(c.primary.name());
    });
    // Signal to signal: the click is passed on and the dialog stays as it is, leaving the owner to
    // open the page.
    connect(m_downloadLink, &QPushButton::clicked, this,
            &FirmwareUpdateDialog::downloadPageRequested);
    contentLayout()->addWidget(m_downloadLink, 0, Qt::AlignLeft);

    m_selectedLabel->setObjectName(u"firmwareSelectedFile"_s);
    m_selectedLabel->setTextFormat(Qt::PlainText);
    m_selectedLabel->setWordWrap(true);
    AppTheme::followText(m_selectedLabel, 14, &ThemeColors::textPrimary);
    contentLayout()->addWidget(m_selectedLabel);

    m_progress->setObjectName(u"firmwareProgress"_s);
    auto *progressColumn = new QVBoxLayout(m_progress);
    progressColumn->setContentsMargins(0, 4, 0, 0);
    progressColumn->setSpacing(8);
    auto *bar = new QProgressBar(m_progress);
    bar->setRange(0, 0); // no progress comes from the frame: indeterminate
    bar->setTextVisible(false);
    progressColumn->addWidget(bar);
    auto *updating = new QLabel(tr("Updating firmware..."), m_progress);
    AppTheme::followText(updating, 14, &ThemeColors::textSecondary);
    progressColumn->addWidget(updating);
    contentLayout()->addWidget(m_progress);

    m_cancel = addButton(tr("Cancel"), Outcome::Cancel);
    // Choosing a file must not close the dialog, so this button stays and its click is handled by
    // selectFile() below.
    m_selectFile = addButton(tr("Select File"), Outcome::SelectFile, ButtonRole::Outlined,
                             ButtonAction::Stays);
    m_start =
        addButton(tr("Start Update"), Outcome::Start, ButtonRole::Primary, ButtonAction::Submits);
    setEscapeButton(m_cancel);
    connect(m_selectFile, &QPushButton::clicked, this, &FirmwareUpdateDialog::selectFile);
    // The first thing to do is to choose a file.
    setInitialFocus(m_selectFile);
    // Sets the opening state: with no file chosen and no update running, the file label and the
    // progress row are hidden and Start is disabled.
    refresh();
}

void FirmwareUpdateDialog::selectFile()
{
    // Opened without a nested event loop; the choice arrives as a signal.
    auto *files = new QFileDialog(window(), QString(), QString(), tr("Firmware (*.bin)"));
    // The parent is the top-level window, not this dialog, so the file dialog deletes itself on
    // closing instead of piling up there with every use.
    files->setObjectName(u"firmwareFileDialog"_s);
    files->setAttribute(Qt::WA_DeleteOnClose);
    files->setFileMode(QFileDialog::ExistingFile);
    files->setAcceptMode(QFileDialog::AcceptOpen);
    // Passing this as the context drops the connection if the firmware dialog is destroyed first.
    // The choice can arrive late, so one made once an update is running is ignored and the shown
    // file stays the one chosen before.
    connect(files, &QFileDialog::fileSelected, this, [this](const QString &path) {
        if (!path.isEmpty() && !isUpdating())
            setSelectedFile(path);
    });
    files->open();
}

void FirmwareUpdateDialog::setSelectedFile(const QString &path)
{
    m_selectedFile = path;
    refresh();
}

void FirmwareUpdateDialog::setUpdating(bool updating)
{
    // The busy flag has to change before refresh(), which reads it back through isUpdating() to
    // show or hide the progress row.
    setBusy(updating);
    refresh();
}

void FirmwareUpdateDialog::refresh()
{
    m_selectedLabel->setVisible(!m_selectedFile.isEmpty());
    // Only the file name is shown: for "/home/a/fw.bin" the last slash is at index 7, so the text
    // starts at 8, "fw.bin". Without a slash lastIndexOf() gives -1 and the whole string is kept.
    m_selectedLabel->setText(tr("Selected: ") +
                             m_selectedFile.mid(m_selectedFile.lastIndexOf(u'/') + 1));
    m_progress->setVisible(isUpdating());
    // Has to come before the focus change below, since a disabled button does not accept focus.
    m_start->setEnabled(!m_selectedFile.isEmpty());
    // A file just chosen is what Enter starts.
    if (!m_selectedFile.isEmpty() && m_selectFile->hasFocus())
        m_start->setFocus(Qt::OtherFocusReason);
}

} // namespace quillora
