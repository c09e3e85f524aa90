#include "image_viewer_dialog.h"

#include "imaging/image_utils.h"
#include "kit/shortcuts.h"
#include "pictures/serial_network_image.h"
#include "theme/app_theme.h"
#include "theme/icons.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

using namespace Qt::StringLiterals;

namespace quillora {

namespace {

constexpr double maxZoom = 4.0;

/// The pan-and-zoom area: the picture fills it at zoom 1; the wheel (or + and -) zooms about
/// the pointer up to four times, and a drag moves the zoomed picture within its bounds.
class ZoomArea final : public QWidget
{
public:
    explicit ZoomArea(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(u"viewerZoomArea"_s);
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(ImageViewerDialog::tr("Picture"));
        setCursor(Qt::OpenHandCursor);
    }

    void setPicture(QWidget *picture)
    {
        m_picture = picture;
        picture->setParent(this);
        place();
    }
    double zoom() const { return m_zoom; }
    void setZoom(double zoom, QPointF about)
    {
        const double next = std::clamp(zoom, 1.0, maxZoom);
        // The point under `about` stays under it.
        m_offset = about - (about - m_offset - center()) * (next / m_zoom) - center();
        m_zoom = next;
        place();
    }

protected:
    void resizeEvent(QResizeEvent *) override { place(); }
    void wheelEvent(QWheelEvent *event) override
    {
        const double steps = event->angleDelta().y() / 120.0;
        setZoom(m_zoom * std::pow(1.2, steps), event->position());
        event->accept();
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Plus || event->key() == Qt::Key_Equal)
            setZoom(m_zoom * 1.2, center());
        else if (event->key() == Qt::Key_Minus)
            setZoom(m_zoom / 1.2, center());
        else if (event->key() == Qt::Key_0)
            setZoom(1.0, center());
        else
            return QWidget::keyPressEvent(event);
        event->accept();
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        m_drag = event->position();
        setCursor(Qt::ClosedHandCursor);
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (!(event->buttons() & Qt::LeftButton))
            return;
        m_offset += event->position() - m_drag;
        m_drag = event->position();
        place();
    }
    void mouseReleaseEvent(QMouseEvent *) override { setCursor(Qt::OpenHandCursor); }
    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        setZoom(m_zoom > 1.0 ? 1.0 : 2.0, event->position());
    }

private:
    QPointF center() const { return QRectF(rect()).center(); }
    void place()
    {
        if (!m_picture)
            return;
        const QSizeF size = QSizeF(this->size()) * m_zoom;
        // The zoomed picture never leaves a gap at an edge it could cover.
        const double maxX = (size.width() - width()) / 2, maxY = (size.height() - height()) / 2;
        m_offset.setX(std::clamp(m_offset.x(), -maxX, maxX));
        m_offset.setY(std::clamp(m_offset.y(), -maxY, maxY));
        const QPointF topLeft = center() + m_offset - QPointF(size.width() / 2, size.height() / 2);
        m_picture->setGeometry(QRectF(topLeft, size).toRect());
    }

    QWidget *m_picture = nullptr;
    double m_zoom = 1.0;
    QPointF m_offset;
    QPointF m_drag;
};

/// A pill of the viewer: icon and label in a light white, or a light red for a destructive one.
QPushButton *viewerButton(char16_t glyph, const QString &label, bool destructive, QWidget *parent)
{
    auto *button = new QPushButton(label, parent);
    button->setCursor(Qt::PointingHandCursor);
    const QColor ink = destructive ? QColor(0xFF, 0x8A, 0x80) : QColor(255, 255, 255, 230);
    button->setIcon(materialIcon(glyph, ink, 20));
    button->setStyleSheet(
        u"QPushButton { background: rgba(255,255,255,36); color: %1; border: none;"
        u" border-radius: 20px; min-height: 20px; padding: 10px 22px; font-size: 14px;"
        u" font-weight: 500; }"
        u"QPushButton:hover { background: rgba(255,255,255,56); }"
        // The viewer is dark in both looks: a white ring shows the keyboard focus on it (the
        // light look's primary colour would vanish there).
        u"QPushButton:focus { border: 2px solid white; }"_s.arg(ink.name(QColor::HexArgb)));
    return button;
}

} // namespace

