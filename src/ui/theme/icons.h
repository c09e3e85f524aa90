#pragma once

#include <QColor>
#include <QIcon>
#include <QLabel>

namespace quillora {

/// Code points of the Material icon font used by the screens.
namespace icons {
inline constexpr char16_t arrowBack = 0xe5c4;
inline constexpr char16_t arrowForwardIos = 0xe5e1;
inline constexpr char16_t battery1Bar = 0xebd9;
inline constexpr char16_t battery2Bar = 0xebe0;
inline constexpr char16_t battery4Bar = 0xebe2;
inline constexpr char16_t battery5Bar = 0xebd4;
inline constexpr char16_t batteryFull = 0xe1a4;
inline constexpr char16_t bluetooth = 0xe1a7;
inline constexpr char16_t bluetoothDisabled = 0xe1a9;
inline constexpr char16_t bluetoothSearching = 0xe1aa;
inline constexpr char16_t check = 0xe5ca;
inline constexpr char16_t close = 0xe5cd;
inline constexpr char16_t darkMode = 0xe51c;
inline constexpr char16_t lightMode = 0xe518;
inline constexpr char16_t linkOff = 0xe16f;
inline constexpr char16_t phonelinkOff = 0xe327;
inline constexpr char16_t refresh = 0xe5d5;
inline constexpr char16_t search = 0xe8b6;
inline constexpr char16_t settingsSuggest = 0xf05e;
inline constexpr char16_t stop = 0xe047;
inline constexpr char16_t volumeOff = 0xe04f;
inline constexpr char16_t volumeUp = 0xe050;
inline constexpr char16_t wifi = 0xe63e;
inline constexpr char16_t signalCellularAlt = 0xe202;
inline constexpr char16_t aspectRatio = 0xe85b;
} // namespace icons

/// The glyph drawn into an icon of `size` logical pixels (sharp at every device pixel ratio).
QIcon materialIcon(char16_t codePoint, const QColor &color, int size = 24);

/// A label that shows one Material icon glyph.
class IconLabel final : public QLabel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(IconLabel)

public:
    explicit IconLabel(char16_t codePoint, int size = 24, QWidget *parent = nullptr);

    void setCodePoint(char16_t codePoint);
    char16_t codePoint() const { return m_codePoint; }
    /// An explicit colour; without one the label follows the palette's WindowText.
    void setColor(const QColor &color);
    /// Turns the glyph about its centre (radians, clockwise).
    void setRotation(double radians);
    double rotation() const { return m_rotation; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();

    char16_t m_codePoint;
    int m_size;
    QColor m_color;
    double m_rotation = 0.0;
};

} // namespace quillora
