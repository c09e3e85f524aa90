/*
 * Shows a batch of pictures to be uploaded and lets the user add, edit, reset, remove and send
 * them. The batch itself lives in the session: controls call into it, its `changed` signal comes
 * back to `render()`, and `render()` sets the widgets from the session's state, so handlers do not
 * update widgets such as the summary or the upload button by hand. Edits, uploads and the discard
 * question are coroutines that may outlast the dialog, so after each wait they check a `QPointer`
 * and `m_open` before touching members. `showImageUploadDialog()` builds the dialog, starts
 * loading the first files and waits for the outcome.
 */
#include "image_upload_dialog.h"

#include "app/message_bar.h"
#include "app/screen_operation.h"
#include "kit/busy_button.h"
#include "kit/confirm_dialog.h"
#include "kit/progress_ring.h"
#include "kit/scroll_column.h"
#include "kit/shortcuts.h"
#include "kit/transfer_progress.h"
#include "providers/device_provider.h"
#include "providers/provider_registry.h"
#include "screens/editor/image_edit_page.h"
#include "session/image_upload_session.h"
#include "theme/app_theme.h"
#include "theme/icons.h"
#include "utils/async.h"
#include "utils/errors.h"

#include <QButtonGroup>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace quillora {

namespace {

// Upper limits of the panel in `fitPanel()`. They take over once 85 % of the window exceeds them:
// at a width of 1177 the share is 1000.45, cut to 1000, and at a height of 942 it is 800.7, cut to
// 800.
constexpr int maxDialogWidth = 1000;
constexpr int maxDialogHeight = 800;
constexpr double dialogShare = 0.85;
constexpr int settingsWidth = 280;
constexpr int smallWindowMargin = 24; // the overlay's own margin to the window's edges
// `gridSpacing` is the gap between cells, handed to the grid by `render()`; `gridMargin` is the
// empty border around the whole grid area, which the drop overlay keeps to as well.
constexpr int gridSpacing = 12;
constexpr int gridMargin = 20;
constexpr int uploadButtonHeight = 48;

/// The local files among what is dragged, in order.
QStringList localFiles(const QMimeData *data)
{
    // Null data and data without URLs both give an empty list, which the drag handlers take to
    // mean "not for us". Links to web addresses are skipped, so a mixed drag yields just its
    // files.
    QStringList files;
    if (!data || !data->hasUrls())
        return files;
    for (const QUrl &url : data->urls())
        if (url.isLocalFile())
            files.append(url.toLocalFile());
    return files;
}

/// The box shown while the batch is empty: "Add Images", a click (Enter, Space) browses.
class EmptyBatchBox final : public QAbstractButton
{
public:
    explicit EmptyBatchBox(QWidget *parent)
        : QAbstractButton(parent)
    {
        setObjectName(u"uploadEmptyBox"_s);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(tr("Add Images"));
        setAccessibleDescription(tr("Click to browse or drag & drop"));
        // Small enough to sit beside the settings in the smallest window.
        setMinimumSize(180, 200);
        // The colours are read while painting, so a theme change needs no more than a repaint.
        AppTheme::follow(this, [this] { update(); });
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // `QAbstractButton` answers Space by itself but does not click on Enter. Returning without
        // calling the base leaves the event accepted, so the same key press does not travel on to
        // the dialog.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            click();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }
    void paintEvent(QPaintEvent *) override
    {
        const ThemeColors &c = AppTheme::current().colors();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The pen is centred on the outline, so a focused outline 2 wide reaches 1 pixel beyond
        // the rectangle. Moving each side in by 1 keeps it from being clipped at the widget's
        // edge.
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        QPen outline(hasFocus() ? c.primary : c.border, hasFocus() ? 2.0 : 1.5);
        outline.setStyle(Qt::DashLine);
        painter.setPen(outline);
        QColor fill = c.primary;
        // An alpha of 0 leaves the box unfilled; the faint tint appears under the mouse or while
        // the box is pressed.
        fill.setAlpha(underMouse() || isDown() ? 18 : 0);
        painter.setBrush(fill);
        painter.drawRoundedRect(box, 16, 16);

        const QFont titleFont = AppTheme::plainFont(18, QFont::DemiBold);
        const QFont hintFont = AppTheme::plainFont(14);
        const QFontMetrics titleMetrics(titleFont);
        const QFontMetrics hintMetrics(hintFont);
        constexpr int icon = 56;
        // Icon, title and hint are centred as one block. With a title 22 high and a hint 17 high
        // the block is 56 + 16 + 22 + 6 + 17 = 117; in a box 200 high it starts at y = 41, the
        // title at 113 and the hint at 141. A change to a gap here must be repeated where `y` is
        // advanced below.
        const int block = icon + 16 + titleMetrics.height() + 6 + hintMetrics.height();
        int y = (height() - block) / 2;
        // The icon is a character of the icon font, so it is drawn as text, and its size is set in
        // pixels to match the `icon` height used in the layout sum.
        QFont glyph(AppTheme::iconFamily());
        glyph.setPixelSize(icon);
        painter.setFont(glyph);
        painter.setPen(c.primary);
        painter.drawText(QRect(0, y, width(), icon), Qt::AlignCenter,
                         QString(QChar(icons::addPhotoAlternate)));
        y += icon + 16;
        painter.setFont(titleFont);
        painter.setPen(c.textPrimary);
        painter.drawText(QRect(8, y, width() - 16, titleMetrics.height()), Qt::AlignCenter,
                         tr("Add Images"));
        y += titleMetrics.height() + 6;
        painter.setFont(hintFont);
        painter.setPen(c.textSecondary);
        painter.drawText(QRect(8, y, width() - 16, hintMetrics.height()), Qt::AlignCenter,
                         tr("Click to browse or drag & drop"));
    }
};

} // namespace

// The dialog ----------------------------------------------------------------------------------

ImageUploadDialog::ImageUploadDialog(AppContext &context, QWidget *owner, QString galleryName,
                                     std::function<void()> onUploaded)
    : OverlayDialog(owner)
    , m_context(context)
    , m_session(new ImageUploadSession(context.registry.get<DeviceProvider>(),
                                       std::move(galleryName), this))
    , m_onUploaded(std::move(onUploaded))
{
    setObjectName(u"imageUploadDialog"_s);
    setBarrierDismissible(false);
    setAcceptDrops(true);
    // The name is read back from the session because the `galleryName` parameter was moved into it
    // by the initialiser list and can no longer be relied on here.
    setAccessibleName(tr("Upload to %1").arg(m_session->galleryName()));

    // The dialog draws its own header and button: the panel holds one root, edge to edge.
    panel()->layout()->setContentsMargins(0, 0, 0, 0);
    panel()->layout()->setSpacing(0);
    // The base panel's own button row is looked up by its object name; if there is none under that
    // name, nothing is hidden.
    if (auto *buttons = panel()->findChild<QWidget *>(u"dialogButtons"_s))
        buttons->hide();
    // The build methods use `m_root` as the parent of their widgets, so it must exist before they
    // run. It has no parent itself until it is added to `contentLayout()` below.
    m_root = new QWidget;
    m_root->setObjectName(u"uploadDialogRoot"_s);
    auto *column = new QVBoxLayout(m_root);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());
    auto *line = new QFrame(m_root);
    line->setProperty("role", u"divider"_s);
    line->setFixedHeight(1);
    column->addWidget(line);
    auto *body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    // The stretch of 1 gives the grid area all the width the fixed settings panel leaves: in a
    // panel 1000 wide that is 720, or 680 for the grid inside its two margins of 20.
    body->addWidget(buildGridArea(), 1);
    body->addWidget(buildSettingsPanel());
    column->addLayout(body, 1);
    contentLayout()->addWidget(m_root);