ImageViewerDialog::ImageViewerDialog(QWidget *anchor, ThumbnailService &thumbnails,
                                     const QString &url, const QString &name, bool actions)
    : OverlayDialog(anchor)
    , m_name(name)
    , m_caption(new QLabel(panel()))
    , m_area(new ZoomArea(panel()))
    , m_image(new SerialNetworkImage(thumbnails, url, SerialNetworkImage::Fit::Contain))
    , m_close(new QPushButton(this))
{
    setObjectName(u"imageViewer"_s);
    // Named for people; the file name stays in the description and under the caption.
    const std::optional<QString> described = pictureDescription(name);
    const QString title = described.value_or(name);
    setAccessibleName(title);
    m_area->setAccessibleName(title);
    if (described) {
        setAccessibleDescription(name);
        m_area->setAccessibleDescription(name);
    }
    // Its key is its own: the picture of this address, "viewer_" + address.
    m_image->setObjectName(u"viewer_"_s + url);
    m_image->setTurnAngle(isLandscapeImage(name) ? -1.5708 : 0.0);
    static_cast<ZoomArea *>(m_area)->setPicture(m_image);
    // No panel of its own: the picture and its buttons float on the scrim.
    removePanelShadow();
    AppTheme::follow(this, [this] {
        panel()->setStyleSheet(u"QFrame#dialogPanel { background: transparent; }"_s);
    });
    panel()->layout()->setContentsMargins(0, 0, 0, 0);
    // The caption: light on the dark scrim in both looks, kept clear of the close button.
    m_caption->setObjectName(u"viewerCaption"_s);
    m_caption->setTextFormat(Qt::PlainText);
    m_caption->setAlignment(Qt::AlignCenter);
    m_caption->setText(title);
    m_caption->setStyleSheet(u"QLabel { color: white; font-size: 15px; font-weight: 600;"
                             u" background: transparent; }"_s);
    contentLayout()->addWidget(m_caption);
    if (described) {
        m_fileName = new QLabel(name, panel());
        m_fileName->setObjectName(u"viewerFileName"_s);
        m_fileName->setTextFormat(Qt::PlainText);
        m_fileName->setAlignment(Qt::AlignCenter);
        m_fileName->setTextInteractionFlags(Qt::TextSelectableByMouse);
        m_fileName->setStyleSheet(u"QLabel { color: rgba(255,255,255,190); font-size: 12px;"
                                  u" background: transparent; }"_s);
        contentLayout()->addWidget(m_fileName);
    }
    contentLayout()->addSpacing(8);
    contentLayout()->addWidget(m_area);
    if (actions) {
        auto *row = new QHBoxLayout;
        row->setSpacing(24);
        row->addStretch(1);
        m_play = viewerButton(icons::playArrow, tr("Play"), false, panel());
        m_play->setObjectName(u"viewerPlay"_s);
        m_delete = viewerButton(icons::deleteIcon, tr("Delete"), true, panel());
        m_delete->setObjectName(u"viewerDelete"_s);
        m_delete->setToolTip(shortcuts::tip(tr("Delete"), QKeySequence(QKeySequence::Delete)));
        // Delete asks to delete the picture on show, as the button does.
        shortcuts::press(this, QKeySequence(QKeySequence::Delete), m_delete);
        row->addWidget(m_play);
        row->addWidget(m_delete);
        row->addStretch(1);
        contentLayout()->addSpacing(8);
        contentLayout()->addLayout(row);
        connect(m_play, &QPushButton::clicked, this, &ImageViewerDialog::playRequested);
        connect(m_delete, &QPushButton::clicked, this, &ImageViewerDialog::deleteRequested);
    }
    m_close->setObjectName(u"viewerClose"_s);
    m_close->setAccessibleName(tr("Close"));
    m_close->setToolTip(tr("Close"));
    m_close->setCursor(Qt::PointingHandCursor);
    m_close->setIcon(materialIcon(icons::close, Qt::white, 28));
    m_close->setIconSize(QSize(28, 28));
    m_close->setFixedSize(48, 48);
    m_close->setStyleSheet(u"QPushButton { background: transparent; border: none;"
                           u" border-radius: 24px; }"
                           u"QPushButton:hover, QPushButton:focus {"
                           u" background: rgba(255,255,255,46); }"_s);
    connect(m_close, &QPushButton::clicked, this, [this] { closeWith(std::nullopt); });
    setEscapeButton(m_close);
    setInitialFocus(m_area);
    fitPicture();
}

double ImageViewerDialog::zoom() const
{
    return static_cast<ZoomArea *>(m_area)->zoom();
}

void ImageViewerDialog::fitPicture()
{
    const QWidget *host = parentWidget();
    if (!host)
        return;
    const int width = int(host->width() * 0.9);
    const int buttons = m_play ? 64 : 0;
    // The caption's lines, each followed by the layout's spacing, and the gap to the picture.
    const int spacing = std::max(0, contentLayout()->spacing());
    const int caption = m_caption->sizeHint().height() + spacing +
                        (m_fileName ? m_fileName->sizeHint().height() + spacing : 0) + 8 + spacing;
    // At most 85 % of the window's height, and never more than leaves room for the caption and
    // the buttons.
    const int height = std::max(
        80, std::min(int(host->height() * 0.85), host->height() - 48 - caption - buttons - 16));
    setPanelWidth(width);
    m_area->setFixedSize(std::min(width, host->width() - 48), height);
    m_close->move(this->width() - m_close->width() - 16, 16);
    m_close->raise();
}

void ImageViewerDialog::resizeEvent(QResizeEvent *event)
{
    OverlayDialog::resizeEvent(event);
    fitPicture();
}

void ImageViewerDialog::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 222)); // the 87 % scrim
}

} // namespace quillora
