/*
 * Lets the user choose a picture, edit it, pick an album and send the result to the connected
 * frame. Pictures from the file dialog, a drop, the clipboard or an initial file all lead to
 * showEditPage(), whose result is stored in the session. The session holds the state: it and the
 * device provider announce changes, and render() rewrites the screen from them. arrange() moves
 * the same four sections between a wide and a narrow layout, and sizePictureArea() fits the
 * preview. The operations are coroutines, so those that use the page after a wait first check that
 * it still exists.
 */
#include "send_image_page.h"

#include "app/message_bar.h"
#include "app/navigator.h"
#include "kit/busy_button.h"
#include "kit/common_app_bar.h"
#include "kit/progress_ring.h"
#include "kit/scroll_column.h"
#include "kit/shortcuts.h"
#include "kit/upload_box.h"
#include "providers/device_provider.h"
#include "providers/provider_registry.h"
#include "screens/albums/create_album_dialog.h"
#include "screens/editor/image_edit_page.h"
#include "screens/send/album_selector.h"
#include "screens/send/picture_preview.h"
#include "services/picture_intake.h"
#include "session/pending_pictures.h"
#include "theme/app_theme.h"
#include "theme/icons.h"
#include "utils/async.h"

#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace quillora {

namespace {

constexpr int sendButtonHeight = 52;
/// The wide layout's picture area keeps this margin around the picture.
constexpr int pictureMargin = 32;
/// The preview card of the wide layout is at most this wide.
constexpr int wideCardMaxWidth = 480;
// The width is an upper bound, lowered in sizePictureArea() for small windows; the height is
// fixed.
constexpr QSize wideUploadBox{500, 400};
constexpr int narrowUploadBoxHeight = 280;
constexpr int narrowMargin = 20;

} // namespace