    setEscapeButton(m_close);
    // Connected after the build methods, because `render()` uses the widgets they create without
    // checking for null.
    connect(m_session, &ImageUploadSession::changed, this, &ImageUploadDialog::render);
    connect(m_session, &ImageUploadSession::notice, this, [this](const QString &text) {
        m_context.messageBar.showMessage(text, MessageBar::Tone::Orange);
    });
    // Tab: header, grid and the current card's buttons, the settings, the upload button.
    setTabOrder(m_clear, m_close);
    // Each call places its second widget right after its first, so the pairs have to be chained in
    // this order. The empty box and the grid can both be in the chain although just one of them is
    // on show: Tab passes over hidden widgets.
    setTabOrder(m_close, m_emptyBox);
    setTabOrder(m_emptyBox, m_grid);
    setTabOrder(m_grid, m_grid->editButton());
    setTabOrder(m_grid->editButton(), m_grid->resetButton());
    setTabOrder(m_grid->resetButton(), m_grid->removeButton());
    // The first entry is the "Portrait" button, because `buildSettingsPanel()` creates the
    // orientation pair before the other settings. Building another pair first would change where
    // Tab goes after the grid.
    setTabOrder(m_grid->removeButton(), m_settingButtons.first());
    // The batch is still empty at this point, as the initial files are loaded after construction,
    // so the box is the page on show.
    setInitialFocus(m_emptyBox);
    fitPanel();
    render();
}

ImageUploadDialog::~ImageUploadDialog() = default;

