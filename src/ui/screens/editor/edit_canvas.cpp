/*
 * Draws the picture under edit inside the device's frame and turns mouse, wheel and key input into
 * pan and zoom on the EditSession. Scale and offset live in the session: a handler calls
 * setViewTransform, and the session's changed signal leads to refreshFilter and a repaint that
 * reads the options back. The colour filter runs on a pool thread, one job at a time, while
 * paintEvent draws the last finished result. An interaction is closed by the button's release, by
 * m_gestureEnd after a pause, or by losing the focus during that pause.
 */
#include "edit_canvas.h"

#include "imaging/edit_renderer.h"
#include "imaging/editor_geometry.h"
#include "session/edit_session.h"
#include "utils/async.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace quillora {

namespace geometry = editor_geometry;

namespace {

constexpr double wheelStep = 1.1; // zoom factor of one wheel notch
constexpr double keyPan = 16.0;   // view pixels an arrow key moves the picture

// Any other fill colour counts as black, so the margins, the mask and the outline come in just two
// looks; a lower-case "#ffffff" still counts as white.
bool whiteMargins(const DisplaySettings &settings)
{
    return settings.fillColor.compare(u"#FFFFFF", Qt::CaseInsensitive) == 0;
}

} // namespace

EditCanvas::EditCanvas(EditSession &session, int deviceWidth, int deviceHeight, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_deviceWidth(deviceWidth)
    , m_deviceHeight(deviceHeight)
{
    setObjectName(u"editCanvas"_s);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setCursor(Qt::OpenHandCursor);
    setAccessibleName(tr("Picture"));
    setAccessibleDescription(
        tr("Drag or use the arrow keys to move the picture; the wheel or + and - zoom"));
    m_gestureEnd.setSingleShot(true);
    // nudge() restarts this timer at each step, so the interaction closes 400 ms after the last
    // one: steps at 0, 200 and 500 ms end at 900 ms as one gesture.
    m_gestureEnd.setInterval(400ms);
    connect(&m_gestureEnd, &QTimer::timeout, this, [this] { m_session.endInteraction(); });
    connect(&session, &EditSession::changed, this, [this] {
        refreshFilter();
        update();
    });
}

void EditCanvas::setPicture(const QImage &preview, QSizeF pictureSize)
{
    m_preview = preview.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    m_pictureSize = pictureSize;
    // The old result belongs to the old picture. If the wanted filter equals a default
    // ColorFilter, refreshFilter returns early, m_filtered stays null and paintEvent draws the
    // preview itself.
    m_filtered = QImage();
    m_filteredWith = ColorFilter();
    refreshFilter();
    update();
}

QRectF EditCanvas::frameRect() const
{
    const bool landscape = m_session.displaySettings().isLandscape();
    const QSizeF view = size();
    const QSizeF frame = geometry::frameSize(
        view, geometry::frameAspectRatio(landscape, m_deviceWidth, m_deviceHeight), landscape);
    return {QPointF((view.width() - frame.width()) / 2, (view.height() - frame.height()) / 2),
            frame};
}

bool EditCanvas::isFilterCurrent() const
{
    // While a job runs the answer is no, as m_filteredWith still names the filter of the previous
    // result.
    return !m_filtering && m_filteredWith == EditRenderer::colorFilter(m_session.currentOptions());
}

void EditCanvas::refreshFilter()
{
    // Noted before the early return: a running job compares this with its own filter when it ends
    // and calls refreshFilter again if they differ. Ten slider steps during one job thus cost one
    // more job, for the last step.
    m_wanted = EditRenderer::colorFilter(m_session.currentOptions());
    if (m_preview.isNull() || m_filtering || m_wanted == m_filteredWith)
        return;
    if (m_wanted.isIdentity()) {
        m_filtered = m_preview;
        m_filteredWith = m_wanted;
        return;
    }
    // Off the window's thread: a slider drag asks for a new preview at every step, and the
    // newest wins (a step that comes while one is being made is made after it).
    m_filtering = true;
    // Copies for the worker, which must not touch the canvas's members. The lambda below has no
    // captures because its coroutine outlives the lambda object, while parameters live on in the
    // coroutine's own frame.
    const ColorFilter filter = m_wanted;
    const QImage preview = m_preview;
    auto job = [](QPointer<EditCanvas> self, ColorFilter filter, QImage preview) -> QCoro::Task<> {
        // A named future: a lambda with captures inside a co_await operand trips g++ 12.
        QFuture<QImage> future =
            QtConcurrent::run([filter, preview] { return filter.apply(preview); });
        const QImage filtered = co_await future;
        if (!self)
            co_return;
        self->m_filtering = false;
        self->m_filtered = filtered;
        self->m_filteredWith = filter;
        self->update();
        if (!(self->m_wanted == filter))
            self->refreshFilter();
    };
    startDetached(job(this, filter, preview), u"filter preview"_s);
}

void EditCanvas::paintEvent(QPaintEvent *)
{
    const DisplaySettings &settings = m_session.displaySettings();
    const bool white = whiteMargins(settings);
    const QRectF frame = frameRect();
    QPainter painter(this);
    painter.fillRect(rect(), white ? Qt::white : Qt::black);

    const QImage &shown = m_filtered.isNull() ? m_preview : m_filtered;
    if (!shown.isNull() && !m_pictureSize.isEmpty()) {
        painter.save();
        painter.setRenderHints(QPainter::SmoothPixmapTransform | QPainter::Antialiasing);
        const EditOptions options = m_session.currentOptions();
        const QSizeF view = size();
        const QRectF laid =
            geometry::layoutRect(m_pictureSize, view, frame.size(), settings.isCover());
        const QTransform toView = geometry::boxToView(options, view);
        // The clip is set while toView is in force, so in cover mode the frame's rectangle turns,
        // moves and grows with the picture; the transform set next does not change it.
        painter.setTransform(toView);
        if (settings.isCover())
            painter.setClipRect(frame);
        // Applied from left to right: the preview is scaled to its laid-out size, moved into
        // place, then put through the view transform. A preview 2048 pixels wide, laid out 512
        // wide, is scaled by 0.25.
        painter.setTransform(
            QTransform::fromScale(laid.width() / shown.width(), laid.height() / shown.height()) *
            QTransform::fromTranslate(laid.x(), laid.y()) * toView);
        painter.drawImage(QPointF(0, 0), shown);
        painter.restore();
    }

    // The mask around the frame, lighter while the picture is held, and the frame's outline.
    QPainterPath mask;
    mask.addRect(rect());
    mask.addRect(frame);
    // With the odd-even rule the frame, enclosed by both rectangles, stays unfilled, and just the
    // area around it gets the mask colour.
    mask.setFillRule(Qt::OddEvenFill);
    QColor maskColor = white ? QColor(224, 224, 224) : QColor(26, 26, 26);
    maskColor.setAlphaF(m_pointerDown ? 0.3f : 1.0f);
    painter.fillPath(mask, maskColor);
    painter.setPen(QPen(white ? QColor(Qt::gray) : QColor(Qt::white), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(frame.adjusted(-0.5, -0.5, 0.5, 0.5));
}

void EditCanvas::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Stops a pending wheel or key timeout, which would otherwise end the interaction in the
    // middle of the drag.
    m_gestureEnd.stop();
    m_pointerDown = true;
    m_lastPointer = event->position();
    m_session.beginInteraction();
    setCursor(Qt::ClosedHandCursor);
    update();
}

void EditCanvas::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pointerDown)
        return;
    const QPointF delta = event->position() - m_lastPointer;
    m_lastPointer = event->position();
    m_session.setViewTransform(m_session.scale(), m_session.offset() + delta);
}

