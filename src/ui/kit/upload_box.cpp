/*
 * Draws and runs a push button that doubles as a drop target for local files. The hover and drag
 * handlers keep two flags, m_hovered and m_dragging, and ask for a repaint; paintEvent picks
 * colours, border and title from those flags and the button's pressed state. A drag is accepted on
 * entry if it carries at least one local file, and the drop passes the paths on through
 * filesDropped without looking into the files. Clicks go out through the signals inherited from
 * QAbstractButton.
 */
#include "upload_box.h"

#include "theme/app_theme.h"
#include "theme/icons.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace quillora {

namespace {

/// The local files among what is dragged, in order.
QStringList localFiles(const QMimeData *data)
{
    QStringList files;
    if (!data || !data->hasUrls())
        return files;
    // Web links are left out: a drag of one link and two files yields the two files, and a drag of
    // links alone yields an empty list, which dragEnterEvent refuses.
    for (const QUrl &url : data->urls())
        if (url.isLocalFile())
            files.append(url.toLocalFile());
    return files;
}

} // namespace

UploadBox::UploadBox(QWidget *parent)
    : QAbstractButton(parent)
{
    setObjectName(u"uploadBox"_s);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    setAccessibleName(tr("Add Image"));
    setAccessibleDescription(tr("Click to browse or drag & drop"));
    // paintEvent reads the current colours each time, so a repaint is enough to follow the theme.
    AppTheme::follow(this, [this] { update(); });
}

QString UploadBox::title() const
{
    return m_dragging ? tr("Release to add") : tr("Add Image");
}

void UploadBox::setDragging(bool dragging)
{
    if (dragging == m_dragging)
        return;
    m_dragging = dragging;
    update();
}

void UploadBox::keyPressEvent(QKeyEvent *event)
{
    // The keypad's Enter carries the keypad modifier, so it is masked out before the test; with
    // Ctrl, Shift or Alt held the key goes to the base class instead.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        click();
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void UploadBox::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void UploadBox::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void UploadBox::dragEnterEvent(QDragEnterEvent *event)
{
    // Only files are taken; whether they are pictures is decided when they are dropped.
    if (localFiles(event->mimeData()).isEmpty()) {
        // Qt sends no drop to a widget that ignored the drag on entry, and the box stays untinted.
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    setDragging(true);
}

void UploadBox::dragMoveEvent(QDragMoveEvent *event)
{
    event->acceptProposedAction();
}

void UploadBox::dragLeaveEvent(QDragLeaveEvent *event)
{
    // A drag ends either here or in dropEvent, so both have to clear the flag.
    setDragging(false);
    QAbstractButton::dragLeaveEvent(event);
}

void UploadBox::dropEvent(QDropEvent *event)
{
    // Cleared before the signal, so that a slot asking for isDragging() or title() finds the box
    // at rest.
    setDragging(false);
    event->acceptProposedAction();
    Q_EMIT filesDropped(localFiles(event->mimeData()));
}

void UploadBox::paintEvent(QPaintEvent *)
{
    const ThemeColors &c = AppTheme::current().colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    // The box: a dashed outline on the card colour; tinted with a solid accent border while
    // files hover over it.
    const qreal border = m_dragging ? 3.0 : 1.5;
    // A pen is centred on its path, so the box is pulled in by half the pen's width: a border of
    // 3.0 takes 1.5 off each side and is not cut at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
    QColor fill = c.card;
    // The tint is translucent, so the card colour is painted beneath it first; otherwise it would
    // mix with whatever lies behind the box.
    if (m_dragging || m_hovered || isDown()) {
        fill = c.primary;
        fill.setAlpha(m_dragging ? 30 : isDown() ? 24 : 12);
        painter.setPen(Qt::NoPen);
        painter.setBrush(c.card);
        painter.drawRoundedRect(box, 16, 16);
    }
    QPen outline(m_dragging ? c.primary : c.border, border);
    if (!m_dragging)
        outline.setStyle(Qt::DashLine);
    painter.setPen(outline);
    painter.setBrush(fill);
    painter.drawRoundedRect(box, 16, 16);

    // Icon in a soft circle, the title, the hint and the formats badge, centred as a block.
    const QFont titleFont = AppTheme::plainFont(18, QFont::DemiBold);
    const QFont hintFont = AppTheme::plainFont(14);
    const QFont badgeFont = AppTheme::plainFont(11, QFont::Medium);
    const QFontMetrics titleMetrics(titleFont);
    const QFontMetrics hintMetrics(hintFont);
    const QFontMetrics badgeMetrics(badgeFont);
    constexpr int circle = 80;
    const QString badge = tr("JPG, PNG, GIF, WEBP");
    const int badgeHeight = badgeMetrics.height() + 8;
    const int block =
        circle + 20 + titleMetrics.height() + 8 + hintMetrics.height() + 16 + badgeHeight;
    // With text heights of 24, 19 and 15 the block is 80 + 20 + 24 + 8 + 19 + 16 + 23 = 190, so in
    // a box 400 high y starts at 105. The steps added to y below must match the gaps summed above,
    // or the block is off centre.
    int y = (height() - block) / 2;

    QColor soft = c.primary;
    soft.setAlpha(m_dragging ? 50 : 26);
    painter.setPen(Qt::NoPen);
    painter.setBrush(soft);
    const QRectF circleRect((width() - circle) / 2.0, y, circle, circle);
    painter.drawEllipse(circleRect);
    QFont glyph(AppTheme::iconFamily());
    glyph.setPixelSize(40);
    painter.setFont(glyph);
    painter.setPen(c.primary);
    painter.drawText(circleRect, Qt::AlignCenter, QString(QChar(icons::addPhotoAlternate)));
    y += circle + 20;

    painter.setFont(titleFont);
    painter.setPen(m_dragging ? c.primary : c.textPrimary);
    painter.drawText(QRect(8, y, width() - 16, titleMetrics.height()), Qt::AlignCenter,
                     titleMetrics.elidedText(title(), Qt::ElideRight, width() - 16));
    y += titleMetrics.height() + 8;

    painter.setFont(hintFont);
    painter.setPen(c.textSecondary);
    const QString hint = tr("Click to browse or drag & drop");
    painter.drawText(QRect(8, y, width() - 16, hintMetrics.height()), Qt::AlignCenter,
                     hintMetrics.elidedText(hint, Qt::ElideRight, width() - 16));
    y += hintMetrics.height() + 16;

    painter.setFont(badgeFont);
    const int badgeWidth = badgeMetrics.horizontalAdvance(badge) + 20;
    const QRectF badgeRect((width() - badgeWidth) / 2.0, y, badgeWidth, badgeHeight);
    painter.setPen(Qt::NoPen);
    painter.setBrush(c.inputFill);
    painter.drawRoundedRect(badgeRect, badgeHeight / 2.0, badgeHeight / 2.0);
    painter.setPen(c.textSecondary);
    painter.drawText(badgeRect, Qt::AlignCenter, badge);
}

} // namespace quillora