QWidget *ImageUploadDialog::buildHeader()
{
    auto *header = new QWidget(m_root);
    header->setObjectName(u"uploadHeader"_s);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(24, 14, 14, 14);
    row->setSpacing(12);
    auto *icon = new IconLabel(icons::collections, 24, header);
    icon->followColor(&ThemeColors::primary);
    row->addWidget(icon);
    m_title = new QLabel(tr("Upload to %1").arg(m_session->galleryName()), header);
    m_title->setObjectName(u"uploadTitle"_s);
    m_title->setTextFormat(Qt::PlainText); // an album's name comes from the frame
    AppTheme::followStyle(
        m_title, [](const ThemeColors &c) { return AppTheme::displayStyle(18, c.textPrimary); });
    row->addWidget(m_title, 1);

    m_clear = new QPushButton(tr("Clear"), header);
    m_clear->setObjectName(u"uploadClearButton"_s);
    m_clear->setProperty("variant", u"text"_s);
    m_clear->setCursor(Qt::PointingHandCursor);
    // In a `QDialog` push buttons are auto-default, and Enter pressed elsewhere could trigger one
    // of them. Switching this off on the dialog's plain buttons keeps Enter for the widget that
    // has the focus.
    m_clear->setAutoDefault(false);
    // The colour is drawn into the icon, so the icon has to be built anew from the current theme;
    // a repaint alone would keep the old colour.
    AppTheme::follow(m_clear, [this] {
        m_clear->setIcon(materialIcon(icons::clearAll, AppTheme::current().colors().primary, 18));
    });
    connect(m_clear, &QPushButton::clicked, m_session, &ImageUploadSession::clear);
    row->addWidget(m_clear);

    m_close = new QPushButton(header);
    m_close->setObjectName(u"uploadCloseButton"_s);
    m_close->setProperty("variant", u"text"_s);
    m_close->setToolTip(tr("Close"));
    m_close->setAccessibleName(tr("Close"));
    m_close->setAutoDefault(false);
    m_close->setIconSize(QSize(22, 22));
    m_close->setCursor(Qt::PointingHandCursor);
    m_close->setStyleSheet(u"QPushButton { padding: 6px; }"_s);
    AppTheme::follow(m_close, [this] {
        m_close->setIcon(
            materialIcon(icons::close, AppTheme::current().colors().textSecondary, 22));
    });
    // A signal handler cannot wait for a coroutine, so the question about discarding runs
    // detached. The close button therefore goes through `closeAsked()` instead of closing the
    // dialog directly.
    connect(m_close, &QPushButton::clicked, this,
            [this] { startDetached(closeAsked(), u"close upload dialog"_s); });
    row->addWidget(m_close);
    return header;
}

QWidget *ImageUploadDialog::buildGridArea()
{
    auto *area = new QWidget(m_root);
    area->setObjectName(u"uploadGridArea"_s);
    // The grid and, over it while files hover, the drop overlay share one cell.
    auto *cellLayout = new QGridLayout(area);
    cellLayout->setContentsMargins(gridMargin, gridMargin, gridMargin, gridMargin);
    // Holds the empty box and the grid as two pages; `render()` picks one by the number of
    // pictures.
    m_gridStack = new QStackedWidget(area);
    cellLayout->addWidget(m_gridStack, 0, 0);

    m_emptyBox = new EmptyBatchBox(m_gridStack);
    connect(m_emptyBox, &QAbstractButton::clicked, this, &ImageUploadDialog::selectMultipleImages);
    m_gridStack->addWidget(m_emptyBox);

    // The grid does not change the batch for these card actions itself: it reports the action and
    // the picture's id, and the dialog carries it out. Editing waits for the user and so runs
    // detached, while resetting and removing are plain calls.
    m_grid = new UploadBatchGrid(
        *m_session, m_context.thumbnails,
        [this](quint64 id, UploadBatchGrid::Action action) {
            switch (action) {
            case UploadBatchGrid::Action::Edit:
                startDetached(showEditDialog(id), u"image editor"_s);
                break;
            case UploadBatchGrid::Action::Reset:
                resetImage(id);
                break;
            case UploadBatchGrid::Action::Remove:
                removeImage(id);
                break;
            }
        },
        m_gridStack);
    m_grid->setObjectName(u"uploadGrid"_s);
    m_grid->setAccessibleName(tr("Pictures to upload"));
    m_gridStack->addWidget(m_grid);

    // While files hover over the window: an overlay over the grid area.
    m_dragOverlay = new QFrame(area);
    m_dragOverlay->setObjectName(u"uploadDragOverlay"_s);
    // The overlay lies on top of the grid in the same cell; with this attribute it lets mouse
    // events through to what is below.
    m_dragOverlay->setAttribute(Qt::WA_TransparentForMouseEvents);
    AppTheme::followStyle(m_dragOverlay, [](const ThemeColors &c) {
        QColor tint = c.primary;
        tint.setAlpha(30);
        return u"QFrame#uploadDragOverlay { background: rgba(%1, %2, %3, 30);"
               u" border: 3px solid %4; border-radius: 16px; }"_s.arg(
                   QString::number(tint.red()), QString::number(tint.green()),
                   QString::number(tint.blue()), c.primary.name());
    });
    auto *overlayColumn = new QVBoxLayout(m_dragOverlay);
    overlayColumn->addStretch(1);
    auto *overlayIcon = new IconLabel(icons::addPhotoAlternate, 56, m_dragOverlay);
    overlayIcon->followColor(&ThemeColors::primary);
    overlayColumn->addWidget(overlayIcon, 0, Qt::AlignHCenter);
    auto *overlayText = new QLabel(tr("Release to add images"), m_dragOverlay);
    overlayText->setObjectName(u"uploadDragText"_s);
    AppTheme::followText(overlayText, 18, &ThemeColors::primary, 600);
    overlayColumn->addWidget(overlayText, 0, Qt::AlignHCenter);
    overlayColumn->addStretch(1);
    m_dragOverlay->hide();
    cellLayout->addWidget(m_dragOverlay, 0, 0);
    return area;
}

