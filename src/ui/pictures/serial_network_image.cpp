#include "serial_network_image.h"

#include "theme/app_theme.h"
#include "theme/icons.h"
#include "theme/placeholder_greys.h"

#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>

#include <cmath>

using namespace Qt::StringLiterals;

namespace quillora {

namespace {

using namespace placeholder;

} // namespace

SerialNetworkImage::SerialNetworkImage(ThumbnailService &thumbnails, const QString &url, Fit fit,
                                       QWidget *parent)
    : QWidget(parent)
    , m_thumbnails(thumbnails)
    , m_url(url)
    , m_fit(fit)
{
    setObjectName(u"serialNetworkImage"_s);
    m_spinTimer.setInterval(16);
    connect(&m_spinTimer, &QTimer::timeout, this, [this] {
        m_spin = (m_spin + 12) % 360;
        update();
    });
    connect(&thumbnails, &ThumbnailService::changed, this, [this](const QString &changed) {
        if (changed == m_url && !m_abandoned && !m_fetching)
            follow();
    });
    AppTheme::follow(this, [this] { update(); });
    load();
}

SerialNetworkImage::~SerialNetworkImage() = default;

void SerialNetworkImage::setUrl(const QString &url)
{
    if (url == m_url)
        return;
    m_url = url;
    load();
}

void SerialNetworkImage::setFit(Fit fit)
{
    if (fit == m_fit)
        return;
    m_fit = fit;
    takeDrawing();
    update();
}

void SerialNetworkImage::setTurnAngle(double radians)
{
    m_turnAngle = radians;
    takeDrawing(); // a quarter turn swaps the sides the picture is fitted to
    update();
}

bool SerialNetworkImage::isQuarterTurned() const
{
    return std::abs(std::sin(m_turnAngle)) > 0.5;
}

ThumbnailService::Fit SerialNetworkImage::serviceFit() const
{
    // The view crops as it paints (its corners may be rounded): the drawing is kept whole.
    return m_fit == Fit::Cover ? ThumbnailService::Fit::Cover : ThumbnailService::Fit::Contain;
}

void SerialNetworkImage::setPlaceholderBuilder(PlaceholderBuilder builder)
{
    m_placeholderBuilder = std::move(builder);
    rebuildView();
}

void SerialNetworkImage::setErrorBuilder(ErrorBuilder builder)
{
    m_errorBuilder = std::move(builder);
    rebuildView();
}

void SerialNetworkImage::load()
{
    m_abandoned = false;
    m_decodeFailed = false;
    // The picture on show stays until the new one is drawn; the status follows the new one.
    // What the service announces while it is asked is answered by what it says it did.
    m_fetching = true;
    const ThumbnailService::Status fetched = m_thumbnails.fetch(m_url);
    m_fetching = false;
    switch (fetched) {
    case ThumbnailService::Status::Waiting:
        render(ImageLoadStatus::Pending, std::nullopt);
        break;
    case ThumbnailService::Status::Loading:
        // Asked of the loader, which started on it at once: the view says so first, then
        // shows the download from the next turn of the event loop on.
        render(ImageLoadStatus::Pending, std::nullopt);
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!m_abandoned)
                    follow();
            },
            Qt::QueuedConnection);
        break;
    case ThumbnailService::Status::Failed:
        m_image = QImage();
        render(ImageLoadStatus::Error, std::nullopt);
        break;
    default: // the bytes are at hand
        render(ImageLoadStatus::Completed, std::nullopt);
        break;
    }
}

void SerialNetworkImage::follow()
{
    if (m_status == ImageLoadStatus::Completed) {
        takeDrawing(); // a drawing was made (or found unreadable)
        return;
    }
    const ThumbnailService::Status status = m_thumbnails.status(m_url);
    if (status == ThumbnailService::Status::Missing) {
        // Its request was cancelled, or its failure forgotten (a reload, a retry): the picture
        // is still on show, so it is asked for again.
        load();
        return;
    }
    if (m_status == ImageLoadStatus::Error)
        return; // until it is given an address again, or its failure is forgotten
    switch (status) {
    case ThumbnailService::Status::Missing:
        break;
    case ThumbnailService::Status::Waiting:
        render(ImageLoadStatus::Pending, std::nullopt); // queued again for a retry
        break;
    case ThumbnailService::Status::Loading:
        render(ImageLoadStatus::Loading, m_thumbnails.progress(m_url));
        break;
    case ThumbnailService::Status::Failed:
        m_image = QImage();
        render(ImageLoadStatus::Error, std::nullopt);
        break;
    default:
        render(ImageLoadStatus::Completed, std::nullopt);
        break;
    }
}

void SerialNetworkImage::render(ImageLoadStatus status, std::optional<double> progress)
{
    const bool changed = status != m_status || progress != m_progress;
    m_status = status;
    m_progress = progress;
    const bool spinning = status == ImageLoadStatus::Loading && !progress && !m_built;
    if (spinning != m_spinTimer.isActive())
        spinning ? m_spinTimer.start() : m_spinTimer.stop();
    if (status == ImageLoadStatus::Completed)
        takeDrawing();
    if (changed || !m_built)
        rebuildView();
    update();
}

void SerialNetworkImage::abandon()
{
    m_abandoned = true;
    m_spinTimer.stop();
}

