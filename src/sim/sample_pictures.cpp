#include "sample_pictures.h"

#include <QBuffer>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>

namespace quillora::sim {

namespace {

/// A stable number from the label, the same in every run (qHash is seeded per process).
quint32 stableSeed(const QString &label)
{
    quint32 hash = 2166136261u;
    for (const QChar c : label) {
        hash ^= c.unicode();
        hash *= 16777619u;
    }
    return hash;
}

/// A ridge line across the picture: a few sine waves whose phases come from the seed.
QPainterPath ridge(QSize size, double baseline, double amplitude, quint32 seed)
{
    const double w = size.width();
    const double h = size.height();
    const double phase1 = (seed % 628) / 100.0;
    const double phase2 = ((seed >> 10) % 628) / 100.0;
    const double phase3 = ((seed >> 20) % 628) / 100.0;
    QPainterPath path;
    path.moveTo(0, h);
    constexpr int steps = 96;
    for (int i = 0; i <= steps; ++i) {
        const double x = w * i / steps;
        const double t = double(i) / steps * 2 * M_PI;
        const double y = baseline * h - amplitude * h *
                                            (0.55 * std::sin(1.3 * t + phase1) +
                                             0.30 * std::sin(3.1 * t + phase2) +
                                             0.15 * std::sin(7.7 * t + phase3));
        path.lineTo(x, y);
    }
    path.lineTo(w, h);
    path.closeSubpath();
    return path;
}

} // namespace

QByteArray makeSamplePicture(QSize size, const QColor &base, const QString &label)
{
    QImage image(size, QImage::Format_RGB32);
    const quint32 seed = stableSeed(label);
    const double w = size.width();
    const double h = size.height();
    const double shortSide = qMin(w, h);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);

        // Sky: pale at the horizon, deeper above, in the picture's own hue.
        QLinearGradient sky(0, 0, 0, h * 0.7);
        const int hue = qMax(0, base.hsvHue());
        sky.setColorAt(0.0, QColor::fromHsv(hue, base.hsvSaturation() / 2, 205));
        sky.setColorAt(0.6, QColor::fromHsv(hue, base.hsvSaturation() / 4, 245));
        sky.setColorAt(1.0, QColor(0xfb, 0xe3, 0xc4));
        painter.fillRect(image.rect(), sky);

        // A low sun with a soft glow.
        const QPointF sun(w * (0.25 + (seed % 50) / 100.0), h * 0.42);
        const double sunRadius = shortSide * 0.09;
        QRadialGradient glow(sun, sunRadius * 4);
        glow.setColorAt(0.0, QColor(255, 240, 200, 170));
        glow.setColorAt(1.0, QColor(255, 240, 200, 0));
        painter.setPen(Qt::NoPen);
        painter.setBrush(glow);
        painter.drawEllipse(sun, sunRadius * 4, sunRadius * 4);
        painter.setBrush(QColor(0xff, 0xf4, 0xdc));
        painter.drawEllipse(sun, sunRadius, sunRadius);

        // Ranges of hills, darker as they come nearer.
        const struct
        {
            double baseline;
            double amplitude;
            int darker;
        } ranges[] = {{0.55, 0.06, 115}, {0.66, 0.05, 160}, {0.78, 0.04, 230}, {0.9, 0.03, 340}};
        quint32 rangeSeed = seed;
        for (const auto &range : ranges) {
            rangeSeed = rangeSeed * 1664525u + 1013904223u;
            QColor fill = base.darker(range.darker);
            fill.setHsv(fill.hue(), qMin(255, fill.saturation() + 20), fill.value());
            painter.setBrush(fill);
            painter.drawPath(ridge(size, range.baseline, range.amplitude, rangeSeed));
        }

        // The file's name, small in a corner, so pictures can still be told apart.
        QFont font;
        font.setPixelSize(qMax(8, int(shortSide / 28)));
        painter.setFont(font);
        painter.setPen(QColor(255, 255, 255, 190));
        const int margin = int(shortSide / 30);
        painter.drawText(image.rect().adjusted(margin, margin, -margin, -margin),
                         Qt::AlignRight | Qt::AlignBottom, label);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 85);
    return bytes;
}

} // namespace quillora::sim
