#include "sample_pictures.h"

#include <QBuffer>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

namespace quillora::sim {

QByteArray makeSamplePicture(QSize size, const QColor &base, const QString &label)
{
    QImage image(size, QImage::Format_RGB32);
    {
        QPainter painter(&image);
        QLinearGradient gradient(0, 0, size.width(), size.height());
        gradient.setColorAt(0.0, base.lighter(150));
        gradient.setColorAt(1.0, base.darker(180));
        painter.fillRect(image.rect(), gradient);
        const int border = qMax(2, qMin(size.width(), size.height()) / 40);
        painter.setPen(QPen(Qt::white, border));
        painter.drawRect(image.rect().adjusted(border, border, -border, -border));
        QFont font;
        font.setPixelSize(qMax(8, qMin(size.width(), size.height()) / 8));
        painter.setFont(font);
        painter.drawText(image.rect(), Qt::AlignCenter, label);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 85);
    return bytes;
}

} // namespace quillora::sim