// The four sections built here get their place in arrange(), at the first show. The session is
// handed m_devices, which therefore has to be initialised before it.
SendImagePage::SendImagePage(AppContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_devices(context.registry.get<DeviceProvider>())
    , m_session(new SendImageSession(m_devices, this))
    , m_appBar(context.navigator.appBar(tr("Send Image"), this))
    , m_stack(new QStackedLayout)
    , m_noDevice(new QWidget(this))
    , m_content(new QWidget(this))
    , m_info(new QWidget)
    , m_infoName(new QLabel(m_info))
    , m_infoLine(new QLabel(m_info))
    , m_pictureArea(new QWidget)
    , m_uploadBox(new UploadBox(m_pictureArea))
    , m_preview(new PicturePreview(m_pictureArea))
    , m_albums(new AlbumSelector)
    , m_sendSection(new QWidget)
    , m_sendButton(new BusyButton(icons::send, sendButtonHeight, m_sendSection))
    , m_sendStep(new QLabel(m_sendSection))
    , m_sendProgress(new TransferProgress(tr("Sending progress"), m_sendSection))
{
    setObjectName(u"sendImagePage"_s);
    setProperty("role", u"page"_s);
    // Without this a QWidget subclass does not paint a background set by a style sheet.
    setAttribute(Qt::WA_StyledBackground);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(m_appBar);
    outer->addLayout(m_stack, 1);

    {
        auto *l = new QVBoxLayout(m_noDevice);
        auto *text = new QLabel(tr("Device not connected"), m_noDevice);
        text->setObjectName(u"noDeviceText"_s);
        text->setAlignment(Qt::AlignCenter);
        AppTheme::followText(text, 16, &ThemeColors::textSecondary);
        l->addWidget(text, 0, Qt::AlignCenter);
    }
    auto *contentLayout = new QVBoxLayout(m_content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    // One of these two pages is on show at a time; render() chooses by whether a frame is
    // connected.
    m_stack->addWidget(m_noDevice);
    m_stack->addWidget(m_content);

    // The frame: its name, and its panel and board on one line.
    m_info->setObjectName(u"deviceInfo"_s);
    auto *infoColumn = new QVBoxLayout(m_info);
    infoColumn->setContentsMargins(0, 0, 0, 0);
    infoColumn->setSpacing(4);
    m_infoName->setObjectName(u"deviceInfoName"_s);
    m_infoName->setTextFormat(Qt::PlainText);
    m_infoName->setWordWrap(true);
    AppTheme::followText(m_infoName, 18, &ThemeColors::textPrimary, 600);
    m_infoLine->setObjectName(u"deviceInfoLine"_s);
    m_infoLine->setTextFormat(Qt::PlainText);
    AppTheme::followText(m_infoLine, 13, &ThemeColors::textSecondary);
    infoColumn->addWidget(m_infoName);
    infoColumn->addWidget(m_infoLine);

    // The picture area: the upload box until a picture is on show, then its preview.
    m_pictureArea->setObjectName(u"pictureArea"_s);
    auto *pictureColumn = new QVBoxLayout(m_pictureArea);
    pictureColumn->setContentsMargins(0, 0, 0, 0);
    pictureColumn->addWidget(m_uploadBox);
    pictureColumn->addWidget(m_preview);
    connect(m_uploadBox, &UploadBox::clicked, this, &SendImagePage::selectImage);
    connect(m_uploadBox, &UploadBox::filesDropped, this, &SendImagePage::handleDrop);
    // Edits the picture on show again; Source::Preview tells the session that no new file was
    // chosen.
    connect(m_preview, &PicturePreview::editRequested, this, [this] {
        startDetached(showEditPage(SendImageSession::Source::Preview), u"image editor"_s);
    });
    connect(m_preview, &PicturePreview::replaceRequested, this, &SendImagePage::selectImage);
    connect(m_preview, &PicturePreview::removeRequested, this, &SendImagePage::clearImage);
    // Ctrl+O picks a picture, as a click on the upload box or the preview's "Replace" does.
    shortcuts::bind(this, shortcuts::open(), [this] { selectImage(); });
    // Ctrl+V takes a picture from the clipboard, and a drop anywhere on the screen counts as one
    // on the upload box.
    shortcuts::bind(this, shortcuts::paste(), [this] { pastePicture(); });
    setAcceptDrops(true);

    // The choice goes straight to the session; the selector gets its new text when render() passes
    // the state back.
    connect(m_albums, &AlbumSelector::albumChosen, m_session, &SendImageSession::selectAlbum);
    connect(m_albums, &AlbumSelector::createRequested, this,
            [this] { startDetached(showCreateGalleryDialog(), u"create album"_s); });

    m_sendButton->setObjectName(u"sendButton"_s);
    m_sendButton->spinner()->setObjectName(u"sendSpinner"_s);
    m_sendSection->setObjectName(u"sendSection"_s);
    auto *sendColumn = new QVBoxLayout(m_sendSection);
    sendColumn->setContentsMargins(0, 0, 0, 0);
    sendColumn->setSpacing(8);
    sendColumn->addWidget(m_sendButton);
    m_sendStep->setObjectName(u"sendStep"_s);
    m_sendStep->setAlignment(Qt::AlignCenter);
    AppTheme::followText(m_sendStep, 12, &ThemeColors::textSecondary);
    // The line keeps its room while hidden, so the button does not move when a send starts.
    QSizePolicy stepPolicy = m_sendStep->sizePolicy();
    stepPolicy.setRetainSizeWhenHidden(true);
    m_sendStep->setSizePolicy(stepPolicy);
    sendColumn->addWidget(m_sendStep);
    m_sendProgress->setObjectName(u"sendProgress"_s);
    // Unlike the step line above, this one takes no room while hidden; render() shows it during a
    // send.
    m_sendProgress->hide();
    sendColumn->addWidget(m_sendProgress);
    connect(m_sendProgress, &TransferProgress::cancelRequested, m_session,
            &SendImageSession::cancelSend);
    // A click that arrives while a send is running must not start a second one.
    connect(m_sendButton, &QPushButton::clicked, this, [this] {
        if (!m_session->isSending())
            startDetached(sendSingleImage(), u"send image"_s);
    });

    // Changes in the session and in the connected frame both redraw the whole screen, so no widget
    // needs an update path of its own.
    connect(m_session, &SendImageSession::changed, this, &SendImagePage::render);
    connect(&m_devices, &DeviceProvider::changed, this, &SendImagePage::render);
    // Sets the title and the page of the stack; the sections are left alone until m_opened is set.
    render();
}

SendImagePage::~SendImagePage() = default;

// Builds a fresh object for each operation, to which callers add their own success or failure
// text.
OperationFeedback SendImagePage::feedback()
{
    // The screen shows an error's message without the "Exception: " of its text form.
    return OperationFeedback(this, m_context.messageBar)
        .onFailure(QString(), OperationFeedback::ErrorForm::Message);
}

QString SendImagePage::sendStepText() const
{
    return m_sendStep->text();
}

// Show events come again, for instance after the window was minimised, so loading and the initial
// file are tied to the first one.
void SendImagePage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_opened)
        return;
    // Set before render(), which otherwise stops short of laying out the sections.
    m_opened = true;
    render();
    startDetached(loadAlbums(), u"load albums"_s);
    // std::exchange empties the member while handing on its path, which then takes the same way as
    // a single dropped file.
    if (!m_initialFile.isEmpty())
        handleDrop({std::exchange(m_initialFile, QString())});
}