void EditCanvas::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_pointerDown) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_pointerDown = false;
    setCursor(Qt::OpenHandCursor);
    m_session.endInteraction(); // also a click without movement: one history entry
    update();
}

void EditCanvas::nudge(double scale, QPointF offset)
{
    if (!m_session.isInteracting())
        m_session.beginInteraction();
    m_session.setViewTransform(scale, offset);
    m_gestureEnd.start(); // the gesture ends, and goes into the history, after a pause
}

void EditCanvas::zoomAbout(QPointF point, double factor)
{
    const double from = m_session.scale();
    // Clamped before the offset is worked out: at the largest scale a further zoom in gives a
    // ratio of 1, so the picture does not drift. With scale 1, factor 1.1, point (300, 200) and
    // offset (100, 50) the new offset is (80, 35).
    const double to = std::clamp(from * factor, EditSession::minScale, EditSession::maxScale);
    // The point under the pointer stays where it is: o' = p − (p − o) · s' / s.
    const QPointF offset = point - (point - m_session.offset()) * (to / from);
    nudge(to, offset);
}

void EditCanvas::wheelEvent(QWheelEvent *event)
{
    // Qt reports 120 for one wheel notch; finer devices send less, so 60 is half a notch and zooms
    // by about 1.05. Negative values zoom out. A purely sideways turn is ignored, which lets the
    // parent have it.
    const double notches = event->angleDelta().y() / 120.0;
    if (notches == 0.0) {
        event->ignore();
        return;
    }
    zoomAbout(event->position(), std::pow(wheelStep, notches));
    event->accept();
}

void EditCanvas::keyPressEvent(QKeyEvent *event)
{
    const QPointF centre(width() / 2.0, height() / 2.0);
    switch (event->key()) {
    case Qt::Key_Left:
        nudge(m_session.scale(), m_session.offset() + QPointF(-keyPan, 0));
        break;
    case Qt::Key_Right:
        nudge(m_session.scale(), m_session.offset() + QPointF(keyPan, 0));
        break;
    case Qt::Key_Up:
        nudge(m_session.scale(), m_session.offset() + QPointF(0, -keyPan));
        break;
    case Qt::Key_Down:
        nudge(m_session.scale(), m_session.offset() + QPointF(0, keyPan));
        break;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        zoomAbout(centre, wheelStep);
        break;
    case Qt::Key_Minus:
        zoomAbout(centre, 1.0 / wheelStep);
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void EditCanvas::focusOutEvent(QFocusEvent *event)
{
    // A gesture of keys ends when the keyboard leaves the picture.
    if (m_gestureEnd.isActive()) {
        // Stopped first, so that the timeout cannot end the same interaction a second time.
        m_gestureEnd.stop();
        m_session.endInteraction();
    }
    QWidget::focusOutEvent(event);
}

} // namespace quillora
