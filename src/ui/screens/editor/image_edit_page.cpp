/*
 * Runs the image editor's screen: shows the picture, offers controls that write to one
 * EditSession, and renders the final JPEG for "Done". A click or slider move calls the session,
 * whose changed signal runs render(), which sets buttons, tiles, sliders and labels from the
 * session's state, with the sliders' signals blocked so that nothing feeds back. The preview, the
 * filter tiles and the final picture are made on pool threads, and after each of these waits the
 * code checks that the page still exists. open() pushes the page and turns what it is popped with
 * into an EditResult or nothing.
 */
#include "image_edit_page.h"

#include "app/message_bar.h"
#include "app/navigator.h"
#include "app/routes.h"
#include "imaging/color_filter.h"
#include "imaging/edit_renderer.h"
#include "imaging/editor_geometry.h"
#include "kit/flow_layout.h"
#include "kit/row_button.h"
#include "kit/scroll_column.h"
#include "kit/shortcuts.h"
#include "pictures/thumbnail_service.h"
#include "screens/editor/edit_canvas.h"
#include "session/edit_session.h"
#include "theme/app_theme.h"
#include "theme/icons.h"
#include "utils/async.h"
#include "utils/debug_lines.h"
#include "utils/errors.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSlider>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <cmath>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace quillora {

namespace {
Q_LOGGING_CATEGORY(lcEditor, "quillora.editor", quillora::debugLinesFrom)
} // namespace

namespace {

constexpr int sidePanelWidth = 320;
// In the filter panel three tiles, two 8-pixel gaps and two 12-pixel margins take 3·85 + 2·8 +
// 2·12 = 295 of the side panel's 320 pixels, so a wider tile soon outgrows it.
constexpr int tileSize = 85;
constexpr int previewLongSide = 2048; // the editor's preview: sharp on a large window
constexpr auto sliderSettle = 400ms;  // keyboard steps on a slider count as one change

// Names are matched exactly; one without a case here still gets an icon, the general one at the
// end, so a new adjustment's row is never left without.
char16_t adjustmentIcon(const QString &name)
{
    if (name == u"brightness")
        return icons::brightnessMedium;
    if (name == u"contrast")
        return icons::tonality;
    if (name == u"saturation")
        return icons::palette;
    if (name == u"exposure")
        return icons::wbSunny;
    if (name == u"highlights")
        return icons::highlight;
    if (name == u"shadows")
        return icons::brightness4;
    if (name == u"hue")
        return icons::colorLens;
    return icons::tune;
}

QString capitalised(const QString &name)
{
    return name.isEmpty() ? name : name.left(1).toUpper() + name.mid(1);
}

/// A filter tile: the picture through the filter, a caption strip at its bottom.
class FilterTile final : public QAbstractButton
{
public:
    FilterTile(QString id, QWidget *parent)
        : QAbstractButton(parent)
        , m_id(std::move(id))
    {
        setFixedSize(tileSize, tileSize);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        // Checked is the chosen filter, for assistive technology (the session decides it).
        setCheckable(true);
    }

    const QString &id() const { return m_id; }
    void setThumbnail(const QImage &image)
    {
        m_thumbnail = image;
        update();
    }
    // m_selected is kept apart from the checked state because a click flips the latter by itself,
    // before the session has decided. Painting goes by m_selected, and setChecked here brings the
    // two back together.
    void setState(bool selected, const QString &caption)
    {
        m_selected = selected;
        m_caption = caption;
        setChecked(selected);
        setText(caption); // what assistive technology reads
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const ThemeColors &c = AppTheme::current().colors();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 8, 8);
        // The clip rounds the corners of the fill, the thumbnail and the strip alike. It is taken
        // off before the border is drawn, whose smooth edge it would otherwise cut.
        painter.setClipPath(clip);
        painter.fillRect(rect(), c.inputFill);
        if (!m_thumbnail.isNull())
            painter.drawImage(rect(), m_thumbnail);
        const QRect strip(0, height() - 22, width(), 22);
        painter.fillRect(strip, QColor(0, 0, 0, 140));
        painter.setPen(Qt::white);
        painter.setFont(AppTheme::plainFont(11, QFont::Medium));
        painter.drawText(strip, Qt::AlignCenter, m_caption);
        painter.setClipping(false);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(m_selected ? QPen(c.primary, 2) : QPen(QColor(0xE0, 0xE0, 0xE0), 1));
        // Half the pen's width, so the whole stroke stays inside the tile: 1 for the 2-pixel
        // border, 0.5 for the 1-pixel one.
        const qreal inset = m_selected ? 1.0 : 0.5;
        painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 8, 8);
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            click();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }

private:
    QString m_id;
    QImage m_thumbnail;
    QString m_caption;
    bool m_selected = false;
};

// A checkable button flips its own check when clicked, so the callers either put it in an
// exclusive group or have render() set it from the session. Auto-default lets Return and Enter
// click it when it has the focus.
QPushButton *segment(const QString &text, const QString &name, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setCheckable(true);
    button->setAutoDefault(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

/// A slider whose keyboard steps, like a drag, end in one change: `released` comes when the
/// drag ends, or a moment after the last key.
QSlider *makeSlider(int minimum, int maximum, QWidget *parent, std::function<void(int)> moved,
                    std::function<void()> released)
{
    auto *slider = new QSlider(Qt::Horizontal, parent);
    slider->setRange(minimum, maximum);
    slider->setFocusPolicy(Qt::StrongFocus);
    auto *settle = new QTimer(slider);
    settle->setSingleShot(true);
    settle->setInterval(sliderSettle);
    QObject::connect(settle, &QTimer::timeout, slider, released);
    // valueChanged also comes from setValue in code, which is why render() blocks the slider's
    // signals when it sets a value. During a drag the timer is left alone and sliderReleased ends
    // the change; otherwise each step restarts it, so keys at 0, 100 and 300 ms give one
    // `released` at 700 ms.
    QObject::connect(slider, &QSlider::valueChanged, slider,
                     [slider, settle, moved = std::move(moved)](int value) {
                         moved(value);
                         if (!slider->isSliderDown())
                             settle->start();
                     });
    QObject::connect(slider, &QSlider::sliderReleased, slider, [settle, released] {
        // A key step just before the drag may have left the timer running; once stopped, it cannot
        // call `released` a second time.
        settle->stop();
        released();
    });
    return slider;
}

} // namespace

// The session is made from m_request because `request` has been moved from by then. The last
// render() shows the opening state at once; the preview and the tiles arrive later, when their
// background work is done.
ImageEditPage::ImageEditPage(AppContext &context, EditRequest request, QWidget *parent)
    : QWidget(parent)
    , UnsavedWorkGuard(*this, context.navigator)
    , m_context(context)
    , m_request(std::move(request))
    , m_session(new EditSession(m_request.initialOptions, m_request.displaySettings, this))
{
    setObjectName(u"imageEditPage"_s);
    setProperty("role", u"page"_s);
    // Without this attribute a subclass of QWidget does not paint the background a style sheet
    // gives it.
    setAttribute(Qt::WA_StyledBackground);

    m_canvas = new EditCanvas(*m_session, m_request.deviceWidth, m_request.deviceHeight, this);
    auto *main = new QWidget(this);
    auto *mainColumn = new QVBoxLayout(main);
    mainColumn->setContentsMargins(0, 0, 0, 0);
    mainColumn->setSpacing(0);
    mainColumn->addWidget(m_canvas, 1);
    mainColumn->addWidget(buildBottomBar());

    auto *body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    body->addWidget(main, 1);
    body->addWidget(buildSidePanel());

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(buildTopBar());
    root->addLayout(body, 1);

    // The usual keys of an editor, on this screen only; each does what its button does when
    // the button can be pressed.
    shortcuts::press(this, shortcuts::undo(), m_undo);
    shortcuts::press(this, shortcuts::redo(), m_redo);

    // render() touches widgets from every build method, so it is connected only once they all
    // exist.
    connect(m_session, &EditSession::changed, this, &ImageEditPage::render);
    AppTheme::follow(this, [this] { render(); });

    // The preview is decoded off the window's thread, at about the size shown.
    startDetached(
        [](QPointer<ImageEditPage> self, QByteArray bytes) -> QCoro::Task<> {
            QFuture<EditRenderer::Preview> decoding = QtConcurrent::run(
                [bytes] { return EditRenderer::decodePreview(bytes, previewLongSide); });
            const EditRenderer::Preview preview = co_await decoding;
            if (!self)
                co_return;
            // Without an image the canvas stays empty, the filter tiles keep their plain fill, and
            // the page stays open until the user leaves it.
            if (preview.image.isNull()) {
                self->m_context.messageBar.showMessage(tr("Unable to process this image"));
                co_return;
            }
            // The full size goes along because the canvas lays the picture out by it, not by the
            // size of the reduced preview.
            self->m_canvas->setPicture(preview.image, preview.fullSize);
            startDetached(self->loadFilterTiles(), u"filter tiles"_s);
        }(this, m_request.imageBytes),
        u"editor preview"_s);
    render();
}

ImageEditPage::~ImageEditPage() = default;

// Waits until the page is popped, then reads the value it was popped with. renderAndClose() passes
// an EditResult; cancel() passes nothing, so the variant does not convert and the caller gets
// nullopt. The page itself is not used after the wait.
QCoro::Task<std::optional<EditResult>> ImageEditPage::open(AppContext &context, EditRequest request)
{
    auto *page = new ImageEditPage(context, std::move(request));
    const QVariant result = co_await context.navigator.push(page, routes::imageEdit);
    if (!result.canConvert<EditResult>())
        co_return std::nullopt;
    co_return result.value<EditResult>();
}

QWidget *ImageEditPage::buildTopBar()
{
    auto *bar = new QWidget(this);
    bar->setObjectName(u"editTopBar"_s);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 8, 16, 8);
    row->setSpacing(8);

    // Makes one icon-only button. As it has no text, the tip doubles as its accessible name. The
    // icon is made again through AppTheme::follow, since one drawn in a fixed colour would not
    // change with the theme.
    const auto iconButton = [bar](char16_t glyph, const QString &name, const QString &tip) {
        auto *button = new QToolButton(bar);
        button->setObjectName(name);
        button->setToolTip(tip);
        button->setAccessibleName(tip);
        button->setAutoRaise(true);
        button->setIconSize(QSize(24, 24));
        button->setCursor(Qt::PointingHandCursor);
        AppTheme::follow(button, [button, glyph] {
            button->setIcon(materialIcon(glyph, AppTheme::current().colors().textPrimary, 24));
        });
        return button;
    };
    auto *close = iconButton(icons::close, u"editCancel"_s, tr("Cancel"));
    // Replaces the plain tooltip with one made from the shortcut too; the accessible name stays
    // the bare word.
    close->setToolTip(shortcuts::tip(tr("Cancel"), shortcuts::back()));
    connect(close, &QToolButton::clicked, this, &ImageEditPage::cancel);
    auto *title = new QLabel(tr("Edit Image"), bar);
    title->setObjectName(u"editTitle"_s);
    AppTheme::followStyle(
        title, [](const ThemeColors &c) { return AppTheme::displayStyle(20, c.textPrimary); });
    m_undo = iconButton(icons::undo, u"editUndo"_s, tr("Undo"));
    m_redo = iconButton(icons::redo, u"editRedo"_s, tr("Redo"));
    m_undo->setToolTip(shortcuts::tip(tr("Undo"), shortcuts::undo()));
    m_redo->setToolTip(shortcuts::tip(tr("Redo"), shortcuts::redo()));
    // Both go straight to the session. Its changed signal then brings the page up to date, and
    // render() disables each button while there is nothing to undo or redo.
    connect(m_undo, &QToolButton::clicked, m_session, &EditSession::undo);
    connect(m_redo, &QToolButton::clicked, m_session, &EditSession::redo);
    m_done = new QPushButton(tr("Done"), bar);
    m_done->setObjectName(u"editDone"_s);
    m_done->setAutoDefault(true);
    m_done->setCursor(Qt::PointingHandCursor);
    connect(m_done, &QPushButton::clicked, this, &ImageEditPage::done);

    row->addWidget(close);
    row->addWidget(title);
    row->addStretch(1);
    row->addWidget(m_undo);
    row->addWidget(m_redo);
    row->addSpacing(8);
    row->addWidget(m_done);
    return bar;
}