void SendImagePage::dragEnterEvent(QDragEnterEvent *event)
{
    // Without acceptance here Qt delivers no drop event. Whether the files are pictures is decided
    // at the drop, by the session.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void SendImagePage::dropEvent(QDropEvent *event)
{
    event->acceptProposedAction();
    handleDrop(picture_intake::localFiles(event->mimeData()->urls()));
}

// Takes a picture from the clipboard and passes it on as if it had been dropped, so it reaches the
// editor as Source::Drop.
void SendImagePage::pastePicture()
{
    const picture_intake::Intake intake =
        picture_intake::fromMimeData(QGuiApplication::clipboard()->mimeData());
    if (!intake.error.isEmpty()) {
        m_context.messageBar.showMessage(intake.error, MessageBar::Tone::Red);
        return;
    }
    // Nothing usable: the message tells an empty clipboard from one whose files were all refused.
    if (intake.pictures.isEmpty()) {
        m_context.messageBar.showMessage(intake.refused.isEmpty()
                                             ? tr("The clipboard holds no picture")
                                             : picture_intake::refusalText(intake.refused),
                                         MessageBar::Tone::Red);
        return;
    }
    // A partial refusal is reported but does not stop the rest: with one good picture and one
    // refused file, the message appears and the good one goes on to the editor.
    if (!intake.refused.isEmpty())
        m_context.messageBar.showMessage(picture_intake::refusalText(intake.refused),
                                         MessageBar::Tone::Red);
    handleDrop(intake.pictures);
}

void SendImagePage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A new width may call for the other layout, and the preview's size depends on both width and
    // height.
    render();
}

// Operations ----------------------------------------------------------------------------------

QCoro::Task<> SendImagePage::loadAlbums()
{
    co_await runOperation(m_session->loadAlbums(), feedback());
}

void SendImagePage::selectImage()
{
    // Opened without a nested event loop; the choice arrives as a signal.
    auto *files =
        new QFileDialog(this, QString(), QString(), tr("Images (*.jpg *.jpeg *.png *.gif *.webp)"));
    files->setObjectName(u"sendImageFileDialog"_s);
    // No pointer to the dialog is kept, so it has to delete itself once closed.
    files->setAttribute(Qt::WA_DeleteOnClose);
    files->setFileMode(QFileDialog::ExistingFile);
    files->setAcceptMode(QFileDialog::AcceptOpen);
    connect(files, &QFileDialog::fileSelected, this, [this](const QString &path) {
        if (path.isEmpty())
            return;
        // Stored first, because showEditPage() is given a source and no path: the session must
        // already know the file.
        m_session->pickFile(path);
        startDetached(showEditPage(SendImageSession::Source::Dialog), u"image editor"_s);
    });
    files->open();
}

void SendImagePage::handleDrop(const QStringList &paths)
{
    // Every outcome is listed and there is no default, so a compiler can warn when a new one is
    // added.
    switch (m_session->dropFiles(paths)) {
    case SendImageSession::DropOutcome::Nothing:
        return;
    case SendImageSession::DropOutcome::NotAnImage:
        m_context.messageBar.showMessage(tr("Please select an image file"));
        return;
    case SendImageSession::DropOutcome::Accepted:
        startDetached(showEditPage(SendImageSession::Source::Drop), u"image editor"_s);
        return;
    }
}

