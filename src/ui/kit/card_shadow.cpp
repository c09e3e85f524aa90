/*
 * Draws a blurred shadow for a card in a sibling widget placed just beneath it. An event filter on
 * the card leads to follow(), which matches the card's place, stacking and visibility.
 * paintEvent() copies from a cached picture and first has makePicture() build a new one when the
 * card's size differs from the size it was made for.
 */
#include "kit/card_shadow.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <vector>

namespace quillora {

namespace {

/// One pass of a running-sum box blur of width 2r+1 along a line of `count` values `stride`
/// apart; what lies beyond the ends counts as nothing.
void boxBlurLine(uchar *line, int count, qsizetype stride, int r, std::vector<int> &scratch)
{
    // The line is overwritten in place, so the sums read from this copy of the old values.
    scratch.assign(std::size_t(count), 0);
    for (int i = 0; i < count; ++i)
        scratch[std::size_t(i)] = line[i * stride];
    const int width = 2 * r + 1;
    int sum = 0;
    for (int i = 0; i < std::min(r, count); ++i)
        sum += scratch[std::size_t(i)];
    for (int i = 0; i < count; ++i) {
        if (i + r < count)
            sum += scratch[std::size_t(i + r)];
        if (i - r - 1 >= 0)
            sum -= scratch[std::size_t(i - r - 1)];
        line[i * stride] = uchar((sum + width / 2) / width);
    }
}

/// Three box passes each way: close to a Gaussian blur of the alpha mask.
void blurAlpha(QImage &mask, int radius)
{
    // For radius 24, r is 8, and three passes spread 3 * 8 = 24 pixels, just the margin left
    // around the card.
    const int r = std::max(1, radius / 3);
    std::vector<int> scratch;
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < mask.height(); ++y)
            boxBlurLine(mask.scanLine(y), mask.width(), 1, r, scratch);
        // Columns step by bytesPerLine, not width, because image lines are padded.
        for (int x = 0; x < mask.width(); ++x)
            boxBlurLine(mask.bits() + x, mask.height(), mask.bytesPerLine(), r, scratch);
    }
}

} // namespace

CardShadow *CardShadow::attach(QWidget *card, const Look &look)
{
    return new CardShadow(card, look);
}

CardShadow::CardShadow(QWidget *card, const Look &look)
    : QWidget(card->parentWidget())
    , m_card(card)
    , m_look(look)
{
    setObjectName(card->objectName() + u"Shadow");
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    card->installEventFilter(this);
    // As a sibling, the shadow is not deleted along with the card by Qt's ownership.
    connect(card, &QObject::destroyed, this, &QObject::deleteLater);
    follow();
}

bool CardShadow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_card) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ZOrderChange:
        case QEvent::ParentChange:
            follow();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CardShadow::follow()
{
    if (!m_card)
        return;
    if (m_card->parentWidget() != parentWidget()) {
        // setParent() hides a widget; setVisible() at the end brings the shadow back.
        setParent(m_card->parentWidget());
        if (!parentWidget())
            return;
    }
    // With the default look, a card at (10, 10) sized 300x200 gives an area at (-14, -6) sized
    // 348x248.
    const int margin = m_look.blurRadius;
    const QRect area =
        m_card->geometry().translated(m_look.offset).adjusted(-margin, -margin, margin, margin);
    if (geometry() != area)
        setGeometry(area);
    stackUnder(m_card);
    setVisible(m_card->isVisibleTo(parentWidget()));
}

void CardShadow::makePicture(QSize cardSize)
{
    const int margin = m_look.blurRadius;
    QImage mask(cardSize + QSize(2 * margin, 2 * margin), QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter painter(&mask);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(QPointF(margin, margin), QSizeF(cardSize)), m_look.cornerRadius,
                             m_look.cornerRadius);
        painter.fillPath(shape, QColor(0, 0, 0, 255));
    }
    blurAlpha(mask, m_look.blurRadius);
    m_picture = QImage(mask.size(), QImage::Format_ARGB32_Premultiplied);
    m_picture.fill(Qt::transparent);
    {
        QPainter painter(&m_picture);
        painter.drawImage(0, 0, mask);
        // SourceIn keeps the mask's shape and scales the colour by it: full mask with the default
        // colour gives alpha 90.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(m_picture.rect(), m_look.colour);
    }
    m_pictureFor = cardSize;
}

void CardShadow::paintEvent(QPaintEvent *event)
{
    if (!m_card)
        return;
    if (m_pictureFor != m_card->size())
        makePicture(m_card->size());
    QPainter painter(this);
    // Picture and widget have the same size, so one rectangle serves as target and source.
    painter.drawImage(event->rect(), m_picture, event->rect());
}

} // namespace quillora