QWidget *ImageEditPage::buildBottomBar()
{
    auto *bar = new QWidget(this);
    bar->setObjectName(u"editBottomBar"_s);
    // Its groups wrap onto further centred lines in a narrow window rather than cut their words.
    auto *row = new FlowLayout(bar, 12, 8);
    row->setCentered(true);
    row->setContentsMargins(16, 12, 16, 12);

    auto *compare = new QPushButton(tr("Hold to Compare"), bar);
    compare->setObjectName(u"editCompare"_s);
    compare->setProperty("variant", u"outlined"_s);
    compare->setCursor(Qt::PointingHandCursor);
    // Held with the mouse or with Space: the edits the editor was opened with.
    connect(compare, &QPushButton::pressed, m_session, &EditSession::beginCompare);
    connect(compare, &QPushButton::released, m_session, &EditSession::endCompare);
    row->addWidget(compare);

    // Builds one joined set of choices. `group` captures by reference and is used only inside this
    // method, but the click handlers live on, so they copy `choose` and `value`. The "value"
    // property is what render() reads to learn which choice a button stands for.
    const auto group = [&](const QList<std::pair<QString, QString>> &choices,
                           std::function<void(const QString &)> choose) {
        auto *box = new QWidget(bar);
        auto *l = new QHBoxLayout(box);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
        auto *exclusive = new QButtonGroup(box);
        for (const auto &[text, value] : choices) {
            QPushButton *button = segment(text, u"edit_"_s + value, box);
            button->setProperty("value", value);
            exclusive->addButton(button);
            l->addWidget(button);
            m_settingButtons.append(button);
            connect(button, &QPushButton::clicked, this, [choose, value] { choose(value); });
        }
        AppTheme::followStyle(box, [](const ThemeColors &c) {
            return u"QPushButton { background: transparent; color: %1; border: 1px solid %2;"
                   u" padding: 8px 14px; border-radius: 0; }"
                   u"QPushButton:checked { background: %3; color: %4; border-color: %3; }"_s.arg(
                       c.textSecondary.name(), c.border.name(), c.primary.name(),
                       c.onPrimary.name());
        });
        row->addWidget(box);
    };
    group({{tr("Portrait"), u"portrait"_s}, {tr("Landscape"), u"landscape"_s}},
          [this](const QString &v) { m_session->setOrientation(v); });
    group({{tr("Cover"), u"cover"_s}, {tr("Contain"), u"contain"_s}},
          [this](const QString &v) { m_session->setFillMode(v); });

    // The swatches sit in a widget of their own so that render() can hide them together. It finds
    // them as this widget's QToolButton children and takes the colour from their "value" property.
    m_swatches = new QWidget(bar);
    auto *swatchRow = new QHBoxLayout(m_swatches);
    swatchRow->setContentsMargins(0, 0, 0, 0);
    swatchRow->setSpacing(8);
    for (const auto &[colour, name] :
         {std::pair{u"#FFFFFF"_s, tr("White margins")}, {u"#000000"_s, tr("Black margins")}}) {
        auto *swatch = new QToolButton(m_swatches);
        swatch->setObjectName(u"edit_swatch"_s + colour.mid(1));
        swatch->setProperty("value", colour);
        swatch->setCheckable(true);
        swatch->setFixedSize(28, 28);
        swatch->setToolTip(name);
        swatch->setAccessibleName(name);
        swatch->setCursor(Qt::PointingHandCursor);
        const QString value = colour;
        connect(swatch, &QToolButton::clicked, this,
                [this, value] { m_session->setFillColor(value); });
        swatchRow->addWidget(swatch);
    }
    row->addWidget(m_swatches);
    return bar;
}

