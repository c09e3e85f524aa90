/*
 * Holds the light and dark looks of the application and switches between them while it runs. Each
 * theme is built once, on first use, and turns its colour table into a palette and one
 * application-wide style sheet. Applying a theme records it as current, hands style, palette, font
 * and sheet to QApplication and then emits a signal. Widgets with a style of their own register
 * through the follow functions, which style them at once and again at each signal, reading the
 * colours of the theme then current. The font families are shared by both themes and loaded on
 * first demand.
 */
#include "app_theme.h"

#include <QApplication>
#include <QFontDatabase>
#include <QObject>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace quillora {

namespace {

QColor argb(quint32 value)
{
    // fromRgba keeps the top byte as alpha; the QColor constructor taking the same number would
    // ignore it and make every colour opaque.
    return QColor::fromRgba(value);
}

QString css(const QColor &color)
{
    // An opaque colour is written as #rrggbb, which has no place for alpha; others need the rgba
    // form. Red 100, green 181, blue 246 with alpha 20 gives rgba(100,181,246,0.078).
    return color.alpha() == 255
               ? color.name(QColor::HexRgb)
               : u"rgba(%1,%2,%3,%4)"_s.arg(
                     QString::number(color.red()), QString::number(color.green()),
                     QString::number(color.blue()), QString::number(color.alphaF(), 'f', 3));
}

struct Families
{
    // Names that stand until loadFonts replaces them; they equal the fallbacks it passes on.
    QString display = u"serif"_s;
    QString plain = u"sans-serif"_s;
    QString icons = u"Material Icons"_s;
};

Families &families()
{
    // Created at the first call, so it does not depend on the order in which static objects of
    // different source files are set up.
    static Families f;
    return f;
}

// Null until the first apply; current() then answers with the light theme. It does not own the
// theme, so one given to apply must outlive its use as the current one.
const AppTheme *g_current = nullptr;

// Announces a change of look to the widgets that follow it.
class ThemeSignals final : public QObject
{
    Q_OBJECT

public:
    static ThemeSignals &instance()
    {
        // One sender for the whole program: apply emits on it and follow connects to it.
        static ThemeSignals signals_;
        return signals_;
    }

Q_SIGNALS:
    void changed();
};

QString loadFamily(const QStringList &files, const QString &fallback)
{
    QString family;
    // All files are registered, even after a name is found, so that the other weights of the
    // family are available too. The name comes from the first file that loads and has one.
    for (const QString &file : files) {
        const int id = QFontDatabase::addApplicationFont(file);
        // addApplicationFont returns -1 for a file it cannot load; such a file is skipped, and the
        // fallback is used if none gives a name.
        if (id >= 0 && family.isEmpty()) {
            const QStringList names = QFontDatabase::applicationFontFamilies(id);
            if (!names.isEmpty())
                family = names.first();
        }
    }
    return family.isEmpty() ? fallback : family;
}

} // namespace

const ThemeColors &ThemeColors::light()
{
    // The values are matched to the fields of ThemeColors by position alone. A field added or
    // moved there needs the same change in this table and in the dark one.
    static const ThemeColors colors{
        argb(0xFF2F2F2F), argb(0xFFFFFFFF), argb(0xFFFAFAFA), argb(0xFFFFFFFF), argb(0xFFF5F5F5),
        argb(0xFFFFFFFF), argb(0xFF1A1A1A), argb(0xFF666666), argb(0xFF6E6E6E), argb(0xFFE0E0E0),
        argb(0xFFF5F5F5), argb(0xFF1565C0), argb(0xFFC62828), argb(0xFF2E7D32), argb(0xFFB35C00)};
    return colors;
}

const ThemeColors &ThemeColors::dark()
{
    static const ThemeColors colors{
        argb(0xFFE0E0E0), argb(0xFF1A1A1A), argb(0xFF121212), argb(0xFF1E1E1E), argb(0xFF2C2C2C),
        argb(0xFF1E1E1E), argb(0xFFE0E0E0), argb(0xFFB0B0B0), argb(0xFF969696), argb(0xFF2A2A2A),
        argb(0xFF1A1A1A), argb(0xFF64B5F6), argb(0xFFFF8A80), argb(0xFF81C784), argb(0xFFFFB74D)};
    return colors;
}

