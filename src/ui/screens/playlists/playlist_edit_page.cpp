#include "playlist_edit_page.h"

#include "app/message_bar.h"
#include "app/navigator.h"
#include "app/routes.h"
#include "imaging/image_utils.h"
#include "kit/common_app_bar.h"
#include "kit/elided_label.h"
#include "kit/flow_layout.h"
#include "kit/progress_ring.h"
#include "kit/scroll_column.h"
#include "kit/shortcuts.h"
#include "models/playlist.h"
#include "pictures/picture_grid.h"
#include "pictures/serial_network_image.h"
#include "providers/device_provider.h"
#include "providers/provider_registry.h"
#include "screens/albums/album_tab_bar.h"
#include "screens/playlists/playlist_dialogs.h"
#include "session/albums_state.h"
#include "session/playlist_edit_state.h"
#include "theme/app_theme.h"
#include "theme/icons.h"
#include "utils/async.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>
#include <numbers>

using namespace Qt::StringLiterals;

namespace quillora {

namespace {

/// The handle a row is dragged by. Only it starts a drag; Alt+Up and Alt+Down move the row by
/// one from the keyboard.
class DragHandle final : public QToolButton
{
public:
    DragHandle(const QString &file, QWidget *parent)
        : QToolButton(parent)
    {
        setObjectName(u"dragHandle"_s);
        setAccessibleName(PlaylistEditPage::tr("Move %1").arg(file));
        setAccessibleDescription(PlaylistEditPage::tr("Drag, or press Alt+Up or Alt+Down"));
        setToolTip(PlaylistEditPage::tr("Drag to reorder"));
        setCursor(Qt::OpenHandCursor);
        setAutoRaise(true);
        setIconSize(QSize(20, 20));
        setFocusPolicy(Qt::StrongFocus);
        AppTheme::follow(this, [this] {
            setIcon(materialIcon(icons::dragHandle, AppTheme::current().colors().textTertiary, 20));
        });
    }

    std::function<void()> onPress;
    std::function<void(QPoint)> onMove;
    std::function<void(QPoint)> onRelease;
    std::function<void(int)> onStep;

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        setCursor(Qt::ClosedHandCursor);
        if (onPress)
            onPress();
        event->accept();
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (onMove && (event->buttons() & Qt::LeftButton))
            onMove(event->globalPosition().toPoint());
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        setCursor(Qt::OpenHandCursor);
        if (onRelease)
            onRelease(event->globalPosition().toPoint());
        event->accept();
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        const bool alt = event->modifiers() == Qt::AltModifier;
        if (alt && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
            if (onStep)
                onStep(event->key() == Qt::Key_Up ? -1 : 1);
            event->accept();
            return;
        }
        QToolButton::keyPressEvent(event);
    }
};

QToolButton *iconButton(char16_t glyph, const QString &name, const QString &objectName,
                        int size = 20)
{
    auto *button = new QToolButton;
    button->setObjectName(objectName);
    button->setAccessibleName(name);
    button->setToolTip(name);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setIconSize(QSize(size, size));
    AppTheme::follow(button, [button, glyph, size] {
        button->setIcon(materialIcon(glyph, AppTheme::current().colors().textSecondary, size));
    });
    return button;
}

/// A display-time chip: checkable, drawn inverted while it is the chosen one.
QPushButton *makeChip(const QString &label, const QString &objectName)
{
    auto *chip = new QPushButton(label);
    chip->setObjectName(objectName);
    chip->setCheckable(true);
    chip->setAutoDefault(false);
    chip->setCursor(Qt::PointingHandCursor);
    AppTheme::followStyle(chip, [](const ThemeColors &c) -> QString {
        return u"QPushButton { font-size: 13px; padding: 5px 12px; border-radius: 14px;"
               " border: 1px solid %1; background: transparent; color: %2; }"
               "QPushButton:hover { border-color: %2; }"
               "QPushButton:checked { background: %2; color: %3; border-color: %2; }"_s.arg(
                   c.border.name(), c.textPrimary.name(), c.surface.name());
    });
    return chip;
}

QLabel *heading(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    AppTheme::followText(label, 16, &ThemeColors::textPrimary, 600);
    return label;
}

} // namespace