QWidget *ImageEditPage::buildSidePanel()
{
    auto *side = new QWidget(this);
    side->setObjectName(u"editSidePanel"_s);
    side->setFixedWidth(sidePanelWidth);
    side->setAttribute(Qt::WA_StyledBackground);
    AppTheme::followStyle(side, [](const ThemeColors &c) {
        return u"QWidget#editSidePanel { background: %1; border-left: 1px solid %2; }"_s.arg(
            c.surface.name(), c.border.name());
    });
    auto *column = new QVBoxLayout(side);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *tabs = new QWidget(side);
    auto *tabRow = new QHBoxLayout(tabs);
    tabRow->setContentsMargins(8, 8, 8, 0);
    tabRow->setSpacing(0);
    // The order matters: render() uses the number of the selected EditSession::Tab as the index
    // both into m_tabs and into the stacked panels, so this list, the enum and the addWidget calls
    // on m_panels must keep the same order.
    const QList<std::pair<QString, EditSession::Tab>> names{
        {tr("Adjust"), EditSession::Tab::Adjust},
        {tr("Filter"), EditSession::Tab::Filter},
        {tr("Transform"), EditSession::Tab::Transform}};
    for (const auto &[text, tab] : names) {
        QPushButton *button = segment(text, u"editTab_"_s + text.toLower(), tabs);
        const EditSession::Tab which = tab;
        connect(button, &QPushButton::clicked, this,
                [this, which] { m_session->selectTab(which); });
        tabRow->addWidget(button, 1);
        m_tabs.append(button);
    }
    AppTheme::followStyle(tabs, [](const ThemeColors &c) {
        return u"QPushButton { background: transparent; color: %1; border: none;"
               u" border-bottom: 2px solid transparent; border-radius: 0; padding: 12px 8px;"
               u" font-weight: 400; }"
               u"QPushButton:checked { color: %2; border-bottom-color: %2; font-weight: 700; }"_s
                   .arg(c.textSecondary.name(), c.primary.name());
    });
    column->addWidget(tabs);

    m_panels = new QStackedWidget(side);
    m_panels->addWidget(buildAdjustPanel());
    m_panels->addWidget(buildFilterPanel());
    m_panels->addWidget(buildTransformPanel());
    column->addWidget(m_panels, 1);
    return side;
}