void AppTheme::loadFonts()
{
    // Fonts are tried once per run; a failed load keeps its fallback and is not repeated. The
    // application object must exist before the first call, as QFontDatabase needs it.
    static bool loaded = false;
    if (loaded)
        return;
    loaded = true;
    Families &f = families();
    f.display =
        loadFamily({u":/fonts/display-regular.otf"_s, u":/fonts/display-bold.otf"_s}, u"serif"_s);
    f.plain =
        loadFamily({u":/fonts/plain-book.otf"_s, u":/fonts/plain-demi.otf"_s}, u"sans-serif"_s);
    f.icons = loadFamily({u":/fonts/material-icons.ttf"_s}, u"Material Icons"_s);
}

QString AppTheme::displayFamily()
{
    // Loads on demand, so a widget can ask for a family before any theme was applied.
    loadFonts();
    return families().display;
}

QString AppTheme::plainFamily()
{
    loadFonts();
    return families().plain;
}

QString AppTheme::iconFamily()
{
    loadFonts();
    return families().icons;
}

QFont AppTheme::plainFont(int pixelSize, int weight)
{
    QFont font(plainFamily());
    font.setPixelSize(pixelSize);
    // The weight is on Qt's scale, where QFont::Medium is 500; the cast lets callers pass a plain
    // number.
    font.setWeight(static_cast<QFont::Weight>(weight));
    return font;
}

QString AppTheme::displayStyle(int pixelSize, const QColor &color)
{
    QString sheet = u"font-family: \"%1\"; font-size: %2px; font-weight: 600;"_s.arg(
        displayFamily(), QString::number(pixelSize));
    // Without a valid colour the part is left out and the text takes its colour from the other
    // style rules. name() writes no alpha, so a translucent colour would come out opaque.
    if (color.isValid())
        sheet += u" color: %1;"_s.arg(color.name());
    return sheet;
}