PlaylistEditPage::PlaylistEditPage(AppContext &context, const QJsonObject &playlist,
                                   QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_state(new PlaylistEditState(context.registry.get<DeviceProvider>(),
                                    playlist.value(u"name").toString(), this))
    , m_thumbnails(new ThumbnailCache(this))
{
    setObjectName(u"playlistEditPage"_s);
    setProperty("role", u"page"_s);
    setAttribute(Qt::WA_StyledBackground);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_appBar = context.navigator.appBar(tr("Edit: %1").arg(m_state->playlistName()), this);
    m_save = iconButton(icons::save, tr("Save"), u"playlistSave"_s, 22);
    m_save->setText(tr("Save"));
    m_save->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_save->setFocusPolicy(Qt::StrongFocus);
    m_appBar->addTrailingWidget(m_save);
    connect(m_save, &QToolButton::clicked, this, &PlaylistEditPage::save);
    // Ctrl+S saves, as the button does (and only when it could be pressed).
    m_save->setToolTip(shortcuts::tip(tr("Save"), shortcuts::save()));
    shortcuts::press(this, shortcuts::save(), m_save);
    outer->addWidget(m_appBar);

    auto *body = new QWidget(this);
    m_body = new QStackedLayout(body);
    auto *loading = new QWidget;
    auto *loadingLayout = new QVBoxLayout(loading);
    m_spinner = new ProgressRing(36, loading);
    m_spinner->setAccessibleName(tr("Loading"));
    loadingLayout->addWidget(m_spinner, 0, Qt::AlignCenter);
    m_body->addWidget(loading);
    m_content = new QWidget;
    auto *panels = new QHBoxLayout(m_content);
    panels->setContentsMargins(0, 0, 0, 0);
    panels->setSpacing(0);
    panels->addWidget(buildLeftPanel(), 2);
    auto *divider = new QFrame(m_content);
    divider->setProperty("role", u"divider"_s);
    divider->setFixedWidth(1);
    AppTheme::followStyle(divider, [](const ThemeColors &c) -> QString {
        return u"background: %1;"_s.arg(c.border.name());
    });
    panels->addWidget(divider);
    panels->addWidget(buildRightPanel(), 3);
    m_body->addWidget(m_content);
    outer->addWidget(body, 1);

    connect(m_state, &PlaylistEditState::changed, this, &PlaylistEditPage::render);
    connect(m_tabs, &AlbumTabBar::chosen, m_state, &PlaylistEditState::selectAlbum);
    connect(m_grid, &PictureGrid::cellActivated, this, [this](int row) {
        const PictureGridModel *model = m_grid->gridModel();
        if (model->kindAt(row) != PictureGridModel::Kind::Picture)
            return;
        m_state->toggle(model->pictures().at(model->pictureAt(row)).name);
    });
    render();
    startDetached(m_state->loadData(), u"load playlist"_s);
}

PlaylistEditPage::~PlaylistEditPage() = default;

QCoro::Task<bool> PlaylistEditPage::open(AppContext &context, QJsonObject playlist)
{
    auto *page = new PlaylistEditPage(context, playlist);
    const QVariant result = co_await context.navigator.push(page, routes::playlistEdit);
    co_return result.typeId() == QMetaType::Bool &&result.toBool();
}

QWidget *PlaylistEditPage::buildLeftPanel()
{
    auto *panel = new QWidget;
    panel->setObjectName(u"selectedPanel"_s);
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    m_heading = heading(QString(), panel);
    m_heading->setObjectName(u"selectedHeading"_s);
    column->addWidget(m_heading);

    auto *pages = new QWidget(panel);
    m_itemPages = new QStackedLayout(pages);
    m_noImages = new QLabel(tr("No images"));
    m_noImages->setObjectName(u"noSelectedImages"_s);
    m_noImages->setAlignment(Qt::AlignCenter);
    AppTheme::followText(m_noImages, 14, &ThemeColors::textTertiary);
    m_itemPages->addWidget(m_noImages);
    m_itemList = new QWidget;
    m_itemList->setObjectName(u"selectedList"_s);
    m_itemRows = new QVBoxLayout(m_itemList);
    m_itemRows->setContentsMargins(0, 0, 0, 0);
    m_itemRows->setSpacing(4);
    m_itemRows->addStretch(1);
    m_dropLine = new QWidget(m_itemList);
    m_dropLine->setObjectName(u"dropLine"_s);
    m_dropLine->setFixedHeight(2);
    m_dropLine->setAttribute(Qt::WA_TransparentForMouseEvents);
    AppTheme::followStyle(m_dropLine, [](const ThemeColors &c) -> QString {
        return u"background: %1;"_s.arg(c.primary.name());
    });
    m_dropLine->hide();
    m_itemScroll = makeScrollColumn(m_itemList, nullptr);
    m_itemPages->addWidget(m_itemScroll);
    column->addWidget(pages, 1);
    return panel;
}

QWidget *PlaylistEditPage::buildRightPanel()
{
    auto *panel = new QWidget;
    panel->setObjectName(u"imagesPanel"_s);
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 16, 0, 0);
    column->setSpacing(12);

    auto *top = new QHBoxLayout;
    top->setContentsMargins(16, 0, 16, 0);
    top->setSpacing(12);
    top->addWidget(heading(tr("Images"), panel));
    m_tabs = new AlbumTabBar(panel);
    top->addWidget(m_tabs, 1);
    column->addLayout(top);

    auto *durations = new QHBoxLayout;
    durations->setContentsMargins(16, 0, 16, 0);
    durations->setSpacing(12);
    auto *label = new QLabel(tr("Duration:"), panel);
    AppTheme::followText(label, 14, &ThemeColors::textSecondary, 500);
    durations->addWidget(label, 0, Qt::AlignTop);
    auto *chips = new QWidget(panel);
    chips->setObjectName(u"durationChips"_s);
    chips->setAccessibleName(tr("Duration"));
    m_chipRow = new FlowLayout(chips, 8, 8);
    for (const playlist::DurationPreset &preset : playlist::durationPresets()) {
        const QString text = tr(preset.label);
        QPushButton *chip = makeChip(text, u"durationChip"_s);
        const qint64 seconds = preset.seconds;
        connect(chip, &QPushButton::clicked, this, [this, seconds] {
            m_state->choosePreset(seconds);
            render(); // a click on the chosen chip must not leave it unchecked
        });
        m_chipRow->addWidget(chip);
        m_chips.append(chip);
    }
    QPushButton *custom = makeChip(tr("Custom"), u"customDurationChip"_s);
    connect(custom, &QPushButton::clicked, this, [this] {
        render();
        openCustomDialog();
    });
    m_chipRow->addWidget(custom);
    m_chips.append(custom);
    label->setBuddy(m_chips.constFirst());
    durations->addWidget(chips, 1);
    column->addLayout(durations);

    auto *grid = new QWidget(panel);
    m_gridPages = new QStackedLayout(grid);
    auto *spinnerPage = new QWidget;
    auto *spinnerLayout = new QVBoxLayout(spinnerPage);
    m_gridSpinner = new ProgressRing(32, spinnerPage);
    m_gridSpinner->setAccessibleName(tr("Loading"));
    spinnerLayout->addWidget(m_gridSpinner, 0, Qt::AlignCenter);
    m_gridPages->addWidget(spinnerPage);
    m_grid = new PictureGrid(*m_thumbnails, true);
    m_grid->setObjectName(u"playlistPictureGrid"_s);
    m_grid->gridModel()->setAddCell(false);
    m_grid->gridModel()->setCheckable(true);
    m_gridPages->addWidget(m_grid);
    column->addWidget(grid, 1);
    return panel;
}