QWidget *ImageUploadDialog::buildSettingsPanel()
{
    auto *panel = new QFrame(m_root);
    panel->setObjectName(u"uploadSettingsPanel"_s);
    panel->setFixedWidth(settingsWidth);
    AppTheme::followStyle(panel, [](const ThemeColors &c) {
        return u"QFrame#uploadSettingsPanel { background: transparent; border: none;"
               u" border-left: 1px solid %1; }"_s.arg(c.border.name());
    });
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Holds the part of the panel that scrolls. The upload button and the progress go into
    // `bottom` instead, outside the scroll column, so they stay in view when the window is low.
    auto *settings = new QWidget;
    auto *list = new QVBoxLayout(settings);
    list->setContentsMargins(20, 20, 20, 20);
    list->setSpacing(10);

    auto *summary = new QWidget(settings);
    auto *summaryRow = new QHBoxLayout(summary);
    summaryRow->setContentsMargins(0, 0, 0, 0);
    summaryRow->setSpacing(8);
    auto *libraryIcon = new IconLabel(icons::photoLibrary, 20, summary);
    libraryIcon->followColor(&ThemeColors::primary);
    summaryRow->addWidget(libraryIcon);
    m_summary = new QLabel(summary);
    m_summary->setObjectName(u"uploadSummary"_s);
    AppTheme::followText(m_summary, 14, &ThemeColors::textPrimary, 600);
    summaryRow->addWidget(m_summary, 1);
    list->addWidget(summary);
    list->addSpacing(8);

    const auto label = [settings, list](const QString &text) {
        auto *l = new QLabel(text, settings);
        AppTheme::followText(l, 13, &ThemeColors::textSecondary, 600);
        list->addWidget(l);
    };
    // Builds a row of joined buttons of which one is checked. Every button carries its setting in
    // the "value" property, which is how `render()` and `settingButton()` recognise it, so a new
    // pair also needs its own case in `render()`.
    const auto segments = [this, settings, list](const QList<std::pair<QString, QString>> &choices,
                                                 std::function<void(const QString &)> choose) {
        auto *box = new QWidget(settings);
        auto *row = new QHBoxLayout(box);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        auto *exclusive = new QButtonGroup(box);
        for (const auto &[text, value] : choices) {
            auto *button = new QPushButton(text, box);
            button->setObjectName(u"uploadSetting_"_s + value);
            button->setProperty("value", value);
            button->setCheckable(true);
            button->setAutoDefault(false);
            button->setCursor(Qt::PointingHandCursor);
            exclusive->addButton(button);
            row->addWidget(button, 1);
            m_settingButtons.append(button);
            // Connected to `clicked` and not to `toggled`: `render()` calls `setChecked()`, which
            // emits `toggled`, and listening to that would write the shown state back into the
            // session.
            connect(button, &QPushButton::clicked, this, [choose, value] { choose(value); });
        }
        AppTheme::followStyle(box, [](const ThemeColors &c) {
            return u"QPushButton { background: transparent; color: %1; border: 1px solid %2;"
                   u" padding: 8px 10px; border-radius: 0; }"
                   u"QPushButton:checked { background: %3; color: %4; border-color: %3; }"_s.arg(
                       c.textSecondary.name(), c.border.name(), c.primary.name(),
                       c.onPrimary.name());
        });
        list->addWidget(box);
    };
    label(tr("Orientation"));
    segments({{tr("Portrait"), u"portrait"_s}, {tr("Landscape"), u"landscape"_s}},
             [this](const QString &value) { m_session->setOrientation(value); });
    list->addSpacing(8);
    label(tr("Fill Mode"));
    segments({{tr("Cover"), u"cover"_s}, {tr("Contain"), u"contain"_s}},
             [this](const QString &value) { m_session->setFillMode(value); });

    // The label and the swatches share one container so that `render()` can hide the whole section
    // in one call.
    m_fillColors = new QWidget(settings);
    m_fillColors->setObjectName(u"uploadFillColors"_s);
    auto *fillColumn = new QVBoxLayout(m_fillColors);
    fillColumn->setContentsMargins(0, 8, 0, 0);
    fillColumn->setSpacing(10);
    auto *fillLabel = new QLabel(tr("Fill Color"), m_fillColors);
    AppTheme::followText(fillLabel, 13, &ThemeColors::textSecondary, 600);
    fillColumn->addWidget(fillLabel);
    auto *swatchRow = new QHBoxLayout;
    swatchRow->setSpacing(10);
    for (const auto &[colour, name] :
         {std::pair{u"#FFFFFF"_s, tr("White margins")}, {u"#000000"_s, tr("Black margins")}}) {
        auto *swatch = new QToolButton(m_fillColors);
        swatch->setObjectName(u"uploadSetting_"_s + colour);
        // The swatches go into the same list as the segment buttons. Their value starts with "#",
        // and by that `render()` knows which buttons get a check mark.
        swatch->setProperty("value", colour);
        swatch->setCheckable(true);
        swatch->setFixedHeight(44);
        swatch->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        swatch->setToolTip(name);
        swatch->setAccessibleName(name);
        swatch->setCursor(Qt::PointingHandCursor);
        swatch->setFocusPolicy(Qt::StrongFocus);
        swatch->setIconSize(QSize(22, 22));
        const QString value = colour;
        // The background is the swatch's own fixed colour; only the borders come from the theme,
        // so the style is built again from the current theme.
        AppTheme::follow(swatch, [swatch, value] {
            const ThemeColors &c = AppTheme::current().colors();
            swatch->setStyleSheet(
                u"QToolButton { background: %1; border: 1px solid %2; border-radius: 10px; }"
                u"QToolButton:checked { border: 3px solid %3; }"_s.arg(value, c.border.name(),
                                                                       c.primary.name()));
        });
        connect(swatch, &QToolButton::clicked, this,
                [this, value] { m_session->setFillColor(value); });
        m_settingButtons.append(swatch);
        swatchRow->addWidget(swatch);
    }
    fillColumn->addLayout(swatchRow);
    list->addWidget(m_fillColors);
    list->addSpacing(12);

    m_addMore = new QPushButton(tr("Add More Images"), settings);
    m_addMore->setObjectName(u"uploadAddMoreButton"_s);
    m_addMore->setProperty("variant", u"outlined"_s);
    m_addMore->setCursor(Qt::PointingHandCursor);
    m_addMore->setAutoDefault(false);
    AppTheme::follow(m_addMore, [this] {
        m_addMore->setIcon(
            materialIcon(icons::addPhotoAlternate, AppTheme::current().colors().textSecondary, 18));
    });
    connect(m_addMore, &QPushButton::clicked, this, &ImageUploadDialog::selectMultipleImages);
    m_addMore->setToolTip(shortcuts::tip(tr("Add More Images"), shortcuts::open()));
    // Ctrl+O adds pictures as "Add Images" and "Add More Images" do, while nothing uploads.
    shortcuts::bind(this, shortcuts::open(), [this] {
        if (!isBusy())
            selectMultipleImages();
    });
    list->addWidget(m_addMore);
    list->addStretch(1);
    column->addWidget(makeScrollColumn(settings, panel), 1);

    auto *bottom = new QWidget(panel);
    auto *bottomColumn = new QVBoxLayout(bottom);
    bottomColumn->setContentsMargins(20, 12, 20, 20);
    m_upload = new BusyButton(icons::upload, uploadButtonHeight, bottom);
    m_upload->setObjectName(u"uploadImagesButton"_s);
    m_upload->spinner()->setObjectName(u"uploadSpinner"_s);
    connect(m_upload, &QPushButton::clicked, this,
            [this] { startDetached(uploadImages(), u"upload images"_s); });
    bottomColumn->addWidget(m_upload);
    m_progress = new TransferProgress(tr("Upload progress"), bottom);
    m_progress->setObjectName(u"uploadProgress"_s);
    m_progress->hide();
    // Cancel goes straight to the session. The dialog keeps no upload state of its own:
    // `uploadImages()` is still waiting and handles the end of the upload.
    connect(m_progress, &TransferProgress::cancelRequested, m_session,
            &ImageUploadSession::cancelUpload);
    bottomColumn->addWidget(m_progress);
    column->addWidget(bottom);
    return panel;
}

