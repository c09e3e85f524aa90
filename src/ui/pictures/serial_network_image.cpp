#include "serial_network_image.h"

#include "theme/app_theme.h"
#include "theme/icons.h"
#include "theme/placeholder_greys.h"
#include "utils/async.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <cmath>

using namespace Qt::StringLiterals;

namespace quillora {

namespace {

using namespace placeholder;

/// The size a picture of `original` pixels is drawn at in a box of `box`, never enlarged.
QSize fittedSize(QSize original, QSize box, SerialNetworkImage::Fit fit)
{
    if (original.isEmpty() || box.isEmpty())
        return {};
    const double sx = double(box.width()) / original.width();
    const double sy = double(box.height()) / original.height();
    const double scale =
        std::min(1.0, fit == SerialNetworkImage::Fit::Cover ? std::max(sx, sy) : std::min(sx, sy));
    return {std::max(1, int(std::lround(original.width() * scale))),
            std::max(1, int(std::lround(original.height() * scale)))};
}

/// Decodes at the size the picture is shown: a JPEG is shrunk in the DCT domain on the way.
QImage decodeAt(const QByteArray &bytes, QSize box, SerialNetworkImage::Fit fit)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    QSize original = reader.size();
    if (original.isValid() && (reader.transformation() & QImageIOHandler::TransformationRotate90))
        original.transpose();
    const QSize target = fittedSize(original, box, fit);
    if (target.isValid() && target != original)
        reader.setScaledSize((reader.transformation() & QImageIOHandler::TransformationRotate90)
                                 ? target.transposed()
                                 : target);
    return reader.read();
}

} // namespace