// Runs one edit from start to finish: the session prepares the input, the editor returns a result
// or nothing, and a result is written back to the session. Each way out with the page still alive
// clears m_editorOpen; otherwise no later edit could start.
QCoro::Task<> SendImagePage::showEditPage(SendImageSession::Source source)
{
    // One editor at a time: a second request while the file is read or the editor is open is
    // the same picture's.
    if (m_editorOpen)
        co_return;
    // Set before the first co_await, since a second request can arrive as soon as this one is
    // suspended.
    m_editorOpen = true;
    QPointer<SendImagePage> self(this);
    // There are two levels of optional: the outer one belongs to runOperation(), the inner one to
    // prepareEdit(). Both must hold a value for there to be anything to edit.
    const std::optional<std::optional<SendImageSession::EditInput>> prepared =
        co_await runOperation(m_session->prepareEdit(source), feedback());
    if (!self)
        co_return;
    if (!prepared || !*prepared) {
        m_editorOpen = false;
        co_return;
    }
    // Refers into prepared, which lives in the coroutine's frame and so lasts across the next
    // wait.
    const SendImageSession::EditInput &input = **prepared;
    EditRequest request;
    request.imageBytes = input.fileBytes;
    request.displaySettings = input.displaySettings;
    request.initialOptions = input.options;
    request.deviceWidth = input.deviceWidth;
    request.deviceHeight = input.deviceHeight;
    const std::optional<EditResult> result =
        co_await ImageEditPage::open(m_context, std::move(request));
    if (!self)
        co_return;
    // Cleared for a cancelled edit as well as a finished one, and before the result is applied.
    m_editorOpen = false;
    // Cancelled: everything stays as it was.
    if (result)
        m_session->applyEdit(result->bytes, result->options, result->displaySettings);
}

QCoro::Task<> SendImagePage::showCreateGalleryDialog()
{
    // The page may be closed during any of the three waits below, so self is checked after each of
    // them.
    QPointer<SendImagePage> self(this);
    auto *dialog = new CreateAlbumDialog(this);
    const std::optional<QString> name = co_await dialog->ask();
    if (!self || !name || name->isEmpty())
        co_return;
    // The name goes to the frame as typed: the frame decides about spaces and duplicates.
    // Without WiFi nothing is done, and nothing said.
    const bool created = co_await runOperation(
        m_session->createAlbum(*name),
        feedback().onFailureText(tr("Unable to create album")).silentNotice());
    if (!self || !created)
        co_return;
    // The list is read again before the album is selected, so that the next menu can have an entry
    // to mark as chosen.
    co_await loadAlbums(); // a list that cannot be read says so; the album exists all the same
    if (!self)
        co_return;
    m_session->selectAlbum(*name);
    m_context.messageBar.showMessage(tr("Album created successfully"));
}

QCoro::Task<> SendImagePage::sendSingleImage()
{
    // A picture that waited for a frame (handed over from outside) stops waiting once sent.
    const std::optional<QString> file = m_session->pickedFile();
    PendingPictures *pending = &m_context.pendingPictures; // lives as long as the application
    // After this wait the code uses local variables alone, so it needs no check that the page
    // still exists.
    const bool sent = co_await runOperation(m_session->send(),
                                            feedback().onSuccess(tr("Image sent successfully")));
    if (sent && file)
        pending->remove({*file});
}

void SendImagePage::clearImage()
{
    m_session->clearImage();
}

// Layout --------------------------------------------------------------------------------------

