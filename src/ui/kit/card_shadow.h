#pragma once

#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QWidget>

namespace quillora {

/// A soft shadow under a card: a picture of the blurred shape made once for each size of the
/// card, painted by a widget of its own stacked just below the card. A graphics effect would
/// draw the whole card again and blur it whenever anything inside it changes (a turning icon, a
/// busy ring, a ripple passing behind); this shadow is only copied where a repaint needs it.
class CardShadow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CardShadow)

public:
    struct Look
    {
        int blurRadius = 24;
        QPoint offset{0, 8};
        QColor colour{0, 0, 0, 90};
        qreal cornerRadius = 16;
    };

    /// Puts a shadow under `card`; it follows the card's place, size, visibility and stacking
    /// and goes away with it.
    static CardShadow *attach(QWidget *card, const Look &look);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    CardShadow(QWidget *card, const Look &look);
    void follow();
    void makePicture(QSize cardSize);

    QPointer<QWidget> m_card;
    Look m_look;
    QImage m_picture;
    QSize m_pictureFor;
};

} // namespace quillora