QList<QWidget *> PlaylistEditPage::itemRows() const
{
    QList<QWidget *> rows;
    for (int i = 0; i < m_itemRows->count(); ++i) {
        if (QWidget *row = m_itemRows->itemAt(i)->widget())
            rows.append(row);
    }
    return rows;
}

bool PlaylistEditPage::isLoadingShown() const
{
    return m_body->currentIndex() == 0;
}

bool PlaylistEditPage::isLoadingImagesShown() const
{
    return m_gridPages->currentIndex() == 0;
}

void PlaylistEditPage::render()
{
    const PlaylistEditState &s = *m_state;
    m_save->setEnabled(s.canSave() && !s.isSaving());
    m_body->setCurrentIndex(s.isLoading() ? 0 : 1);
    m_heading->setText(tr("Selected (%1)").arg(s.items().size()));

    QStringList albums;
    for (const QJsonObject &album : s.albums()) {
        const QString name = album.value(u"name").toString();
        if (!name.isEmpty())
            albums.append(name);
    }
    const QStringList tabsKey = QStringList(albums) << s.currentAlbum();
    if (tabsKey != m_tabsKey) {
        m_tabsKey = tabsKey;
        m_tabs->setAlbums(albums, s.currentAlbum());
    }

    for (int i = 0; i < m_chips.size(); ++i) {
        QAbstractButton *chip = m_chips.at(i);
        const bool custom = i == m_chips.size() - 1;
        chip->setChecked(custom ? s.isCustomSelected()
                                : s.isPresetSelected(playlist::durationPresets().at(i).seconds));
        if (custom) {
            chip->setText(s.customLabel());
            chip->setAccessibleName(s.customLabel());
        }
    }

    m_gridPages->setCurrentIndex(s.isLoadingImages() ? 0 : 1);
    QList<PictureGridModel::Picture> pictures;
    QSet<QString> checked;
    pictures.reserve(s.albumImages().size());
    for (const QJsonObject &image : s.albumImages()) {
        const QString name = AlbumsState::imageName(image);
        pictures.append({name, s.pictureUrl(name)});
        if (s.isSelected(name))
            checked.insert(name);
    }
    m_grid->gridModel()->setPictures(pictures, false);
    m_grid->gridModel()->setChecked(checked);
    m_grid->setAccessibleName(tr("Pictures of %1").arg(s.currentAlbum()));
    m_grid->setGeometryRules(PlaylistEditState::crossAxisCount(window()->width()), 12, 16);
    rebuildItems();
}