QAbstractButton *ImageUploadDialog::settingButton(const QString &value) const
{
    // Looks for an exact match, including case: "#FFFFFF" finds the white swatch, "#ffffff" gives
    // null, as does any unknown value.
    for (QAbstractButton *button : m_settingButtons)
        if (button->property("value").toString() == value)
            return button;
    return nullptr;
}

QToolButton *ImageUploadDialog::cardEditButton() const
{
    return m_grid->editButton();
}

QToolButton *ImageUploadDialog::cardResetButton() const
{
    return m_grid->resetButton();
}

QToolButton *ImageUploadDialog::cardRemoveButton() const
{
    return m_grid->removeButton();
}

double ImageUploadDialog::deviceAspectRatio() const
{
    return m_session->deviceAspectRatio();
}

int ImageUploadDialog::maxCellWidth() const
{
    // A ratio of exactly 1 counts as not landscape. A frame of 800 × 480 gives about 1.67 and so
    // 200; turned upright it gives 0.6 and so 150.
    return deviceAspectRatio() > 1.0 ? 200 : 150;
}

// Operations ----------------------------------------------------------------------------------

void ImageUploadDialog::loadInitialFiles(const QStringList &paths)
{
    startDetached(m_session->loadInitialFiles(paths), u"initial images"_s);
}

