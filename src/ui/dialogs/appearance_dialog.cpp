/*
 * Shows one row per appearance mode and stores a tapped mode at once, without waiting for "Done".
 * A tap does not mark its row: it calls setThemeMode(), and the provider's changed signal runs
 * render(), which marks the row of the mode now in force.
 */
#include "appearance_dialog.h"

#include "theme/app_theme.h"
#include "theme/icons.h"
#include "utils/async.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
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

// The order matters: render() compares the mode's number with the row's index, so the entry at
// index 1 must be the mode whose value is 1. The texts are only marked for translation here;
// OptionRow translates them with AppearanceDialog::tr(), so the context name must stay the same.
constexpr Option appearanceOptions[] = {
    {AppThemeMode::System, icons::settingsSuggest, QT_TRANSLATE_NOOP("AppearanceDialog", "System"),
     QT_TRANSLATE_NOOP("AppearanceDialog", "Follow system settings")},
    {AppThemeMode::Light, icons::lightMode, QT_TRANSLATE_NOOP("AppearanceDialog", "Light"),
     QT_TRANSLATE_NOOP("AppearanceDialog", "Light theme")},
    {AppThemeMode::Dark, icons::darkMode, QT_TRANSLATE_NOOP("AppearanceDialog", "Dark"),
     QT_TRANSLATE_NOOP("AppearanceDialog", "Dark theme")},
};

/// One rounded, tappable option row.
class OptionRow final : public QFrame
{
public:
    OptionRow(const Option &option, QWidget *parent)
        : QFrame(parent)
        , m_icon(new IconLabel(option.icon, 24, this))
        , m_label(new QLabel(AppearanceDialog::tr(option.label), this))
        , m_description(new QLabel(AppearanceDialog::tr(option.description), this))
        , m_check(new IconLabel(icons::check, 20, this))
    {
        setCursor(Qt::PointingHandCursor);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(m_label);
        texts->addWidget(m_description);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(16, 12, 16, 12);
        row->setSpacing(16);
        row->addWidget(m_icon);
        row->addLayout(texts, 1);
        row->addWidget(m_check);
    }

    std::function<void()> onTap;

    // Writes the current theme's colours into the style sheets as fixed values, so it has to run
    // again after a change of look even when the selection stays the same.
    void setSelected(bool selected)
    {
        const ThemeColors &c = AppTheme::current().colors();
        const QColor primary = c.primary;
        const QColor tint(primary.red(), primary.green(), primary.blue(), 26);
        // QLabel derives from QFrame, so the first rule would draw the border around the texts as
        // well; the second rule takes it off them again.
        setStyleSheet(
            u"QFrame { background: %1; border: %2px solid %3; border-radius: 12px; }"
            u"QLabel { border: none; background: transparent; }"_s
                .arg(
                    selected
                        ? u"rgba(%1,%2,%3,0.1)"_s.arg(tint.red()).arg(tint.green()).arg(tint.blue())
                        : u"transparent"_s)
                .arg(selected ? 2 : 1)
                .arg(selected ? primary.name() : c.divider.name()));
        m_icon->setColor(selected ? primary : c.textTertiary);
        m_label->setStyleSheet(
            u"font-size: 15px; font-weight: %1; color: %2;"_s.arg(selected ? 600 : 400)
                .arg((selected ? primary : c.textPrimary).name()));
        m_description->setStyleSheet(u"font-size: 13px; color: %1;"_s.arg(c.textSecondary.name()));
        m_check->setColor(primary);
        m_check->setVisible(selected);
        setProperty("selected", selected);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // A release outside the row, after the pointer was dragged away, does not count as a tap.
        if (rect().contains(event->position().toPoint()) && onTap)
            onTap();
    }

private:
    IconLabel *m_icon;
    QLabel *m_label;
    QLabel *m_description;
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
        // `mode` is captured by value because the loop variable is gone when the tap comes. The
        // change runs detached, so the row's handler returns at once.
        row->onTap = [this, mode] {
            if (m_themeProvider)
                startDetached(m_themeProvider->setThemeMode(mode), u"setThemeMode"_s);
        };
        contentLayout()->addWidget(row);
        m_options.append(row);
    }
    addButton(tr("Done"), u"done"_s);
    connect(&themeProvider, &ThemeProvider::changed, this, &AppearanceDialog::render);
    // Also when the system switches the look while "System" is chosen.
    AppTheme::follow(this, [this] { render(); });
}

void AppearanceDialog::render()
{
    if (!m_themeProvider)
        return;
    // The cast holds because the constructor fills m_options with OptionRow objects. With a mode
    // of value 2, the row at index 2 is marked and the others are unmarked.
    for (qsizetype i = 0; i < m_options.size(); ++i)
        static_cast<OptionRow *>(m_options.at(i))
            ->setSelected(int(m_themeProvider->themeMode()) == int(i));
}

} // namespace quillora