QSize SerialNetworkImage::drawingSize() const
{
    const QSize target = (QSizeF(size()) * devicePixelRatioF()).toSize();
    return isQuarterTurned() ? target.transposed() : target;
}

void SerialNetworkImage::takeDrawing()
{
    // Drawn once on show, at the size it is shown.
    if (m_status != ImageLoadStatus::Completed || size().isEmpty() || !isVisible())
        return;
    const QSize box = drawingSize();
    const QImage image = m_thumbnails.thumbnail(m_url, box, serviceFit());
    const bool failed =
        image.isNull() && m_thumbnails.status(m_url, box, serviceFit()) ==
                              ThumbnailService::Status::Unreadable; // bytes that are no picture
    if (image.isNull() && !failed)
        return; // being drawn: the previous picture stays meanwhile
    const bool again = failed == m_decodeFailed && image.cacheKey() == m_image.cacheKey();
    m_decodeFailed = failed;
    if (!image.isNull())
        m_image = image;
    if (again)
        return;
    rebuildView();
    update();
}

void SerialNetworkImage::rebuildView()
{
    if (m_built)
        m_built->deleteLater();
    m_built.clear();
    QWidget *view = nullptr;
    if (m_status == ImageLoadStatus::Pending || m_status == ImageLoadStatus::Loading) {
        if (m_placeholderBuilder)
            view = m_placeholderBuilder(this, m_status, m_progress);
    } else if (m_status == ImageLoadStatus::Error || m_decodeFailed) {
        if (m_errorBuilder)
            view = m_errorBuilder(this, Error(u"Failed"_s));
    }
    if (view) {
        view->setParent(this);
        view->setGeometry(rect());
        view->show();
        m_built = view;
        m_spinTimer.stop();
    } else if (m_status == ImageLoadStatus::Loading && !m_progress) {
        m_spinTimer.start();
    }
}

void SerialNetworkImage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_built)
        m_built->setGeometry(rect());
    takeDrawing();
}

void SerialNetworkImage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    takeDrawing();
}

void SerialNetworkImage::setCornerRadius(qreal radius)
{
    m_cornerRadius = radius;
    update();
}

void SerialNetworkImage::paintEvent(QPaintEvent *)
{
    if (m_built)
        return; // a builder's view covers the box
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = AppTheme::current().isDark();
    const QRectF box = rect();
    if (m_cornerRadius > 0) {
        QPainterPath rounded;
        rounded.addRoundedRect(box, m_cornerRadius, m_cornerRadius);
        p.setClipPath(rounded);
    }

    if (m_status == ImageLoadStatus::Pending || m_status == ImageLoadStatus::Loading) {
        p.fillRect(box, dark ? grey800 : grey200);
        const QPointF centre = box.center();
        if (m_status == ImageLoadStatus::Loading) {
            const qreal stroke = 2.5;
            const QRectF ring(centre.x() - 14 + stroke / 2, centre.y() - 14 + stroke / 2,
                              28 - stroke, 28 - stroke);
            p.setPen(QPen(dark ? grey700 : grey300, stroke));
            p.drawEllipse(ring);
            QPen arc(AppTheme::current().colors().primary, stroke);
            arc.setCapStyle(Qt::RoundCap);
            p.setPen(arc);
            if (m_progress)
                p.drawArc(ring, 90 * 16, -int(std::lround(*m_progress * 360 * 16)));
            else
                p.drawArc(ring, (90 - m_spin) * 16, -100 * 16);
        } else {
            QFont font(AppTheme::iconFamily());
            font.setPixelSize(24);
            p.setFont(font);
            p.setPen(dark ? grey600 : grey400);
            p.drawText(QRectF(centre.x() - 12, centre.y() - 12, 24, 24), Qt::AlignCenter,
                       QString(QChar(icons::hourglassEmpty)));
        }
        return;
    }

    if (m_status != ImageLoadStatus::Error && !m_image.isNull() && !m_decodeFailed) {
        // The drawing is in device pixels; it is scaled to the box whatever its size.
        const QSizeF picture = m_image.size();
        // A picture turned a quarter is fitted as it appears: its sides swap.
        const QSizeF shown = isQuarterTurned() ? picture.transposed() : picture;
        const double sx = box.width() / shown.width(), sy = box.height() / shown.height();
        const double scale = m_fit == Fit::Cover ? std::max(sx, sy) : std::min(sx, sy);
        const QSizeF drawn = picture * scale;
        const QRectF target(box.center().x() - drawn.width() / 2,
                            box.center().y() - drawn.height() / 2, drawn.width(), drawn.height());
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setClipRect(box, Qt::IntersectClip);
        if (m_turnAngle != 0.0) {
            p.translate(box.center());
            p.rotate(qRadiansToDegrees(m_turnAngle));
            p.translate(-box.center());
        }
        p.drawImage(target, m_image);
        return;
    }
    if (m_status == ImageLoadStatus::Completed && !m_decodeFailed)
        return; // the first picture is still being drawn

    // The error look: a broken-image icon, centred.
    QFont font(AppTheme::iconFamily());
    font.setPixelSize(24);
    p.setFont(font);
    p.setPen(dark ? grey600 : grey400);
    p.drawText(box, Qt::AlignCenter, QString(QChar(icons::brokenImage)));
}

} // namespace quillora