void ImageUploadDialog::selectMultipleImages()
{
    // Opened without a nested event loop; the choice arrives as a signal.
    auto *files =
        new QFileDialog(this, QString(), QString(), tr("Images (*.jpg *.jpeg *.png *.gif *.webp)"));
    files->setObjectName(u"uploadImagesFileDialog"_s);
    // `open()` returns at once and nothing here keeps the pointer, so the file dialog has to
    // delete itself when it closes.
    files->setAttribute(Qt::WA_DeleteOnClose);
    files->setFileMode(QFileDialog::ExistingFiles);
    files->setAcceptMode(QFileDialog::AcceptOpen);
    connect(files, &QFileDialog::filesSelected, this, [this](const QStringList &paths) {
        if (!paths.isEmpty())
            startDetached(addFiles(paths), u"add images"_s);
    });
    files->open();
}

void ImageUploadDialog::handleDroppedFiles(const QStringList &paths)
{
    // Other files in a drop are left out without a message; if no picture remains, no operation is
    // started at all.
    const QStringList pictures = ImageUploadSession::filterImageFiles(paths);
    if (pictures.isEmpty())
        return;
    startDetached(addFiles(pictures), u"add images"_s);
}

QCoro::Task<> ImageUploadDialog::addFiles(QStringList paths)
{
    // `paths` is taken by value because the coroutine can outlive the signal whose list it was
    // called with. Waiting and the report of a failure are left to `runOperation()`, unlike in
    // `uploadImages()`, which has steps of its own to take afterwards.
    OperationFeedback feedback(this, m_context.messageBar);
    feedback.onFailure(QString(), OperationFeedback::ErrorForm::Message);
    QCoro::Task<> adding = m_session->addFiles(std::move(paths));
    co_await runOperation(std::move(adding), std::move(feedback));
}

QCoro::Task<> ImageUploadDialog::showEditDialog(quint64 id)
{
    // A second request while the editor is open, such as a repeated Enter on the card, is dropped
    // instead of opening another editor.
    if (m_editorOpen)
        co_return;
    std::optional<ImageUploadSession::EditInput> input;
    try {
        input = m_session->editInput(id);
    } catch (const Error &refused) {
        // A file that is no picture is not edited: the editor would show nothing.
        m_context.messageBar.showMessage(refused.message(), MessageBar::Tone::Red);
        co_return;
    }
    // No input for this id means there is nothing to edit.
    if (!input)
        co_return;
    // Set only after the early exits above, so a refused picture does not block the next edit.
    m_editorOpen = true;
    EditRequest request;
    request.imageBytes = input->fileBytes;
    request.displaySettings = input->displaySettings;
    request.initialOptions = input->options;
    request.deviceWidth = input->deviceWidth;
    request.deviceHeight = input->deviceHeight;
    // The editor is a screen of the window: the dialog steps aside while it is open.
    QPointer<ImageUploadDialog> self(this);
    hide();
    QCoro::Task<std::optional<EditResult>> editing =
        ImageEditPage::open(m_context, std::move(request));
    const std::optional<EditResult> result = co_await std::move(editing);
    // The dialog may have been closed or destroyed during the wait. `self` is tested first, since
    // `m_open` is a member and may be read only while the dialog exists. A closed dialog must not
    // be shown again.
    if (!self || !m_open)
        co_return;
    m_editorOpen = false;
    show();
    // Without a result the picture keeps the edits it had before.
    if (result)
        m_session->applyEdit(id, result->bytes, result->options, result->displaySettings);
    // Back on the picture that was edited, once the window has finished closing the editor
    // (it hands the focus to the screen below as it does).
    QMetaObject::invokeMethod(
        this,
        [this, id] {
            // This runs later from the event loop, so the dialog may have been closed since the
            // check above. If it has been destroyed, Qt drops the call, because `this` is its
            // context object.
            if (m_open)
                m_grid->focusPicture(id);
        },
        Qt::QueuedConnection);
}

QCoro::Task<> ImageUploadDialog::closeAsked()
{
    // A batch with pictures in it is not thrown away without a word; one that is being sent
    // goes on to its end all the same.
    if (m_session->count() == 0 || m_session->isUploading()) {
        closeWith(Outcome::Close);
        co_return;
    }
    // A further press of the close button or Escape while the question is open does not put a
    // second one on top.
    if (m_askingToDiscard)
        co_return;
    m_askingToDiscard = true;
    QPointer<ImageUploadDialog> self(this);
    auto *question = new DiscardChangesDialog(
        this, tr("The pictures chosen for this upload and their edits will be lost."));
    const bool discard = co_await question->confirm();
    if (!self || !m_open)
        co_return;
    // Cleared when the user chooses to stay as well, so that the next attempt to close asks again.
    m_askingToDiscard = false;
    if (discard)
        closeWith(Outcome::Close);
}