void SendImagePage::arrange(bool wide)
{
    // Called at each render, but rebuilds just when the mode flips. m_arranged lets the first call
    // through whatever m_wide holds.
    if (m_arranged && wide == m_wide)
        return;
    m_arranged = true;
    m_wide = wide;

    // The sections live for the whole screen; only the layout around them is rebuilt.
    const QList<QWidget *> sections{m_info, m_pictureArea, m_albums, m_sendSection};
    // Deleting the old view deletes its children, so the sections are taken out first. setParent()
    // also hides them, which is why they are shown again at the end.
    for (QWidget *section : sections)
        section->setParent(nullptr);
    if (m_view) {
        // Deferred, because this can run inside an event handler. The picture's scroll area
        // belongs to the view and goes with it, hence both pointers are cleared.
        m_view->deleteLater();
        m_view = nullptr;
        m_pictureScroll = nullptr;
    }

    m_view = new QWidget(m_content);
    if (wide) {
        m_view->setObjectName(u"wideLayout"_s);
        auto *row = new QHBoxLayout(m_view);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        auto *left = new QWidget;
        auto *leftColumn = new QVBoxLayout(left);
        leftColumn->setContentsMargins(pictureMargin, pictureMargin, pictureMargin, pictureMargin);
        // This stretch and the one after the picture share the spare height and so centre it.
        leftColumn->addStretch(1);
        leftColumn->addWidget(m_pictureArea, 0, Qt::AlignHCenter);
        leftColumn->addStretch(1);
        m_pictureScroll = makeScrollColumn(left, m_view);
        m_pictureScroll->setObjectName(u"pictureColumn"_s);
        row->addWidget(m_pictureScroll, 1);

        auto *panel = new QFrame;
        panel->setObjectName(u"sendSidePanel"_s);
        // sizePictureArea() subtracts the same constant, so the two have to agree.
        panel->setFixedWidth(sidePanelWidth);
        AppTheme::followStyle(panel, [](const ThemeColors &c) {
            return u"QFrame#sendSidePanel { background: %1; border: none;"
                   u" border-left: 1px solid %2; }"_s.arg(c.surface.name(), c.border.name());
        });
        auto *panelColumn = new QVBoxLayout(panel);
        panelColumn->setContentsMargins(0, 0, 0, 0);
        panelColumn->setSpacing(0);
        auto *top = new QWidget;
        auto *topColumn = new QVBoxLayout(top);
        topColumn->setContentsMargins(24, 24, 24, 24);
        topColumn->setSpacing(0);
        topColumn->addWidget(m_info);
        topColumn->addSpacing(24);
        topColumn->addWidget(m_albums);
        topColumn->addStretch(1);
        // The frame's details and the album field scroll when the window is low; the send section
        // is added below, outside the scroll area, and stays in view.
        panelColumn->addWidget(makeScrollColumn(top, panel), 1);
        auto *line = new QFrame(panel);
        line->setProperty("role", u"divider"_s);
        line->setFixedHeight(1);
        panelColumn->addWidget(line);
        auto *bottom = new QWidget;
        auto *bottomColumn = new QVBoxLayout(bottom);
        bottomColumn->setContentsMargins(24, 16, 24, 16);
        bottomColumn->addWidget(m_sendSection);
        panelColumn->addWidget(bottom);
        row->addWidget(panel);
    } else {
        m_view->setObjectName(u"narrowLayout"_s);
        auto *column = new QVBoxLayout(m_view);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        // Here the details and the picture scroll together, while the album and the send button
        // stay fixed at the bottom.
        auto *top = new QWidget;
        auto *topColumn = new QVBoxLayout(top);
        topColumn->setContentsMargins(narrowMargin, narrowMargin, narrowMargin, narrowMargin);
        topColumn->setSpacing(0);
        topColumn->addWidget(m_info);
        topColumn->addSpacing(24);
        // No alignment, unlike in the wide layout: the area fills the column, so the card takes
        // the full width.
        topColumn->addWidget(m_pictureArea);
        topColumn->addStretch(1);
        m_pictureScroll = makeScrollColumn(top, m_view);
        m_pictureScroll->setObjectName(u"pictureColumn"_s);
        column->addWidget(m_pictureScroll, 1);

        auto *bottom = new QFrame;
        bottom->setObjectName(u"sendBottomSection"_s);
        AppTheme::followStyle(bottom, [](const ThemeColors &c) {
            return u"QFrame#sendBottomSection { background: %1; border: none;"
                   u" border-top: 1px solid %2; }"_s.arg(c.surface.name(), c.border.name());
        });
        auto *bottomColumn = new QVBoxLayout(bottom);
        bottomColumn->setContentsMargins(narrowMargin, 16, narrowMargin, 16);
        bottomColumn->setSpacing(0);
        bottomColumn->addWidget(m_albums);
        bottomColumn->addSpacing(16);
        bottomColumn->addWidget(m_sendSection);
        column->addWidget(bottom);
    }
    m_content->layout()->addWidget(m_view);
    m_view->show();
    // Children hidden on their own account, such as an idle progress bar, stay hidden when their
    // section is shown.
    for (QWidget *section : sections)
        section->show();

    // Tab goes from the picture to the album and on to the send button, in both layouts.
    setTabOrder(m_uploadBox, m_preview->editButton());
    // Each call places its second widget right after its first, so the chain is built front to
    // back. It comes after the sections are back in place, since Qt orders widgets within one
    // window.
    setTabOrder(m_preview->editButton(), m_preview->replaceButton());
    setTabOrder(m_preview->replaceButton(), m_preview->removeButton());
    setTabOrder(m_preview->removeButton(), m_albums->field());
    setTabOrder(m_albums->field(), m_sendButton);
}

