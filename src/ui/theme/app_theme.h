#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

#include <functional>

class QObject;
class QWidget;

namespace quillora {

/// The colours of one look. Every text and icon colour here keeps WCAG AA contrast (4.5:1 for
/// text, 3:1 for icons) on the backgrounds it is drawn on; tst_theme_contrast holds the pairs.
struct ThemeColors
{
    QColor primary;
    QColor onPrimary;
    QColor background;
    QColor surface;
    QColor inputFill;
    QColor card;
    QColor textPrimary;
    QColor textSecondary;
    QColor textTertiary;
    QColor border;
    QColor divider;
    /// Notes and hints in the information blue (the WiFi note), as text and icon.
    QColor info;
    /// Warnings and destructive entries written as text on a surface ("Delete", a failed check).
    QColor danger;
    /// Good and middling states drawn on a surface (a strong or a fair WiFi signal).
    QColor success;
    QColor warning;

    static const ThemeColors &light();
    static const ThemeColors &dark();
};

/// One complete look: palette, fonts and style sheet, built from the colours of a brightness.
class AppTheme
{
public:
    /// The fill of destructive buttons and error bars; `onError` text on it keeps 4.5:1. Error
    /// text on a surface uses the look's `danger` colour instead.
    static inline const QColor error{0xD3, 0x2F, 0x2F};
    static inline const QColor onError{Qt::white};

    static const AppTheme &lightTheme();
    static const AppTheme &darkTheme();
    /// The look the application shows now.
    static const AppTheme &current();
    /// Makes `theme` the look of the whole application and tells every follower.
    static void apply(const AppTheme &theme);
    /// Runs `restyle` now and after every change of look, while `context` lives. Widgets that
    /// paint or style themselves with the theme's colours use it.
    static void follow(QObject *context, std::function<void()> restyle);
    /// Gives `widget` the style sheet `sheet` makes from the colours of the look on show, now
    /// and after every change of look.
    static void followStyle(QWidget *widget, std::function<QString(const ThemeColors &)> sheet);
    /// Text of `pixelSize` (and `weight`, when not 0) in a colour role of the look on show.
    static void followText(QWidget *widget, int pixelSize, QColor ThemeColors::*role,
                           int weight = 0);

    bool isDark() const { return m_dark; }
    const ThemeColors &colors() const { return *m_colors; }
    QColor messageBarBackground() const;
    const QPalette &palette() const { return m_palette; }
    const QString &styleSheet() const { return m_styleSheet; }

    /// Loads the embedded font files once; safe to call again.
    static void loadFonts();
    /// The display face (titles) and the plain face (all other text).
    static QString displayFamily();
    static QString plainFamily();
    static QString iconFamily();
    static QFont plainFont(int pixelSize, int weight = QFont::Normal);
    /// Style sheet text that sets the display face on one widget: the application's sheet gives
    /// every widget the plain face, and a sheet beats setFont().
    static QString displayStyle(int pixelSize, const QColor &color = {});

private:
    explicit AppTheme(bool dark);

    bool m_dark;
    const ThemeColors *m_colors;
    QPalette m_palette;
    QString m_styleSheet;
};

} // namespace quillora