AppTheme::AppTheme(bool dark)
    : m_dark(dark)
    , m_colors(dark ? &ThemeColors::dark() : &ThemeColors::light())
{
    const ThemeColors &c = *m_colors;

    // This constructor derives all roles from a button and a window colour; the calls below then
    // replace the ones that matter here.
    m_palette = QPalette(c.textPrimary, c.background);
    m_palette.setColor(QPalette::Window, c.background);
    m_palette.setColor(QPalette::WindowText, c.textPrimary);
    m_palette.setColor(QPalette::Base, c.surface);
    m_palette.setColor(QPalette::AlternateBase, c.inputFill);
    m_palette.setColor(QPalette::Text, c.textPrimary);
    m_palette.setColor(QPalette::Button, c.surface);
    m_palette.setColor(QPalette::ButtonText, c.textPrimary);
    m_palette.setColor(QPalette::Highlight, c.primary);
    m_palette.setColor(QPalette::HighlightedText, c.onPrimary);
    m_palette.setColor(QPalette::PlaceholderText, c.textTertiary);
    m_palette.setColor(QPalette::ToolTipBase, c.surface);
    m_palette.setColor(QPalette::ToolTipText, c.textPrimary);
    m_palette.setColor(QPalette::Link, c.primary);
    m_palette.setColor(QPalette::Mid, c.border);
    m_palette.setColor(QPalette::Midlight, c.divider);
    // setColor without a group writes all groups, the disabled one included. These three must
    // therefore follow the general calls, or they would be overwritten.
    m_palette.setColor(QPalette::Disabled, QPalette::Text, c.textTertiary);
    m_palette.setColor(QPalette::Disabled, QPalette::WindowText, c.textTertiary);
    m_palette.setColor(QPalette::Disabled, QPalette::ButtonText, c.textTertiary);

    // One style sheet holds the control shapes; widgets opt into a variant with the "variant"
    // property ("text", "outlined", "danger") or a role with "role" ("card", "title" …).
    const QString plain = u"\"%1\""_s.arg(plainFamily());
    const QString display = u"\"%1\""_s.arg(displayFamily());
    QString s;
    // Borders and padding are balanced so that text does not jump: a field has 1 + 12 pixels above
    // its text and, when focused, 2 + 11. An outlined button has 1 + 11, as much as the 12 of a
    // button without a border.
    s += uR"(
QWidget { font-family: %PLAIN%; color: %TEXT%; }
QMainWindow, QStackedWidget#navigator, QWidget[role="page"] { background: %BG%; }
QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; border: none; }
QLabel { background: transparent; }
QLabel[role="display"] { font-family: %DISPLAY%; font-weight: 600; }
QLabel[role="secondary"] { color: %TEXT2%; }
QLabel[role="tertiary"] { color: %TEXT3%; }
QFrame[role="card"] { background: %CARD%; border: 1px solid %BORDER%; border-radius: 16px; }
QFrame[role="divider"] { background: %DIVIDER%; border: none; max-height: 1px; min-height: 1px; }
QPushButton {
    background: %PRIMARY%; color: %ONPRIMARY%; border: none; border-radius: 12px;
    padding: 12px 24px; font-size: 14px; font-weight: 600;
}
QPushButton:hover { background: %PRIMARY_HOVER%; }
QPushButton:pressed { background: %PRIMARY_PRESSED%; }
QPushButton:disabled { background: %BORDER%; color: %TEXT3%; }
QPushButton:focus { outline: none; } /* the window's focus ring shows the keyboard focus */
QPushButton[variant="text"] {
    background: transparent; color: %PRIMARY%; padding: 8px 16px; font-size: 14px;
    font-weight: 600;
}
QPushButton[variant="text"]:hover { background: %HOVER%; }
QPushButton[variant="text"]:disabled { background: transparent; color: %TEXT3%; }
QPushButton[variant="outlined"] {
    background: transparent; color: %TEXT2%; border: 1px solid %BORDER%; padding: 11px 23px;
}
QPushButton[variant="outlined"]:hover { background: %HOVER%; }
QPushButton[variant="danger"] { background: %ERROR%; color: white; }
QLineEdit, QPlainTextEdit, QTextEdit, QSpinBox, QComboBox {
    background: %FILL%; border: 1px solid %BORDER%; border-radius: 12px; padding: 12px 16px;
    font-size: 14px; color: %TEXT%; selection-background-color: %PRIMARY%;
    selection-color: %ONPRIMARY%;
}
QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QSpinBox:focus, QComboBox:focus {
    border: 2px solid %PRIMARY%; padding: 11px 15px;
}
QLineEdit[error="true"] { border: 1px solid %ERROR%; }
QComboBox::drop-down { border: none; width: 24px; }
QComboBox QAbstractItemView {
    background: %SURFACE%; border: 1px solid %BORDER%; selection-background-color: %HOVER%;
    selection-color: %TEXT%;
}
QMenu { background: %SURFACE%; border: 1px solid %BORDER%; border-radius: 12px; padding: 6px; }
QMenu::item { padding: 8px 16px; border-radius: 8px; }
QMenu::item:selected { background: %HOVER%; }
QToolTip { background: %SURFACE%; color: %TEXT%; border: 1px solid %BORDER%; }
QScrollBar:vertical { background: transparent; width: 8px; margin: 0; }
QScrollBar::handle:vertical { background: %BORDER%; border-radius: 4px; min-height: 24px; }
QScrollBar:horizontal { background: transparent; height: 8px; margin: 0; }
QScrollBar::handle:horizontal { background: %BORDER%; border-radius: 4px; min-width: 24px; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }
QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }
QProgressBar { background: %BORDER%; border: none; border-radius: 2px; max-height: 4px; }
QProgressBar::chunk { background: %PRIMARY%; border-radius: 2px; }
QSlider::groove:horizontal { background: %BORDER%; height: 4px; border-radius: 2px; }
QSlider::sub-page:horizontal { background: %PRIMARY%; border-radius: 2px; }
QSlider::handle:horizontal {
    background: %PRIMARY%; width: 16px; height: 16px; margin: -6px 0; border-radius: 8px;
}
QCheckBox { spacing: 8px; }
)"_s;
    // The primary colour at alpha 20 of 255, about 8 percent, so the background shows through and
    // the same tint works on any surface.
    const QColor hover = QColor(c.primary.red(), c.primary.green(), c.primary.blue(), 20);
    // The closing percent sign is part of each name, so %TEXT% does not match inside %TEXT2%, nor
    // %PRIMARY% inside %PRIMARY_HOVER%. A placeholder added to the sheet needs its line here, or
    // it stays in the text as it is.
    s.replace(u"%PLAIN%"_s, plain)
        .replace(u"%DISPLAY%"_s, display)
        .replace(u"%TEXT%"_s, css(c.textPrimary))
        .replace(u"%TEXT2%"_s, css(c.textSecondary))
        .replace(u"%TEXT3%"_s, css(c.textTertiary))
        .replace(u"%BG%"_s, css(c.background))
        .replace(u"%CARD%"_s, css(c.card))
        .replace(u"%SURFACE%"_s, css(c.surface))
        .replace(u"%FILL%"_s, css(c.inputFill))
        .replace(u"%BORDER%"_s, css(c.border))
        .replace(u"%DIVIDER%"_s, css(c.divider))
        .replace(u"%PRIMARY_HOVER%"_s, css(dark ? c.primary.darker(115) : c.primary.lighter(140)))
        .replace(u"%PRIMARY_PRESSED%"_s, css(dark ? c.primary.darker(130) : c.primary.lighter(170)))
        .replace(u"%PRIMARY%"_s, css(c.primary))
        .replace(u"%ONPRIMARY%"_s, css(c.onPrimary))
        .replace(u"%HOVER%"_s, css(hover))
        .replace(u"%ERROR%"_s, css(error));
    m_styleSheet = s;
}