// Makes one row for each adjustment name, with the name in the "adjustment" property and the
// number in a label called adjustValue; render() finds them by these and fills them in. A click
// only tells the session, which decides what is selected.
QWidget *ImageEditPage::buildAdjustPanel()
{
    auto *rows = new QWidget;
    m_adjustRows = new QVBoxLayout(rows);
    m_adjustRows->setContentsMargins(12, 12, 12, 12);
    m_adjustRows->setSpacing(4);
    for (const QString &name : EditOptions::adjustmentNames()) {
        auto *row = new RowButton(rows);
        row->setObjectName(u"adjust_"_s + name);
        row->setProperty("adjustment", name);
        auto *icon = new IconLabel(adjustmentIcon(name), 20);
        icon->followColor(&ThemeColors::textSecondary);
        row->setLeading(icon);
        row->setTitle(capitalised(name));
        auto *value = new QLabel(row);
        value->setObjectName(u"adjustValue"_s);
        row->setTrailing(value);
        row->setPadding(QMargins(12, 10, 12, 10));
        connect(row, &RowButton::clicked, this, [this, name] { m_session->clickAdjustment(name); });
        m_adjustRows->addWidget(row);
    }
    // One slider serves every adjustment. It is not added to the layout here: render() puts it
    // under the selected row and moves it when the selection changes.
    m_adjustSlider = makeSlider(
        -100, 100, rows, [this](int v) { m_session->setAdjustmentValue(v); },
        [this] { m_session->adjustmentReleased(); });
    m_adjustSlider->setObjectName(u"adjustSlider"_s);
    // Keeps the rows at the top. The stretch is a layout item without a widget, which is why
    // render() skips items that are not rows.
    m_adjustRows->addStretch(1);
    return makeScrollColumn(rows, nullptr);
}

QWidget *ImageEditPage::buildFilterPanel()
{
    auto *panel = new QWidget;
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(16);
    auto *grid = new QGridLayout;
    grid->setSpacing(8);
    // Tiles are made in the order of filterNames(), which loadFilterTiles() relies on to match
    // thumbnails by index. They stand three to a row: index 4 goes to row 1, column 1, counted
    // from 0.
    const QStringList &ids = ColorFilterManager::filterNames();
    for (qsizetype i = 0; i < ids.size(); ++i) {
        auto *tile = new FilterTile(ids.at(i), panel);
        tile->setObjectName(u"filter_"_s + ids.at(i));
        const QString id = ids.at(i);
        connect(tile, &FilterTile::clicked, this, [this, id] { m_session->clickFilter(id); });
        grid->addWidget(tile, int(i / 3), int(i % 3));
        m_filterTiles.append(tile);
    }
    column->addLayout(grid);

    // Label and slider share a widget so that render() can hide both at once while the "original"
    // filter is selected.
    m_intensity = new QWidget(panel);
    auto *intensity = new QVBoxLayout(m_intensity);
    intensity->setContentsMargins(0, 0, 0, 0);
    auto *label = new QLabel(tr("Intensity"), m_intensity);
    AppTheme::followText(label, 14, &ThemeColors::textPrimary, 600);
    m_intensitySlider = makeSlider(
        0, 100, m_intensity, [this](int v) { m_session->setFilterIntensity(v); },
        [this] { m_session->intensityReleased(); });
    m_intensitySlider->setObjectName(u"intensitySlider"_s);
    m_intensitySlider->setAccessibleName(tr("Intensity"));
    intensity->addWidget(label);
    intensity->addWidget(m_intensitySlider);
    column->addWidget(m_intensity);
    column->addStretch(1);
    return makeScrollColumn(panel, nullptr);
}

