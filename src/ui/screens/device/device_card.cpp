/*
 * Draws the status card as layers of child widgets over a rounded grey ground: the picture or a
 * "No Signal" label, a gradient above it, and a see-through overlay with the texts on top. The
 * constructor builds the overlay once, and setDevice() then refreshes texts, colours and picture
 * in place from a device record. The picture view is the one layer that comes and goes, as the
 * record gains or loses an address. The card has no layout of its own for these layers, so
 * layoutOverlay() places them by hand after a refresh and after a resize.
 */
#include "device_card.h"

#include "imaging/image_utils.h"
#include "kit/elided_label.h"
#include "models/picture_address.h"
#include "pictures/serial_network_image.h"
#include "theme/app_theme.h"
#include "theme/icons.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace quillora {

namespace {

// Shared by the ground, the gradient and the picture; with different radii one layer would show
// past the corners of another.
constexpr int cornerRadius = 32;
const QColor pictureGround(0x42, 0x42, 0x42); // the dark grey behind a missing picture

/// Sets a style sheet only when it changes: every new sheet restyles the widget, and the card is
/// rendered again with every keep-alive answer.
void setSheet(QWidget *widget, const QString &sheet)
{
    if (widget->styleSheet() != sheet)
        widget->setStyleSheet(sheet);
}

/// The darkening that keeps the white text readable over any picture.
class GradientShade final : public QWidget
{
public:
    explicit GradientShade(QWidget *parent)
        : QWidget(parent)
    {
        // The shade spans the whole card, so without this it would take the mouse events meant for
        // the picture beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QLinearGradient gradient(0, 0, 0, height());
        // The upper part stays nearly clear and the text area gets dark. On a card 400 high the
        // alpha is 0 at the top, 40 at y = 180, 120 at y = 290 and 200 at the bottom edge.
        gradient.setColorAt(0.0, QColor(0, 0, 0, 0));
        gradient.setColorAt(0.45, QColor(0, 0, 0, 40));
        gradient.setColorAt(1.0, QColor(0, 0, 0, 200));
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
        painter.fillPath(path, gradient);
    }
};

// `Label` must offer QLabel's setters; ElidedLabel is passed for the WiFi name. Plain text is set
// because a network name may contain characters that QLabel would otherwise take for markup.
template <typename Label = QLabel> Label *infoText(QWidget *parent, const QString &name)
{
    auto *label = new Label(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(u"font-family: monospace; font-size: 12px; color: rgba(255,255,255,220);"
                         u" background: transparent;"_s);
    // An explicit minimum replaces the one QLabel derives from its text, so a long value cannot
    // stop the card from getting narrower.
    label->setMinimumWidth(10);
    return label;
}

IconLabel *infoIcon(QWidget *parent, char16_t codePoint)
{
    auto *icon = new IconLabel(codePoint, 16, parent);
    icon->setColor(QColor(255, 255, 255, 200));
    return icon;
}

// Takes over an icon and a text that already exist under the overlay and puts them in a row of
// their own. The text gets the stretch, so the icon keeps its size and spare width goes to the
// words.
QWidget *infoItem(QWidget *parent, IconLabel *icon, QLabel *text)
{
    auto *item = new QWidget(parent);
    auto *row = new QHBoxLayout(item);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    icon->setParent(item);
    text->setParent(item);
    row->addWidget(icon);
    row->addWidget(text, 1);
    return item;
}

} // namespace

// Members are initialised in the order the header declares them, so m_overlay has to stay declared
// before the labels and icons that take it as their parent.
DeviceCard::DeviceCard(ThumbnailService &thumbnails, QWidget *parent)
    : QFrame(parent)
    , m_thumbnails(thumbnails)
    , m_noSignal(new QLabel(tr("No Signal"), this))
    , m_gradient(new GradientShade(this))
    , m_overlay(new QWidget(this))
    , m_name(new ElidedLabel(m_overlay))
    , m_badgeDot(new QLabel(m_overlay))
    , m_badgeText(new QLabel(m_overlay))
    , m_wifiIcon(infoIcon(m_overlay, icons::wifi))
    , m_wifiText(infoText<ElidedLabel>(m_overlay, u"cardWifi"_s))
    , m_signalIcon(infoIcon(m_overlay, icons::signalCellularAlt))
    , m_signalText(infoText(m_overlay, u"cardSignal"_s))
    , m_beepIcon(infoIcon(m_overlay, icons::volumeUp))
    , m_beepText(infoText(m_overlay, u"cardBeep"_s))
    , m_batteryIcon(infoIcon(m_overlay, icons::batteryFull))
    , m_batteryText(infoText(m_overlay, u"cardBattery"_s))
    , m_sizeIcon(infoIcon(m_overlay, icons::aspectRatio))
    , m_sizeText(infoText(m_overlay, u"cardSize"_s))
{
    setObjectName(u"deviceCard"_s);
    m_noSignal->setObjectName(u"cardNoSignal"_s);
    m_noSignal->setAlignment(Qt::AlignCenter);
    m_noSignal->setStyleSheet(u"color: rgba(255,255,255,120); font-size: 14px; letter-spacing: 2px;"
                              u" background: transparent;"_s);

    m_name->setObjectName(u"cardName"_s);
    m_name->setTextFormat(Qt::PlainText);
    m_name->setMinimumWidth(20);
    m_badgeDot->setFixedSize(8, 8);
    m_badgeText->setObjectName(u"cardBadge"_s);

    auto *column = new QVBoxLayout(m_overlay);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *top = new QHBoxLayout;
    top->setSpacing(12);
    top->addWidget(m_name, 1);
    auto *badge = new QFrame(m_overlay);
    badge->setObjectName(u"cardBadgeBox"_s);
    // The selector names the box because QLabel is a QFrame too: an unnamed QFrame rule would also
    // give the two labels inside a pill of their own. The alpha of 215 fills %1.
    badge->setStyleSheet(
        u"QFrame#cardBadgeBox { background: rgba(0,0,0,%1); border-radius: 10px; }"_s.arg(
            badgeBackdrop.alpha()));
    auto *badgeRow = new QHBoxLayout(badge);
    badgeRow->setContentsMargins(10, 4, 10, 4);
    badgeRow->setSpacing(6);
    // Both labels were created under the overlay, before the pill existed, and move into it here.
    m_badgeDot->setParent(badge);
    m_badgeText->setParent(badge);
    badgeRow->addWidget(m_badgeDot);
    badgeRow->addWidget(m_badgeText);
    top->addWidget(badge);
    column->addLayout(top);

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(8);
    grid->addWidget(infoItem(m_overlay, m_wifiIcon, m_wifiText), 0, 0);
    grid->addWidget(infoItem(m_overlay, m_signalIcon, m_signalText), 0, 1);
    auto *row2 = new QHBoxLayout;
    row2->setSpacing(16);
    row2->addWidget(infoItem(m_overlay, m_beepIcon, m_beepText));
    row2->addWidget(infoItem(m_overlay, m_batteryIcon, m_batteryText));
    row2->addWidget(infoItem(m_overlay, m_sizeIcon, m_sizeText));
    // The second line spans both columns as a row of its own, so its three items share the width
    // without having to line up with the two items above.
    grid->addLayout(row2, 1, 0, 1, 2);
    column->addLayout(grid);
    m_overlay->setAttribute(Qt::WA_TranslucentBackground);

    // The order matters: the gradient goes above "No Signal", then the overlay above the gradient.
    // The picture is created later and is put at the bottom by setDevice().
    m_gradient->raise();
    m_overlay->raise();
}

// The fraction is cut off before the limits apply: 501 gives 345.75 and so 345. No width gives
// 270, which is raised to 300, and 700 gives 495, which is lowered to 450.
int DeviceCard::narrowHeight(std::optional<int> windowWidth)
{
    const double height = (windowWidth.value_or(400) - 40) * 0.75;
    return qBound(300, int(height), 450);
}

// The upper bounds are inclusive: 20 still has one bar and 21 has two, while 80 has five and 81 is
// full. A negative level falls into the lowest step and one above 100 into the highest.
char16_t DeviceCard::batteryIcon(qint64 level)
{
    if (level <= 20)
        return icons::battery1Bar;
    if (level <= 40)
        return icons::battery2Bar;
    if (level <= 60)
        return icons::battery4Bar;
    if (level <= 80)
        return icons::battery5Bar;
    return icons::batteryFull;
}

QString DeviceCard::pictureUrl(const DeviceModel &device)
{
    return picture_address::ofPath(device.wifiIP(), device.currentImage());
}

void DeviceCard::setDevice(const DeviceModel &device, bool isWifiConnected, bool wide,
                           std::optional<int> windowWidth)
{
    m_wide = wide;
    if (wide)
        setFixedSize(wideSize, wideSize);
    else {
        // The wide form fixes minimum and maximum width at 400; both have to be released, or a
        // card that was once wide would stay 400 across in the narrow column.
        setMinimumWidth(0);
        setMaximumWidth(QWIDGETSIZE_MAX);
        setFixedHeight(narrowHeight(windowWidth));
    }

    m_pictureUrl = pictureUrl(device);
    // The part after the last slash: "/a/b/c.jpg" gives "c.jpg", and a path without a slash is
    // taken whole.
    const QString fileName = device.currentImage().section(u'/', -1);
    m_pictureTurned = !m_pictureUrl.isEmpty() && isLandscapeImage(fileName);
    m_noSignal->setVisible(m_pictureUrl.isEmpty());
    if (m_pictureUrl.isEmpty()) {
        // The pointer is cleared along with the delete, since picture() hands it out and
        // layoutOverlay() tests it. On a card that has no picture yet, deleting null does nothing.
        delete m_picture;
        m_picture = nullptr;
    } else {
        // The view is kept from one call to the next, so its builders and corner radius are set up
        // once per view and later calls just update address, angle and names.
        if (!m_picture) {
            m_picture = new SerialNetworkImage(m_thumbnails, m_pictureUrl,
                                               SerialNetworkImage::Fit::Cover, this);
            m_picture->setObjectName(u"cardPicture"_s);
            m_picture->setCornerRadius(cornerRadius);
            // Loading: the card's own dark grey; failed: the same grey with "No Signal".
            m_picture->setPlaceholderBuilder(
                [](QWidget *parent, ImageLoadStatus, std::optional<double>) {
                    auto *blank = new QWidget(parent);
                    blank->setAttribute(Qt::WA_TransparentForMouseEvents);
                    return blank;
                });
            m_picture->setErrorBuilder([](QWidget *parent, const Error &) {
                auto *label = new QLabel(tr("No Signal"), parent);
                label->setObjectName(u"cardPictureError"_s);
                label->setAlignment(Qt::AlignCenter);
                label->setStyleSheet(u"color: rgba(255,255,255,120); font-size: 14px; "
                                     u"letter-spacing: 2px; background: transparent;"_s);
                return label;
            });
            // A child added to a parent that is already visible stays hidden until it is shown
            // explicitly.
            m_picture->show();
        }
        m_picture->setUrl(m_pictureUrl);
        m_picture->setTurnAngle(m_pictureTurned ? landscapeImageTurn : 0.0);
        // The picture on the frame, named for people; the file name is its description.
        m_picture->setAccessibleName(pictureTitle(fileName));
        m_picture->setAccessibleDescription(pictureSentTime(fileName) ? fileName : QString());
        // A new child starts on top of its siblings and would cover the gradient and the texts.
        m_picture->lower();
    }

    m_name->setText(device.name().isEmpty() ? tr("Unknown Device") : device.name());
    setSheet(m_name, u"font-size: %1px; font-weight: 600; color: white; background: "
                     u"transparent;"_s.arg(wide ? 20 : 18));
    const QColor badgeColor = isWifiConnected ? badgeConnected : badgeNotConnected;
    setSheet(m_badgeDot, u"background: %1; border-radius: 4px;"_s.arg(badgeColor.name()));
    m_badgeText->setText(isWifiConnected ? tr("Connected") : tr("Not Connected"));
    setSheet(m_badgeText, u"font-size: 12px; font-weight: 600; color: %1; background: "
                          u"transparent;"_s.arg(badgeColor.name()));

    QString wifi = device.wifiSSID();
    // Three cases: the joined network's name, else "connecting: Home" while the record names a
    // network being joined, else a dash.
    if (wifi.isEmpty())
        wifi = device.connectingSSID().isEmpty() ? u"-"_s
                                                 : u"connecting: "_s + device.connectingSSID();
    m_wifiText->setText(wifi);
    m_signalText->setText(u"RSSI: %1dBm"_s.arg(device.signalStrength()));
    m_beepIcon->setCodePoint(device.beepOn() ? icons::volumeUp : icons::volumeOff);
    m_beepText->setText(u"Beep: "_s + (device.beepOn() ? u"ON"_s : u"OFF"_s));
    m_batteryIcon->setCodePoint(batteryIcon(device.batteryLevel()));
    // Red uses the same bound as the one-bar glyph in batteryIcon(), so the two have to change
    // together.
    m_batteryIcon->setColor(device.batteryLevel() <= 20 ? QColor(0xF4, 0x43, 0x36)
                                                        : QColor(255, 255, 255, 200));
    m_batteryText->setText(QString::number(device.batteryLevel()) + u'%');
    m_sizeText->setText(u"Size: %1x%2"_s.arg(QString::number(device.screenWidth()),
                                             QString::number(device.screenHeight())));
    // The tooltip repeats the full text for when a label is too narrow to show it. The cast gives
    // the list one element type, as m_wifiText is an ElidedLabel pointer. The name gets its
    // tooltip in layoutOverlay().
    for (QLabel *label :
         {static_cast<QLabel *>(m_wifiText), m_signalText, m_beepText, m_batteryText, m_sizeText})
        label->setToolTip(label->text());
    // Called directly because an unchanged card size brings no resize event, while a new picture
    // still needs its geometry and new text may alter the overlay's height.
    layoutOverlay();
}

void DeviceCard::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    layoutOverlay();
}

// The overlay hangs from the bottom edge at the height its content asks for. On the wide card, 400
// by 400 with an inset of 24, an overlay 100 high starts at y = 276 and is 352 wide.
void DeviceCard::layoutOverlay()
{
    if (m_picture)
        m_picture->setGeometry(rect());
    m_noSignal->setGeometry(rect());
    m_gradient->setGeometry(rect());
    const int inset = m_wide ? 24 : 20;
    const int overlayHeight = m_overlay->sizeHint().height();
    m_overlay->setGeometry(inset, height() - inset - overlayHeight, width() - 2 * inset,
                           overlayHeight);
    m_name->setToolTip(m_name->text());
}

// Painted before the children, so the grey shows wherever no picture covers it. The corners
// outside the path stay unpainted.
void DeviceCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    painter.fillPath(path, pictureGround);
}

} // namespace quillora