void SendImagePage::sizePictureArea()
{
    // Width divided by height: 0.6 stands for a panel 480 wide and 800 high.
    const double ratio = m_session->deviceAspectRatio();
    const QSize chrome = m_preview->chrome();
    // Uses size hints, not current geometry, because a layout that was just rebuilt may not have
    // been applied yet.
    const int bodyHeight = height() - m_appBar->sizeHint().height();
    int boxWidth = 0;
    int boxHeight = 0;
    if (m_wide) {
        const int areaWidth = width() - sidePanelWidth - 2 * pictureMargin;
        const int areaHeight = bodyHeight - 2 * pictureMargin;
        // Between 240 and 500 wide: an area of 900 gives 500, one of 300 gives 300 and one of 100
        // gives 240.
        m_uploadBox->setFixedSize(std::min(wideUploadBox.width(), std::max(240, areaWidth)),
                                  wideUploadBox.height());
        // The card is at most 480 wide and fits the area's height.
        boxWidth = std::min(wideCardMaxWidth, areaWidth) - chrome.width();
        // With an area of 600, 34 of chrome and a ratio of 0.6, the box is 480 - 34 = 446 wide and
        // 743 high. If there is room for just 500, it becomes 500 high and 300 wide.
        boxHeight = int(boxWidth / ratio);
        const int roomHeight = areaHeight - chrome.height();
        if (boxHeight > roomHeight) {
            boxHeight = roomHeight;
            boxWidth = int(boxHeight * ratio);
        }
        // The card shrinks along with a box limited by height, so no empty strip is left beside
        // the picture: 300 + 34 = 334 in that example.
        m_preview->setFixedWidth(std::max(boxWidth, 0) + chrome.width());
    } else {
        // The wide layout fixes sizes by setting both minimum and maximum, so both are set anew
        // here; otherwise the old widths would remain after a switch.
        m_uploadBox->setMinimumSize(0, narrowUploadBoxHeight);
        m_uploadBox->setMaximumSize(QWIDGETSIZE_MAX, narrowUploadBoxHeight);
        m_preview->setMinimumWidth(0);
        m_preview->setMaximumWidth(QWIDGETSIZE_MAX);
        // The picture is at most the available height less 84 high, within 200…400.
        const int available =
            bodyHeight - m_albums->sizeHint().height() - m_sendSection->sizeHint().height() - 48;
        // An available height of 350 gives 266, 250 gives 166 and so the lower bound of 200, and
        // 600 gives 516 and so 400. With no height left over, 300 is taken.
        const int limit = std::clamp(available <= 0 ? 300 : available - 84, 200, 400);
        boxWidth = width() - 2 * narrowMargin - chrome.width();
        boxHeight = int(boxWidth / ratio);
        if (boxHeight > limit) {
            boxHeight = limit;
            boxWidth = int(boxHeight * ratio);
        }
    }
    // In a very small window the sums above can fall to zero or below; the box then keeps at least
    // one pixel each way.
    m_preview->pictureBox()->setFixedSize(std::max(boxWidth, 1), std::max(boxHeight, 1));
}