QColor AppTheme::messageBarBackground() const
{
    // Dark in both themes and kept outside ThemeColors; the dark theme uses the lighter of the two
    // greys so that the bar stands out from its background.
    return m_dark ? argb(0xFF424242) : argb(0xFF212121);
}

const AppTheme &AppTheme::lightTheme()
{
    // Lives until the program ends, which is why apply may keep its address. Building it loads the
    // fonts, so the application object must exist by then.
    static const AppTheme theme(false);
    return theme;
}

const AppTheme &AppTheme::darkTheme()
{
    static const AppTheme theme(true);
    return theme;
}

const AppTheme &AppTheme::current()
{
    return g_current ? *g_current : lightTheme();
}

void AppTheme::apply(const AppTheme &theme)
{
    loadFonts();
    // Set before the signal at the end, because the followers read their colours through
    // current().
    g_current = &theme;
    // QApplication takes ownership of the style it is given, so the created object is not deleted
    // here.
    if (QApplication::style()->name() != u"fusion")
        QApplication::setStyle(QStyleFactory::create(u"Fusion"_s));
    QApplication::setPalette(theme.palette());
    QFont font(plainFamily());
    font.setPixelSize(14);
    QApplication::setFont(font);
    qApp->setStyleSheet(theme.styleSheet());
    // Last, so that the followers restyle on top of the new palette, font and sheet.
    Q_EMIT ThemeSignals::instance().changed();
}

void AppTheme::follow(QObject *context, std::function<void()> restyle)
{
    // Run once right away, so a caller needs no separate first styling. It has to come before the
    // move below, which empties the function.
    restyle();
    // With `context` as the receiver, Qt drops the connection when that object is destroyed; what
    // `restyle` captures should live at least as long.
    QObject::connect(&ThemeSignals::instance(), &ThemeSignals::changed, context,
                     std::move(restyle));
}

void AppTheme::followStyle(QWidget *widget, std::function<QString(const ThemeColors &)> sheet)
{
    // The widget is also the context, so the captured pointer is not used after the widget is
    // gone.
    follow(widget, [widget, sheet = std::move(sheet)] {
        // Replaces the widget's whole sheet. Of two registrations on one widget the later one
        // wins, so size, weight and colour have to come from a single call.
        widget->setStyleSheet(sheet(AppTheme::current().colors()));
    });
}

void AppTheme::followText(QWidget *widget, int pixelSize, QColor ThemeColors::*role, int weight)
{
    // A weight of 0 leaves the part out, and the text keeps the weight it gets from elsewhere.
    const QString weightPart = weight ? u" font-weight: %1;"_s.arg(weight) : QString();
    // `role` names a field, not a colour, so each call reads that field from the theme passed in.
    // With size 13, weight 600 and the light theme's secondary text this gives "font-size: 13px;
    // font-weight: 600; color: #666666;".
    followStyle(widget, [pixelSize, role, weightPart](const ThemeColors &c) {
        return u"font-size: %1px;%2 color: %3;"_s.arg(QString::number(pixelSize), weightPart,
                                                      (c.*role).name());
    });
}

} // namespace quillora

#include "app_theme.moc"