QWidget *ImageEditPage::buildTransformPanel()
{
    auto *panel = new QWidget;
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    // Makes one outlined button and adds it to the column, so the order of the calls below is the
    // order on the panel. It returns the button for callers that need it later, as the two mirrors
    // do.
    const auto action = [&](char16_t glyph, const QString &text, const QString &name,
                            std::function<void()> run) {
        auto *button = new QPushButton(text, panel);
        button->setObjectName(name);
        button->setProperty("variant", u"outlined"_s);
        button->setAutoDefault(true);
        button->setCursor(Qt::PointingHandCursor);
        AppTheme::follow(button, [button, glyph] {
            button->setIcon(materialIcon(glyph, AppTheme::current().colors().textSecondary, 20));
        });
        connect(button, &QPushButton::clicked, this, std::move(run));
        column->addWidget(button);
        return button;
    };
    action(icons::settingsBackupRestore, tr("Reset"), u"editReset"_s,
           [this] { m_session->resetView(); });
    m_flipHorizontal = action(icons::flip, tr("Flip Horizontal"), u"editFlipHorizontal"_s,
                              [this] { m_session->flipHorizontal(); });
    m_flipVertical = action(icons::flip, tr("Flip Vertical"), u"editFlipVertical"_s,
                            [this] { m_session->flipVertical(); });
    // A click flips the check by itself; render() then sets it from the session, so that an undone
    // mirror is unchecked again.
    for (QPushButton *flip : {m_flipHorizontal, m_flipVertical})
        flip->setCheckable(true); // checked while the picture is mirrored
    action(icons::rotateLeft, tr("Rotate Left 90°"), u"editRotateLeft"_s,
           [this] { m_session->rotateBy(-90); });
    action(icons::rotateRight, tr("Rotate Right 90°"), u"editRotateRight"_s,
           [this] { m_session->rotateBy(90); });

    column->addSpacing(16);
    auto *label = new QLabel(tr("Fine Rotation"), panel);
    AppTheme::followText(label, 14, &ThemeColors::textPrimary, 600);
    column->addWidget(label);
    auto *row = new QHBoxLayout;
    m_rotationSlider = makeSlider(
        -180, 180, panel, [this](int v) { m_session->setRotation(v); },
        [this] { m_session->rotationReleased(); });
    m_rotationSlider->setObjectName(u"rotationSlider"_s);
    m_rotationSlider->setAccessibleName(tr("Fine Rotation"));
    m_rotationText = new QLabel(panel);
    m_rotationText->setObjectName(u"rotationText"_s);
    m_rotationText->setMinimumWidth(48);
    m_rotationText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(m_rotationSlider, 1);
    row->addWidget(m_rotationText);
    column->addLayout(row);
    column->addStretch(1);
    return makeScrollColumn(panel, nullptr);
}

// Makes the pictures of all tiles in one background job: the file is decoded once, to a small
// square, and each filter is applied to that square. The thumbnails come back in the order of
// filterNames() and are set together after the wait.
QCoro::Task<> ImageEditPage::loadFilterTiles()
{
    QPointer<ImageEditPage> self(this);
    const QByteArray bytes = m_request.imageBytes;
    QFuture<QList<QImage>> making = QtConcurrent::run([bytes] {
        // The square is twice the tile's size, 170 pixels a side, which keeps it sharp on screens
        // with double pixel density. If it cannot be decoded the list stays empty and the tiles
        // keep their plain fill.
        QList<QImage> result;
        // The middle square of the picture, drawn as every thumbnail is.
        const QImage square = ThumbnailService::decode(bytes, QSize(2 * tileSize, 2 * tileSize),
                                                       ThumbnailService::Fit::Crop);
        if (square.isNull())
            return result;
        for (const QString &id : ColorFilterManager::filterNames())
            result.append(ColorFilterManager::getFilterPreview(id).apply(square));
        return result;
    });
    const QList<QImage> thumbnails = co_await making;
    if (!self)
        co_return;
    // The cast holds because buildFilterPanel() puts nothing but FilterTile objects into
    // m_filterTiles.
    for (qsizetype i = 0; i < thumbnails.size() && i < m_filterTiles.size(); ++i)
        static_cast<FilterTile *>(m_filterTiles.at(i))->setThumbnail(thumbnails.at(i));
}

// When leaving is allowed, it pops only while this page is the current one, so that a late click
// cannot close a different page; the pop carries no value, which open() reports as nullopt.
// Otherwise nothing is popped here and onPopRefused() takes over.
void ImageEditPage::cancel()
{
    if (allowsPop()) {
        if (m_context.navigator.currentPage() == this)
            m_context.navigator.pop();
        return;
    }
    onPopRefused();
}

bool ImageEditPage::hasUnsavedWork() const
{
    return m_session->hasChanges();
}

