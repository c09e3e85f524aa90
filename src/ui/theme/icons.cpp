#include "icons.h"

#include "app_theme.h"

#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QtMath>

using namespace Qt::StringLiterals;

namespace quillora {

namespace {

// One icon per glyph, colours and size: every screen opened asks for the same few again, and an
// icon made anew each time would leave its pictures (and the disabled looks the style makes of
// them, kept under the icon's own key) behind in the pixmap cache. Emptied as the application
// object goes, while pictures can still be let go of.
QHash<QString, QIcon> &madeIcons()
{
    static auto *const icons = [] {
        auto *made = new QHash<QString, QIcon>;
        qAddPostRoutine([] { madeIcons().clear(); });
        return made;
    }();
    return *icons;
}

QPixmap glyphPixmap(char16_t codePoint, const QColor &color, int size, qreal ratio)
{
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont font(AppTheme::iconFamily());
    font.setPixelSize(size);
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(QRect(0, 0, size, size), Qt::AlignCenter, QString(QChar(codePoint)));
    painter.end();
    return pixmap;
}

QIcon madeIcon(char16_t codePoint, const QColor &color, const QColor &disabledColor, int size)
{
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    const QString key = QString::number(codePoint) + u'/' + QString::number(color.rgba()) + u'/' +
                        QString::number(disabledColor.isValid() ? disabledColor.rgba() : 0) + u'/' +
                        QString::number(size) + u'/' + QString::number(ratio);
    QHash<QString, QIcon> &made = madeIcons();
    if (const auto found = made.constFind(key); found != made.cend())
        return *found;
    QIcon icon(glyphPixmap(codePoint, color, size, ratio));
    if (disabledColor.isValid())
        icon.addPixmap(glyphPixmap(codePoint, disabledColor, size, ratio), QIcon::Disabled);
    // The application uses a few dozen in each look; a bound in case a caller ever varies
    // colours or sizes freely.
    if (made.size() >= materialIconCacheLimit)
        made.clear();
    made.insert(key, icon);
    return icon;
}

} // namespace

QIcon materialIcon(char16_t codePoint, const QColor &color, int size)
{
    return madeIcon(codePoint, color, QColor(), size);
}

QIcon materialIcon(char16_t codePoint, const QColor &color, const QColor &disabledColor, int size)
{
    return madeIcon(codePoint, color, disabledColor, size);
}

IconLabel::IconLabel(char16_t codePoint, int size, QWidget *parent)
    : QLabel(parent)
    , m_codePoint(codePoint)
    , m_size(size)
{
    QFont font(AppTheme::iconFamily());
    font.setPixelSize(size);
    setFont(font);
    setAlignment(Qt::AlignCenter);
    setFixedSize(size, size);
    refresh();
}

void IconLabel::setCodePoint(char16_t codePoint)
{
    if (codePoint == m_codePoint)
        return;
    m_codePoint = codePoint;
    refresh();
}

void IconLabel::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    refresh();
}

void IconLabel::followColor(QColor ThemeColors::*role)
{
    AppTheme::follow(this, [this, role] { setColor(AppTheme::current().colors().*role); });
}

void IconLabel::setRotation(double radians)
{
    if (radians == m_rotation)
        return;
    m_rotation = radians;
    update();
}

void IconLabel::paintEvent(QPaintEvent *event)
{
    if (m_rotation == 0.0) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(width() / 2.0, height() / 2.0);
    painter.rotate(qRadiansToDegrees(m_rotation));
    painter.translate(-width() / 2.0, -height() / 2.0);
    QFont glyphFont(AppTheme::iconFamily());
    glyphFont.setPixelSize(m_size);
    painter.setFont(glyphFont);
    painter.setPen(m_color.isValid() ? m_color : palette().color(QPalette::WindowText));
    painter.drawText(rect(), Qt::AlignCenter, text());
}

void IconLabel::refresh()
{
    setText(QString(QChar(m_codePoint)));
    // The family is set in the style sheet too: the application's sheet sets a family on every
    // QWidget, which would otherwise win over setFont().
    QString sheet = u"font-family: \"%1\"; font-size: %2px;"_s.arg(AppTheme::iconFamily(),
                                                                   QString::number(m_size));
    if (m_color.isValid())
        sheet += u" color: %1;"_s.arg(m_color.name(QColor::HexArgb));
    setStyleSheet(sheet);
}

} // namespace quillora
