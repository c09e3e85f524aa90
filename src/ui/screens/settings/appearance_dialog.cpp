/*
 * Shows one checkable row per theme mode and keeps the rows in step with the ThemeProvider. A
 * click does not restyle the row itself: it starts setThemeMode(), and the provider's changed
 * signal leads to render(), which tells each row through setSelected() whether it is the mode in
 * force. A theme change also runs render(), because the rows copy colours from the current palette
 * into their style sheets.
 */
#include "appearance_dialog.h"

#include "kit/row_button.h"
#include "theme/app_theme.h"
#include "theme/icons.h"
#include "utils/async.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace quillora {

namespace {

struct Option
{
    AppThemeMode mode;
    char16_t icon;
    const char *label;
    const char *description;
};

// render() compares a row's index with the numeric value of the mode, so the entries must stand in
// the order of the AppThemeMode values, counted from 0 without gaps.
constexpr Option appearanceOptions[] = {
    {AppThemeMode::System, icons::settingsSuggest, QT_TRANSLATE_NOOP("AppearanceDialog", "System"),
     QT_TRANSLATE_NOOP("AppearanceDialog", "Follow system settings")},
    {AppThemeMode::Light, icons::lightMode, QT_TRANSLATE_NOOP("AppearanceDialog", "Light"),
     QT_TRANSLATE_NOOP("AppearanceDialog", "Light theme")},
    {AppThemeMode::Dark, icons::darkMode, QT_TRANSLATE_NOOP("AppearanceDialog", "Dark"),
     QT_TRANSLATE_NOOP("AppearanceDialog", "Dark theme")},
};

/// One rounded option row: an icon, the label and its description, a check mark when chosen.
/// The three rows are a group of radio buttons for assistive technology and the keyboard.
class OptionRow final : public RowButton
{
public:
    OptionRow(const Option &option, QWidget *parent)
        : RowButton(parent)
        , m_icon(new IconLabel(option.icon, 24))
        , m_check(new IconLabel(icons::check, 20))
    {
        setLeading(m_icon);
        // The literals are marked under the AppearanceDialog context, so the lookup has to go
        // through that class's tr().
        setTitle(AppearanceDialog::tr(option.label));
        setSubtitle(AppearanceDialog::tr(option.description));
        setTrailing(m_check);
        setPadding(QMargins(16, 12, 16, 12));
        setCheckable(true);
        setAutoExclusive(true);
    }

    void setSelected(bool selected)
    {
        const ThemeColors &c = AppTheme::current().colors();
        QColor tint = c.primary;
        tint.setAlphaF(0.1f);
        setSurface(selected ? tint : QColor(), selected ? c.primary : c.divider, selected ? 2 : 1);
        m_icon->setColor(selected ? c.primary : c.textTertiary);
        titleLabel()->setStyleSheet(u"font-size: 15px; font-weight: %1; color: %2;"_s.arg(
            selected ? u"600"_s : u"400"_s, (selected ? c.primary : c.textPrimary).name()));
        subtitleLabel()->setStyleSheet(
            u"font-size: 13px; color: %1;"_s.arg(c.textSecondary.name()));
        m_check->setColor(c.primary);
        m_check->setVisible(selected);
        // In an auto-exclusive group Qt ignores unchecking the checked button. When the choice
        // moves from System to Dark by way of the provider, row 0 therefore stays checked until
        // render() reaches row 2, whose setChecked(true) clears it.
        setChecked(selected);
        setProperty("selected", selected);
    }

private:
    IconLabel *m_icon;
    IconLabel *m_check;
};

} // namespace

AppearanceDialog::AppearanceDialog(QWidget *anchor, ThemeProvider &themeProvider)
    : OverlayDialog(anchor)
    , m_themeProvider(&themeProvider)
{
    setObjectName(u"appearanceDialog"_s);
    setTitle(tr("Appearance"));
    for (const Option &option : appearanceOptions) {
        auto *row = new OptionRow(option, panel());
        row->setObjectName(u"appearanceOption_"_s + QString::number(int(option.mode)));
        const AppThemeMode mode = option.mode;
        // The provider is held through a QPointer, so a click after its destruction does nothing.
        connect(row, &OptionRow::clicked, this, [this, mode] {
            if (m_themeProvider)
                startDetached(m_themeProvider->setThemeMode(mode), u"setThemeMode"_s);
        });
        contentLayout()->addWidget(row);
        m_options.append(row);
    }
    setDefaultButton(addButton(tr("Done"), Outcome::Done));
    connect(&themeProvider, &ThemeProvider::changed, this, &AppearanceDialog::render);
    // Also when the system switches the look while "System" is chosen.
    AppTheme::follow(this, [this] { render(); });
}

void AppearanceDialog::render()
{
    if (!m_themeProvider)
        return;
    for (qsizetype i = 0; i < m_options.size(); ++i) {
        // The cast holds because the constructor appends nothing but OptionRow objects; the header
        // lists them as QWidget since their type is local to this file.
        auto *row = static_cast<OptionRow *>(m_options.at(i));
        const bool selected = int(m_themeProvider->themeMode()) == int(i);
        row->setSelected(selected);
        // Limited to the time before the dialog shows, so a later change of mode does not touch
        // the initial focus.
        if (selected && !isVisible())
            setInitialFocus(row); // the keyboard starts on the choice in force
    }
}

} // namespace quillora
