#pragma once

#include "models/device_model.h"

#include <QColor>
#include <QFrame>

#include <optional>

class QLabel;

namespace quillora {

class ElidedLabel;
class IconLabel;
class SerialNetworkImage;
class ThumbnailService;

/// The frame's status card: the picture on its screen as the background, its name with a
/// connection badge, and a grid of WiFi, signal, beep, battery and panel size.
class DeviceCard final : public QFrame
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DeviceCard)

public:
    static constexpr int wideSize = 400;

    /// The status badge on the picture: light text on a nearly opaque dark pill, so that it
    /// reads on any picture.
    static inline const QColor badgeConnected{0x81, 0xC7, 0x84};
    static inline const QColor badgeNotConnected{0xFF, 0x8A, 0x80};
    static inline const QColor badgeBackdrop{0, 0, 0, 215};

    explicit DeviceCard(ThumbnailService &thumbnails, QWidget *parent = nullptr);

    /// Shows `device`; `wide` picks the wide form; `windowWidth` sizes the narrow form (none
    /// counts as 400).
    void setDevice(const DeviceModel &device, bool isWifiConnected, bool wide,
                   std::optional<int> windowWidth);

    /// The narrow form's height for a window width: (width − 40) × 0.75, within 300…450.
    static int narrowHeight(std::optional<int> windowWidth);
    /// The battery glyph and whether it is drawn in red, by level.
    static char16_t batteryIcon(qint64 level);
    /// The address the picture on the frame's screen is loaded from, or "" when there is none.
    static QString pictureUrl(const DeviceModel &device);

    /// The view of the picture on the frame's screen; null while there is none to load.
    SerialNetworkImage *picture() const { return m_picture; }
    QString pictureSource() const { return m_pictureUrl; }
    bool pictureTurned() const { return m_pictureTurned; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void layoutOverlay();

    ThumbnailService &m_thumbnails;
    bool m_wide = true;
    QString m_pictureUrl;
    bool m_pictureTurned = false;
    SerialNetworkImage *m_picture = nullptr;
    QLabel *m_noSignal;
    QWidget *m_gradient;
    QWidget *m_overlay;
    ElidedLabel *m_name;
    QLabel *m_badgeDot;
    QLabel *m_badgeText;
    IconLabel *m_wifiIcon;
    ElidedLabel *m_wifiText;
    IconLabel *m_signalIcon;
    QLabel *m_signalText;
    IconLabel *m_beepIcon;
    QLabel *m_beepText;
    IconLabel *m_batteryIcon;
    QLabel *m_batteryText;
    IconLabel *m_sizeIcon;
    QLabel *m_sizeText;
};

} // namespace quillora