void PlaylistEditPage::rebuildItems()
{
    const QList<QJsonObject> &items = m_state->items();
    QStringList key;
    for (const QJsonObject &item : items)
        key << item.value(u"name").toString() << QString::number(playlist::shownDuration(item));
    key << m_state->wifiIP();
    if (key == m_itemsKey)
        return;
    m_itemsKey = key;
    m_itemPages->setCurrentIndex(items.isEmpty() ? 0 : 1);

    // The keyboard stays on the row's control it was on, following the row's picture.
    QString focusedPath;
    QString focusedPart;
    if (QWidget *focus = QApplication::focusWidget(); focus && m_itemList->isAncestorOf(focus)) {
        focusedPath = focus->property("path").toString();
        focusedPart = focus->objectName();
    }
    while (m_itemRows->count() > 1) {
        QLayoutItem *item = m_itemRows->takeAt(0);
        if (QWidget *old = item->widget()) {
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
    for (int i = 0; i < items.size(); ++i) {
        const QJsonObject &item = items.at(i);
        const QString path = item.value(u"name").toString();
        const QString file = playlist::fileName(path);
        auto *row = new QFrame;
        row->setObjectName(u"playlistItemRow"_s);
        row->setAccessibleName(file);
        row->setProperty("path", path);
        AppTheme::followStyle(row, [](const ThemeColors &c) -> QString {
            return u"QFrame#playlistItemRow { background: %1; border-radius: 8px; }"_s.arg(
                c.card.name());
        });
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(4, 6, 8, 6);
        line->setSpacing(10);
        auto *handle = new DragHandle(file, row);
        handle->setProperty("path", path);
        handle->onPress = [this, i] { beginDrag(i); };
        handle->onMove = [this](QPoint at) { dragTo(at); };
        handle->onRelease = [this](QPoint at) { endDrag(at); };
        handle->onStep = [this, i](int step) {
            // One place up, or one down (past the next row, counted before the move).
            m_state->moveItem(i, step < 0 ? i - 1 : i + 2);
        };
        line->addWidget(handle);
        auto *thumbnail =
            new SerialNetworkImage(m_state->itemUrl(item), SerialNetworkImage::Fit::Cover, row);
        thumbnail->setObjectName(u"itemThumbnail"_s);
        thumbnail->setFixedSize(40, 40);
        thumbnail->setCornerRadius(6);
        if (isLandscapeImage(file))
            thumbnail->setTurnAngle(-std::numbers::pi / 2);
        line->addWidget(thumbnail);
        auto *name = new ElidedLabel(row);
        name->setObjectName(u"itemName"_s);
        name->setText(file);
        name->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        AppTheme::followText(name, 14, &ThemeColors::textPrimary);
        line->addWidget(name, 1);
        const QString shown = playlist::formatDuration(playlist::shownDuration(item));
        auto *duration = new QLabel(shown, row);
        duration->setObjectName(u"itemDuration"_s);
        AppTheme::followText(duration, 13, &ThemeColors::textSecondary);
        line->addWidget(duration);
        QToolButton *remove = iconButton(icons::close, tr("Remove %1").arg(file), u"itemRemove"_s);
        remove->setParent(row);
        remove->setProperty("path", path);
        connect(remove, &QToolButton::clicked, this, [this, i] { m_state->removeItem(i); });
        line->addWidget(remove);
        handle->setAccessibleDescription(
            tr("%1, %2. Drag, or press Alt+Up or Alt+Down").arg(file, shown));
        m_itemRows->insertWidget(i, row);
        if (!focusedPath.isEmpty() && path == focusedPath) {
            QWidget *part =
                focusedPart == remove->objectName() ? static_cast<QWidget *>(remove) : handle;
            part->setFocus(Qt::OtherFocusReason);
            focusedPath.clear();
        }
    }
}

void PlaylistEditPage::beginDrag(int index)
{
    m_dragFrom = index;
}

int PlaylistEditPage::dropIndexAt(QPoint globalPos) const
{
    const int y = m_itemList->mapFromGlobal(globalPos).y();
    const QList<QWidget *> rows = itemRows();
    for (int i = 0; i < rows.size(); ++i) {
        if (y < rows.at(i)->geometry().center().y())
            return i;
    }
    return int(rows.size());
}

void PlaylistEditPage::dragTo(QPoint globalPos)
{
    if (m_dragFrom < 0)
        return;
    const QList<QWidget *> rows = itemRows();
    const int at = dropIndexAt(globalPos);
    const int spacing = m_itemRows->spacing();
    const int y = at < rows.size() ? rows.at(at)->geometry().top() - (spacing + 2) / 2
                                   : rows.constLast()->geometry().bottom() + spacing / 2;
    m_dropLine->setGeometry(0, std::max(0, y), m_itemList->width(), 2);
    m_dropLine->show();
    m_dropLine->raise();
    // The list scrolls along when the row is dragged near its ends.
    m_itemScroll->ensureVisible(0, m_itemList->mapFromGlobal(globalPos).y(), 0, 24);
}

void PlaylistEditPage::endDrag(QPoint globalPos)
{
    m_dropLine->hide();
    const int from = std::exchange(m_dragFrom, -1);
    if (from < 0)
        return;
    m_state->moveItem(from, dropIndexAt(globalPos));
}

void PlaylistEditPage::openCustomDialog()
{
    startDetached(showCustomDialog(), u"custom duration"_s);
}

QCoro::Task<> PlaylistEditPage::showCustomDialog()
{
    QPointer<PlaylistEditPage> self(this);
    auto *dialog = new CustomDurationDialog(this, m_state->customDuration());
    const std::optional<qint64> seconds = co_await dialog->choose();
    if (!seconds || !self)
        co_return;
    m_state->chooseCustom(*seconds);
}

void PlaylistEditPage::save()
{
    if (!m_state->canSave() || m_state->isSaving())
        return;
    startDetached(saveAndClose(), u"save playlist"_s);
}

QCoro::Task<> PlaylistEditPage::saveAndClose()
{
    QPointer<PlaylistEditPage> self(this);
    MessageBar *bar = &m_context.messageBar;
    Navigator *navigator = &m_context.navigator;
    PlaylistEditState *state = m_state;
    bool saved = false;
    try {
        co_await state->save();
        saved = true;
    } catch (const std::exception &) {
    }
    if (!self)
        co_return;
    if (!saved) {
        bar->showMessage(tr("Save failed"));
        co_return;
    }
    if (navigator->currentPage() == this)
        navigator->pop(true);
    bar->showMessage(tr("Saved"));
}

void PlaylistEditPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_grid->setGeometryRules(PlaylistEditState::crossAxisCount(window()->width()), 12, 16);
}

} // namespace quillora