void ImageUploadDialog::resetImage(quint64 id)
{
    m_session->resetImage(id);
}

void ImageUploadDialog::removeImage(quint64 id)
{
    // Read before the removal, which can itself move the focus away from the card's buttons.
    const bool hadFocus = m_grid->holdsFocus();
    m_session->removeImage(id);
    // The focus returns to the grid only if it was there before. After the last picture is removed
    // the grid gives way to the empty box, so it is not given the focus then.
    if (hadFocus && m_session->count() > 0)
        m_grid->setFocus(Qt::OtherFocusReason);
}

QCoro::Task<> ImageUploadDialog::uploadImages()
{
    // `render()` disables the button in this state, but the method is public and can be called
    // without it.
    if (!m_session->canUpload())
        co_return;
    QPointer<ImageUploadDialog> self(this);
    MessageBar *bar = &m_context.messageBar;
    // Result and error text are kept outside the `try`, so that success and failure both pass the
    // same check for a closed dialog before anything is shown.
    ImageUploadSession::UploadResult result;
    QString failure;
    try {
        QCoro::Task<ImageUploadSession::UploadResult> uploading = m_session->upload();
        result = co_await std::move(uploading);
    } catch (const Error &error) {
        failure = error.message();
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    // Closed meanwhile: the upload has ended all the same, and nobody is told.
    if (!self || !m_open)
        co_return;
    // After a failure the dialog stays open with its batch, so the user can try again.
    if (!failure.isEmpty()) {
        bar->showMessage(failure);
        co_return;
    }
    // Pictures left out are named: the user knows which did not reach the frame.
    bar->showMessage(result.text(), result.skipped.isEmpty() ? MessageBar::Tone::Default
                                                             : MessageBar::Tone::Orange);
    // The callback may be empty, as it is by default. It runs before the dialog closes, so whoever
    // waits for the outcome finds its work already done.
    if (m_onUploaded)
        m_onUploaded();
    // Checked again because the callback is foreign code and may have closed or destroyed the
    // dialog.
    if (self && m_open)
        closeWith(Outcome::Uploaded);
}

// Drops --------------------------------------------------------------------------------------

void ImageUploadDialog::setDragging(bool dragging)
{
    // `render()` goes through the whole dialog, so it runs only when the state really changes.
    if (dragging == m_dragging)
        return;
    m_dragging = dragging;
    render();
}

void ImageUploadDialog::dragEnterEvent(QDragEnterEvent *event)
{
    // A drag without local files is not accepted here, and Qt then sends no move or drop events
    // for it, so the overlay does not appear.
    if (!localFiles(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
        setDragging(true);
    }
}

void ImageUploadDialog::dragMoveEvent(QDragMoveEvent *event)
{
    if (!localFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void ImageUploadDialog::dragLeaveEvent(QDragLeaveEvent *event)
{
    setDragging(false);
    event->accept();
}

void ImageUploadDialog::dropEvent(QDropEvent *event)
{
    // A drop ends the drag without a leave event, so the overlay has to be taken down here too.
    setDragging(false);
    const QStringList files = localFiles(event->mimeData());
    event->acceptProposedAction();
    handleDroppedFiles(files);
}

// Layout ----------------------------------------------------------------------------------------

void ImageUploadDialog::done(int code)
{
    // Set before the base class finishes the dialog, so that a coroutine resuming from then on
    // sees it as closed, even while the object still exists.
    m_open = false;
    OverlayDialog::done(code);
}

void ImageUploadDialog::resizeEvent(QResizeEvent *event)
{
    OverlayDialog::resizeEvent(event);
    fitPanel();
}

void ImageUploadDialog::fitPanel()
{
    // 85 % of the window, at most 1000 × 800; a small window gives it all but its margins, so
    // that the grid keeps room beside the settings and the header its close button.
    const auto share = [](int window, int roomy) {
        // The larger of two sizes: 85 % of the window, or the window less 24 on each side but no
        // more than `roomy`. For a width of 800 that is max(680, min(752, 760)) = 752; for 1000 it
        // is max(850, 760) = 850.
        return std::max(int(window * dialogShare), std::min(window - 2 * smallWindowMargin, roomy));
    };
    const int width = std::min(share(this->width(), 760), maxDialogWidth);
    // The height has a floor of 240 and is then fixed on `m_root`. A window 600 high gives
    // max(510, min(552, 600)) = 552; one of 1000 gives 850, cut to 800.
    const int height = std::max(240, std::min(share(this->height(), 600), maxDialogHeight));
    // Both limits equal `height` only when it is already fixed at that value; an unchanged height
    // is not set again on each resize.
    if (m_root->minimumHeight() != height || m_root->maximumHeight() != height)
        m_root->setFixedHeight(height);
    // A floor of 420 applies to the width: a window 400 wide gives a share of 352, which is raised
    // to 420.
    setPanelWidth(std::max(width, 420));
    render();
}

void ImageUploadDialog::render()
{
    // Brings the widgets in line with the session and `m_dragging`, and can be run at any time, as
    // often as needed. It must go on only reading the session: a change made from here would emit
    // `changed` and call it again.
    const ImageUploadSession &s = *m_session;
    const qsizetype n = s.count();
    const bool empty = n == 0;
    m_clear->setVisible(!empty);
    m_gridStack->setCurrentWidget(empty ? static_cast<QWidget *>(m_emptyBox) : m_grid);
    m_summary->setText(tr("%1 images selected").arg(n));

    const DisplaySettings &settings = s.displaySettings();
    for (QAbstractButton *button : std::as_const(m_settingButtons)) {
        const QString value = button->property("value").toString();
        // Each pair is decided by one comparison. In landscape, "landscape" gives true == true and
        // is on, while "portrait" gives false == true and is off; in portrait the results swap.
        // Any other value is taken as a colour and compared as text with the fill colour.
        bool on = false;
        if (value == u"portrait" || value == u"landscape")
            on = (value == u"landscape") == settings.isLandscape();
        else if (value == u"cover" || value == u"contain")
            on = (value == u"cover") == settings.isCover();
        else
            on = value == settings.fillColor;
        // An exclusive group ignores the unchecking of its checked button. Going from portrait to
        // landscape, the first call therefore does nothing, and checking "landscape" next is what
        // releases "portrait".
        button->setChecked(on);
        // The chosen fill colour carries a check mark.
        if (value.startsWith(u'#')) {
            // The mark takes the opposite colour of its swatch, whatever the theme, so that it can
            // be seen on both.
            const bool white = value == u"#FFFFFF";
            button->setIcon(on ? materialIcon(icons::check, white ? Qt::black : Qt::white, 22)
                               : QIcon());
        }
    }
    // Covering leaves no margins, so a fill colour matters only when the picture is contained.
    m_fillColors->setVisible(!settings.isCover());

    // The number on the button comes from `sendableCount()`, the one in the summary from
    // `count()`, so the two may differ.
    m_upload->setBusy(s.isUploading(), s.isUploading()
                                           ? tr("Uploading...")
                                           : tr("Upload %1 Images").arg(s.sendableCount()));
    m_upload->setEnabled(s.canUpload());
    // `picture` counts from 0, so the first is shown as "Picture 1". A total of 0 is raised to 1
    // to avoid "1 of 0". The percentage is cut, not rounded: a ratio of 0.456 shows as 45.
    if (const std::optional<ImageUploadSession::Progress> &p = s.progress()) {
        const QString picture =
            tr("Picture %1 of %2")
                .arg(QString::number(p->picture + 1), QString::number(std::max(p->pictures, 1)));
        const QString text =
            p->phase == ImageUploadSession::Progress::Phase::Preparing
                ? tr("Preparing: %1").arg(picture)
                : tr("Uploading: %1 · %2 %").arg(picture, QString::number(int(p->ratio * 100)));
        m_progress->setProgress(p->ratio, text);
        m_progress->show();
    } else {
        // Without progress the bar is also reset, so the next upload does not begin with the last
        // one's values.
        m_progress->hide();
        m_progress->reset();
    }

    // Cells as wide as the grid allows, at most 200 (landscape) or 150 wide, 12 apart.
    m_grid->fitCells(maxCellWidth(), deviceAspectRatio(), gridSpacing);

    // Grid and overlay share a cell, so the overlay is raised each time it is shown; otherwise the
    // grid could cover it.
    m_dragOverlay->setVisible(m_dragging);
    if (m_dragging)
        m_dragOverlay->raise();
}

QCoro::Task<bool> showImageUploadDialog(AppContext &context, QWidget *owner, QString galleryName,
                                        QStringList initialFiles, std::function<void()> onUploaded)
{
    auto *dialog =
        new ImageUploadDialog(context, owner, std::move(galleryName), std::move(onUploaded));
    // Loading starts before the dialog runs and is not waited for, so the dialog can open while
    // the pictures are still being read.
    dialog->loadInitialFiles(initialFiles);
    std::function<void()> atClose;
    QCoro::Task<std::optional<ImageUploadDialog::Outcome>> running =
        dialog->run<ImageUploadDialog::Outcome>(std::move(atClose));
    const std::optional<ImageUploadDialog::Outcome> outcome = co_await std::move(running);
    // An empty outcome, from a dialog that ended without choosing one, compares unequal to
    // `Uploaded` and so gives false, just as `Close` does.
    co_return outcome == ImageUploadDialog::Outcome::Uploaded;
}

} // namespace quillora
