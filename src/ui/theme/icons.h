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
inline constexpr char16_t playlistPlay = 0xe05f;
inline constexpr char16_t refresh = 0xe5d5;
inline constexpr char16_t search = 0xe8b6;
inline constexpr char16_t settingsSuggest = 0xf05e;
inline constexpr char16_t stop = 0xe047;
inline constexpr char16_t volumeOff = 0xe04f;
inline constexpr char16_t volumeUp = 0xe050;
inline constexpr char16_t wifi = 0xe63e;
inline constexpr char16_t signalCellularAlt = 0xe202;
inline constexpr char16_t aspectRatio = 0xe85b;
inline constexpr char16_t article = 0xef42;
inline constexpr char16_t bedtime = 0xef44;
inline constexpr char16_t clearAll = 0xe0b8;
inline constexpr char16_t edit = 0xe3c9;
inline constexpr char16_t help = 0xe887;
inline constexpr char16_t info = 0xe88e;
inline constexpr char16_t keyboardArrowDown = 0xe313;
inline constexpr char16_t keyboardArrowUp = 0xe316;
inline constexpr char16_t openInNew = 0xe89e;
inline constexpr char16_t powerSettingsNew = 0xe8ac;
inline constexpr char16_t schedule = 0xe8b5;
inline constexpr char16_t settings = 0xe8b8;
inline constexpr char16_t systemUpdate = 0xe62a;
inline constexpr char16_t upload = 0xf09b;
inline constexpr char16_t visibility = 0xe8f4;
inline constexpr char16_t visibilityOff = 0xe8f5;
inline constexpr char16_t wifi1Bar = 0xe4ca;
inline constexpr char16_t wifi2Bar = 0xe4d9;
// The image editor.
inline constexpr char16_t undo = 0xe166;
inline constexpr char16_t redo = 0xe15a;
inline constexpr char16_t compare = 0xe3b9;
inline constexpr char16_t brightnessMedium = 0xe1ae;
inline constexpr char16_t tonality = 0xe427;
inline constexpr char16_t palette = 0xe40a;
inline constexpr char16_t wbSunny = 0xe430;
inline constexpr char16_t highlight = 0xe25f;
inline constexpr char16_t brightness4 = 0xe3a9;
inline constexpr char16_t colorLens = 0xe3b7;
inline constexpr char16_t tune = 0xe429;
inline constexpr char16_t flip = 0xe3e8;
inline constexpr char16_t rotateLeft = 0xe419;
inline constexpr char16_t rotateRight = 0xe41a;
inline constexpr char16_t settingsBackupRestore = 0xe8ba;
// The album browser.
inline constexpr char16_t add = 0xe145;
inline constexpr char16_t addPhotoAlternate = 0xe43e;
inline constexpr char16_t brokenImage = 0xe3ad;
inline constexpr char16_t cloudUpload = 0xe2c3;
inline constexpr char16_t cropLandscape = 0xe3c3;
inline constexpr char16_t deleteIcon = 0xe872;
inline constexpr char16_t expandMore = 0xe5cf;
inline constexpr char16_t hourglassEmpty = 0xe88b;
inline constexpr char16_t photoLibrary = 0xe413;
inline constexpr char16_t playArrow = 0xe037;
inline constexpr char16_t screenRotation = 0xe1c1;
// Sending pictures.
inline constexpr char16_t collections = 0xe3b6;
inline constexpr char16_t folder = 0xe2c7;
inline constexpr char16_t photoAlbum = 0xe411;
inline constexpr char16_t send = 0xe163;
inline constexpr char16_t swapHoriz = 0xe8d4;
inline constexpr char16_t unfoldMore = 0xe5d7;
// Playlists.
inline constexpr char16_t dragHandle = 0xe25d;
// Settings and the frame's logs.
inline constexpr char16_t chevronRight = 0xe5cc;
inline constexpr char16_t contentCopy = 0xe14d;
inline constexpr char16_t deleteSweep = 0xe16c;
inline constexpr char16_t description = 0xe873;
inline constexpr char16_t errorOutline = 0xe001;
inline constexpr char16_t folderOpen = 0xe2c8;
inline constexpr char16_t moreVert = 0xe5d4;
inline constexpr char16_t save = 0xe161;
} // namespace icons

/// The glyph drawn into an icon of `size` logical pixels (sharp at every device pixel ratio).
QIcon materialIcon(char16_t codePoint, const QColor &color, int size = 24);
/// The same, drawn in `disabledColor` while its button is disabled.
QIcon materialIcon(char16_t codePoint, const QColor &color, const QColor &disabledColor, int size);
/// How many icons materialIcon() keeps made: past this it starts afresh.
inline constexpr qsizetype materialIconCacheLimit = 256;

struct ThemeColors;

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
    /// Takes its colour from a role of the look on show, now and whenever the look changes.
    void followColor(QColor ThemeColors::*role);
    QColor color() const { return m_color; }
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