QString ImageEditPage::discardedWork() const
{
    return tr("The edits made to this picture will be lost.");
}

void ImageEditPage::done()
{
    // A QCoro task runs at once up to its first real wait, so m_rendering is already set when
    // startDetached returns, and a second call during the render ends here.
    if (m_rendering)
        return;
    startDetached(renderAndClose(), u"editor done"_s);
}

QCoro::Task<> ImageEditPage::renderAndClose()
{
    QPointer<ImageEditPage> self(this);
    m_rendering = true;
    m_done->setEnabled(false);
    // Copied before the wait, so that the worker reads no members of the page and the result
    // carries exactly the options the JPEG was made with, even if the session changes during the
    // render.
    const QByteArray bytes = m_request.imageBytes;
    const EditOptions options = m_session->currentOptions();
    const DisplaySettings settings = m_session->displaySettings();
    EditTarget target;
    target.deviceWidth = m_request.deviceWidth;
    target.deviceHeight = m_request.deviceHeight;
    // The pan offset is counted in view pixels, so the renderer needs the canvas's size to place
    // the picture in the full-resolution output as it stands on screen.
    target.view = QSizeF(m_canvas->size());
    // The picture is computed from the file at full resolution, off the window's thread.
    // Futures are named before the wait: a lambda with captures inside a co_await operand
    // has its captures destroyed twice by g++ 12.
    QFuture<std::pair<std::optional<QByteArray>, QString>> rendering =
        QtConcurrent::run([bytes, options, settings, target] {
            // Errors are caught on the worker and sent back as text beside an empty JPEG. The code
            // after the wait then runs in either case and enables "Done" again, so the user can
            // retry with the edits kept.
            std::optional<QByteArray> jpeg;
            QString error;
            try {
                jpeg = EditRenderer::renderJpeg(bytes, options, settings, target);
            } catch (const std::exception &e) {
                error = errorText(e);
            }
            return std::pair{jpeg, error};
        });
    const auto rendered = co_await rendering;
    if (!self)
        co_return;
    m_rendering = false;
    m_done->setEnabled(true);
    if (!rendered.first) {
        // The screen stays open; nothing is shown to the user.
        qCDebug(lcEditor).noquote() << "Error capturing frame:" << rendered.second;
        // A file that is no picture is said so; nothing else reaches the user.
        if (rendered.second.endsWith(u"Unable to process this image"_s))
            m_context.messageBar.showMessage(tr("Unable to process this image"));
        co_return;
    }
    EditResult result{*rendered.first, options, settings};
    // This value is what open() waits for; it has to hold an EditResult, or open() would report
    // that there is none.
    m_context.navigator.pop(QVariant::fromValue(result));
}