SerialNetworkImage::SerialNetworkImage(const QString &url, Fit fit, QWidget *parent)
    : QWidget(parent)
    , m_url(url)
    , m_fit(fit)
{
    setObjectName(u"serialNetworkImage"_s);
    m_pollTimer.setInterval(pollInterval);
    connect(&m_pollTimer, &QTimer::timeout, this, &SerialNetworkImage::pollTick);
    m_spinTimer.setInterval(16);
    connect(&m_spinTimer, &QTimer::timeout, this, [this] {
        m_spin = (m_spin + 12) % 360;
        update();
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
    decodeForSize();
    update();
}

void SerialNetworkImage::setTurnAngle(double radians)
{
    m_turnAngle = radians;
    if (m_status == ImageLoadStatus::Completed)
        decodeForSize(); // a quarter turn swaps the sides the picture is fitted to
    update();
}

bool SerialNetworkImage::isQuarterTurned() const
{
    return std::abs(std::sin(m_turnAngle)) > 0.5;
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
    m_pollTimer.stop();
    unsubscribe();
    m_progress.reset();
    // Bytes and status stay as they are until the cache answers: the old picture stays shown.
    startDetached(loadFor(m_url, ++m_generation), u"picture view"_s);
}

QCoro::Task<> SerialNetworkImage::loadFor(QString url, quint64 generation)
{
    const QPointer<SerialNetworkImage> self(this);
    SerialImageLoader &loader = SerialImageLoader::instance();
    auto lookup = loader.getCachedImage(url);
    std::optional<QByteArray> cached = co_await std::move(lookup);
    // Gone, or asked for another URL meanwhile: this answer is not ours to show.
    if (!self || self->m_generation != generation)
        co_return;
    if (cached) {
        setBytes(std::move(cached));
        render(ImageLoadStatus::Completed, std::nullopt);
        co_return;
    }

    render(ImageLoadStatus::Pending, m_progress);
    m_pollTimer.start();
    auto request = loader.loadImage(url);
    std::optional<QByteArray> answer = co_await std::move(request);
    if (!self || self->m_generation != generation)
        co_return;
    const bool ok = answer.has_value();
    setBytes(std::move(answer));
    render(ok ? ImageLoadStatus::Completed : ImageLoadStatus::Error, std::nullopt);
}

void SerialNetworkImage::setBytes(std::optional<QByteArray> bytes)
{
    m_bytes = std::move(bytes);
    m_decodedFor = {}; // new bytes: decode again, showing the old picture meanwhile
    m_decodeFailed = false;
}

void SerialNetworkImage::pollTick()
{
    if (m_status == ImageLoadStatus::Completed || m_status == ImageLoadStatus::Error) {
        m_pollTimer.stop();
        return;
    }
    const ImageLoadStatus answer = SerialImageLoader::instance().getLoadStatus(m_url);
    if (answer != m_status) {
        render(answer, m_progress);
        if (answer == ImageLoadStatus::Loading)
            subscribeProgress();
    }
    if (m_status == ImageLoadStatus::Completed || m_status == ImageLoadStatus::Error)
        m_pollTimer.stop();
}

void SerialNetworkImage::subscribeProgress()
{
    unsubscribe();
    m_channel = SerialImageLoader::instance().getProgressStream(m_url);
    if (!m_channel)
        return;
    m_subscription = connect(m_channel, &ImageLoadProgressChannel::progress, this,
                             [this](ImageLoadProgress event) {
                                 // No Content-Length: the ring keeps spinning without a value.
                                 if (event.total > 0)
                                     render(m_status, event.ratio());
                             });
}

void SerialNetworkImage::unsubscribe()
{
    if (m_subscription)
        disconnect(m_subscription);
    m_subscription = {};
    m_channel.clear();
}

void SerialNetworkImage::render(ImageLoadStatus status, std::optional<double> progress)
{
    const bool changed = status != m_status || progress != m_progress;
    m_status = status;
    m_progress = progress;
    const bool spinning = status == ImageLoadStatus::Loading && !progress && !m_built;
    if (spinning != m_spinTimer.isActive())
        spinning ? m_spinTimer.start() : m_spinTimer.stop();
    if (status == ImageLoadStatus::Completed && m_bytes)
        decodeForSize();
    if (changed || !m_built)
        rebuildView();
    update();
}

void SerialNetworkImage::abandon()
{
    ++m_generation;
    unsubscribe();
    m_spinTimer.stop();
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
    } else if (m_status == ImageLoadStatus::Error || !m_bytes || m_decodeFailed) {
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

QSize SerialNetworkImage::decodeTarget() const
{
    const qreal dpr = devicePixelRatioF();
    const QSize target = (QSizeF(size()) * dpr).toSize();
    return isQuarterTurned() ? target.transposed() : target;
}

void SerialNetworkImage::decodeForSize()
{
    if (!m_bytes || m_bytes->isEmpty() || size().isEmpty())
        return;
    const QSize box = decodeTarget();
    if (box == m_decodedFor && !m_image.isNull())
        return;
    m_decodedFor = box;
    startDetached(decode(*m_bytes, box, m_fit, devicePixelRatioF(), ++m_decodeGeneration),
                  u"picture decode"_s);
}

QCoro::Task<> SerialNetworkImage::decode(QByteArray bytes, QSize box, Fit fit, qreal dpr,
                                         quint64 generation)
{
    const QPointer<SerialNetworkImage> self(this);
    // Off the event loop; the previous picture stays on screen meanwhile.
    QFuture<QImage> future =
        QtConcurrent::run([bytes, box, fit] { return decodeAt(bytes, box, fit); });
    QImage image = co_await future;
    if (!self || self->m_decodeGeneration != generation)
        co_return;
    // Bytes that are not a picture show the error look.
    m_decodeFailed = image.isNull();
    if (!m_decodeFailed) {
        image.setDevicePixelRatio(dpr);
        m_image = std::move(image);
    }
    rebuildView();
    update();
}

void SerialNetworkImage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_built)
        m_built->setGeometry(rect());
    if (m_status == ImageLoadStatus::Completed)
        decodeForSize();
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

    if (m_status != ImageLoadStatus::Error && m_bytes && !m_image.isNull() && !m_decodeFailed) {
        const QSizeF picture = m_image.deviceIndependentSize();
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
    if (m_status == ImageLoadStatus::Completed && m_bytes && !m_decodeFailed)
        return; // the first picture is still being decoded

    // The error look: a broken-image icon, centred.
    QFont font(AppTheme::iconFamily());
    font.setPixelSize(24);
    p.setFont(font);
    p.setPen(dark ? grey600 : grey400);
    p.drawText(box, Qt::AlignCenter, QString(QChar(icons::brokenImage)));
}

} // namespace quillora