// Brings every widget in line with the session and the connected frame. It runs on each change,
// show and resize, so it must be cheap to repeat: arrange(), setPicture() and setState() return
// early when nothing is new.
void SendImagePage::render()
{
    const auto &device = m_devices.connectedDevice();
    // Without a frame the sections keep their last content, out of sight behind the other page of
    // the stack.
    if (!device) {
        m_appBar->setTitle(tr("Send Image"));
        m_stack->setCurrentWidget(m_noDevice);
        return;
    }
    m_appBar->setTitle(tr("Send to %1").arg(device->name()));
    m_stack->setCurrentWidget(m_content);
    // Laid out once shown, at the screen's real width.
    if (!m_opened)
        return;
    // Comes before the sizing below, which reads the m_wide set here.
    arrange(width() >= wideLayoutMinWidth);

    m_infoName->setText(device->name());
    m_infoLine->setText(QString::number(device->screenWidth()) + u"\u00d7"_s +
                        QString::number(device->screenHeight()) + u" \u2022 "_s +
                        device->boardType());

    const SendImageSession &s = *m_session;
    const bool shown = s.shownFile().has_value();
    m_uploadBox->setVisible(!shown);
    m_preview->setVisible(shown);
    // A file can be on show before it has edited bytes; the box is then empty, with just its
    // background.
    m_preview->pictureBox()->setPicture(shown ? s.editedBytes().value_or(QByteArray())
                                              : QByteArray());
    // Both are exact text comparisons: any colour other than this spelling shows as black, and any
    // mode other than "cover" as contain.
    m_preview->pictureBox()->setLook(s.displaySettings().fillColor == u"#FFFFFF",
                                     s.displaySettings().fillMode == u"cover");
    // Repeated at each render because the aspect ratio comes from the session and may differ for
    // another frame.
    sizePictureArea();

    m_albums->setState(
        {.albums = s.albums(), .selectedAlbum = s.selectedAlbum(), .loading = s.isLoadingAlbums()});

    BusyButton *send = m_sendButton;
    send->setBusy(s.isSending(), s.isSending() ? tr("Sending...") : tr("Send to Panora"));
    send->setEnabled(s.canSend());
    // A disabled button says why, to the pointer and to assistive technology.
    QString why;
    // Stays empty while sending or when a send is possible, which also wipes a reason set earlier.
    // A missing screen size is named ahead of a missing picture.
    if (!s.isSending() && !s.canSend())
        why = s.knowsPanelSize() ? tr("Please select an image to send first")
                                 : tr("The frame has not reported its screen size");
    send->setToolTip(why);
    send->setAccessibleDescription(why);
    const std::optional<PictureSender::Step> step = s.sendStep();
    m_sendStep->setText(!step                                      ? QString()
                        : *step == PictureSender::Step::Optimizing ? tr("Optimizing...")
                                                                   : tr("Uploading..."));
    // Hiding it does not move the button, as the line's size policy keeps its room.
    m_sendStep->setVisible(step.has_value());

    // Reset as well as hidden, so the next send does not open with the last one's figures.
    if (!s.isSending()) {
        m_sendProgress->hide();
        m_sendProgress->reset();
        return;
    }
    m_sendProgress->show();
    const std::optional<Transfer::Progress> taken = s.uploadProgress();
    // No figures exist until the upload begins; the bar is held at zero with a text of its own
    // meanwhile.
    if (!taken) {
        m_sendProgress->setProgress(0.0, tr("Preparing the picture"));
        return;
    }
    // Cut off, not rounded: a ratio of 0.999 reads 99, and 100 appears when everything has been
    // taken.
    const int percent = int(taken->ratio() * 100.0);
    // The three texts go in with a single arg() call, so nothing inside an inserted text is taken
    // for a placeholder. The lone percent sign has no digit after it and is kept as it is.
    m_sendProgress->setProgress(
        taken->ratio(), tr("%1 % · %2 of %3 taken by the frame")
                            .arg(QString::number(percent), QLocale().formattedDataSize(taken->sent),
                                 QLocale().formattedDataSize(taken->total)));
}

} // namespace quillora