// Brings the controls in line with the session and the theme. It runs on every session change, so
// also at the steps of a slider drag, and must therefore only read the session: a write from here
// could raise `changed` again and loop.
void ImageEditPage::render()
{
    const ThemeColors &c = AppTheme::current().colors();
    m_undo->setEnabled(m_session->canUndo());
    m_redo->setEnabled(m_session->canRedo());

    const DisplaySettings &settings = m_session->displaySettings();
    for (QPushButton *button : std::as_const(m_settingButtons)) {
        const QString value = button->property("value").toString();
        // One chain serves both button groups, as their four values differ; whatever is not one of
        // the first three is taken as "contain".
        const bool on = value == u"landscape"  ? settings.isLandscape()
                        : value == u"portrait" ? !settings.isLandscape()
                        : value == u"cover"    ? settings.fillMode == u"cover"
                                               : settings.fillMode == u"contain";
        // In an exclusive group setChecked(false) on the checked button does nothing; the old
        // choice is released when its partner is set to true, in whichever order the loop meets
        // them.
        button->setChecked(on);
    }
    m_swatches->setVisible(settings.fillMode == u"contain");
    for (auto *swatch : m_swatches->findChildren<QToolButton *>()) {
        const QString colour = swatch->property("value").toString();
        const bool chosen = settings.fillColor.compare(colour, Qt::CaseInsensitive) == 0;
        swatch->setChecked(chosen);
        // A radius of 14 on the fixed 28-pixel square makes a disc. The fill is the colour on
        // offer, so the chosen one is marked by the border: 3 pixels in the primary colour instead
        // of 1.
        swatch->setStyleSheet(
            u"QToolButton { background: %1; border: %2px solid %3;"
            u" border-radius: 14px; }"_s.arg(colour, chosen ? u"3"_s : u"1"_s,
                                             chosen ? c.primary.name() : c.border.name()));
    }

    const int tab = int(m_session->selectedTab());
    for (qsizetype i = 0; i < m_tabs.size(); ++i)
        m_tabs.at(i)->setChecked(i == tab);
    m_panels->setCurrentIndex(tab);

    // Adjust: values, the selected row tinted with its slider under it.
    const NamedValues &adjustments = m_session->adjustments();
    // Taken out before the loop, so that the indexes below count the rows without the slider. With
    // the second row selected, i is 1 and the slider goes back in at 2, right under it.
    // removeWidget leaves the slider's parent as it is, so the slider is not deleted.
    m_adjustRows->removeWidget(m_adjustSlider);
    int sliderAt = -1;
    for (int i = 0; i < m_adjustRows->count(); ++i) {
        auto *row = qobject_cast<RowButton *>(m_adjustRows->itemAt(i)->widget());
        if (!row)
            continue;
        const QString name = row->property("adjustment").toString();
        const double value = adjustments.value(name, 0.0);
        auto *label = row->findChild<QLabel *>(u"adjustValue"_s);
        label->setText(QString::number(int(value)));
        label->setStyleSheet(u"color: %1; font-weight: 600;"_s.arg(
            value != 0.0 ? c.primary.name() : c.textSecondary.name()));
        row->setAccessibleDescription(QString::number(int(value)));
        const bool selected = name == m_session->selectedAdjustment();
        QColor tint = c.primary;
        tint.setAlphaF(0.08f);
        row->setSurface(selected ? tint : QColor());
        if (selected)
            sliderAt = i + 1;
    }
    if (sliderAt >= 0) {
        m_adjustRows->insertWidget(sliderAt, m_adjustSlider);
        m_adjustSlider->show();
    }
    {
        // Blocked because the value comes from the session: otherwise selecting another row would
        // move the slider, and valueChanged would write back to the session and start the settle
        // timer, as if the user had made a change.
        const QSignalBlocker block(m_adjustSlider);
        m_adjustSlider->setValue(int(adjustments.value(m_session->selectedAdjustment(), 0.0)));
        m_adjustSlider->setAccessibleName(capitalised(m_session->selectedAdjustment()));
        m_adjustSlider->setAccessibleDescription(QString::number(m_adjustSlider->value()));
    }

    // Filter: the selected tile shows its strength; the intensity slider under the tiles.
    const QString &selected = m_session->selectedFilter();
    const double strength = m_session->selectedFilterIntensity();
    for (QAbstractButton *button : std::as_const(m_filterTiles)) {
        auto *tile = static_cast<FilterTile *>(button);
        const bool isSelected = tile->id() == selected;
        QString name;
        for (const auto &[id, displayName] : ColorFilterManager::filterDisplayNames())
            if (id == tile->id())
                name = displayName;
        // The "original" filter has no strength to show. Another selected filter at 80 gets the
        // caption "80%", which hides its name, so the accessible name below gives both.
        const bool showsStrength = isSelected && selected != u"original";
        tile->setState(isSelected, showsStrength ? u"%1%"_s.arg(int(strength)) : name);
        tile->setAccessibleName(
            showsStrength ? u"%1, %2%"_s.arg(name, QString::number(int(strength))) : name);
    }
    m_intensity->setVisible(selected != u"original");
    {
        // Blocked as for the adjustment slider; here it also keeps the value cut to a whole number
        // from being written over the session's strength.
        const QSignalBlocker block(m_intensitySlider);
        m_intensitySlider->setValue(int(strength));
        m_intensitySlider->setAccessibleDescription(tr("%1 percent").arg(int(strength)));
    }

    // Transform: the mirrors checked while set, the fine rotation in (−180, 180].
    m_flipHorizontal->setChecked(m_session->horizontalFlip());
    m_flipVertical->setChecked(m_session->verticalFlip());
    // Slider and label both take their whole number from here, cut towards zero, so they agree. A
    // session rotation of 270 would be shown as −90, which lies inside the slider's range.
    const double shown = editor_geometry::normalizeRotation(m_session->rotation());
    {
        const QSignalBlocker block(m_rotationSlider);
        m_rotationSlider->setValue(int(shown));
    }
    m_rotationText->setText(u"%1°"_s.arg(int(shown)));
    // Read after the slider's name: the value in words, as the label beside it shows it.
    m_rotationSlider->setAccessibleDescription(tr("%n degrees", nullptr, int(shown)));
}

} // namespace quillora
