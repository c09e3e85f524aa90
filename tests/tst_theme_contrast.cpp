// Every text and icon colour of both looks against the backgrounds it is drawn on: WCAG AA, so
// 4.5:1 for text and 3:1 for icons and large text.
#include "app/message_bar.h"
#include "screens/device/device_card.h"
#include "theme/app_theme.h"
#include "theme/contrast.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace quillora;

namespace {

using Role = QColor ThemeColors::*;

// The roles are pointers to members, so a pair names two fields of ThemeColors and holds no colour
// itself. That lets one table serve both looks: lookColours_data() applies each pair to the light
// and the dark object with `c.*pair.foreground`.
struct Pair
{
    // Second half of the row's tag, as in "dark: button text". Keep it unique, so that a failure
    // points at one pair and that row can be run alone.
    const char *name;
    Role foreground;
    Role background;
    // Set per pair and not per colour, because the same two roles can appear twice: textTertiary
    // on background has to reach the text minimum as a footnote and only the lower one as an icon.
    double minimum;
};

// Text roles × the surfaces they sit on. A secondary or tertiary label sits on a page, a card, a
// dialog or an input field; a text button is written in the primary colour.
const Pair pairs[] = {
    {"primary text on page", &ThemeColors::textPrimary, &ThemeColors::background,
     contrast::textMinimum},
    {"primary text on card", &ThemeColors::textPrimary, &ThemeColors::card, contrast::textMinimum},
    {"primary text in field", &ThemeColors::textPrimary, &ThemeColors::inputFill,
     contrast::textMinimum},
    {"secondary text on page", &ThemeColors::textSecondary, &ThemeColors::background,
     contrast::textMinimum},
    {"secondary text on card", &ThemeColors::textSecondary, &ThemeColors::card,
     contrast::textMinimum},
    {"secondary text on surface", &ThemeColors::textSecondary, &ThemeColors::surface,
     contrast::textMinimum},
    {"secondary text in field", &ThemeColors::textSecondary, &ThemeColors::inputFill,
     contrast::textMinimum},
    {"footnote on page", &ThemeColors::textTertiary, &ThemeColors::background,
     contrast::textMinimum},
    {"footnote on card", &ThemeColors::textTertiary, &ThemeColors::card, contrast::textMinimum},
    {"footnote on surface", &ThemeColors::textTertiary, &ThemeColors::surface,
     contrast::textMinimum},
    {"placeholder in field", &ThemeColors::textTertiary, &ThemeColors::inputFill,
     contrast::textMinimum},
    {"button text", &ThemeColors::onPrimary, &ThemeColors::primary, contrast::textMinimum},
    {"text button on page", &ThemeColors::primary, &ThemeColors::background, contrast::textMinimum},
    {"text button on surface", &ThemeColors::primary, &ThemeColors::surface, contrast::textMinimum},
    {"note on surface", &ThemeColors::info, &ThemeColors::surface, contrast::textMinimum},
    {"note in field", &ThemeColors::info, &ThemeColors::inputFill, contrast::textMinimum},
    {"warning on page", &ThemeColors::danger, &ThemeColors::background, contrast::textMinimum},
    {"warning on card", &ThemeColors::danger, &ThemeColors::card, contrast::textMinimum},
    {"warning on surface", &ThemeColors::danger, &ThemeColors::surface, contrast::textMinimum},
    {"warning in field", &ThemeColors::danger, &ThemeColors::inputFill, contrast::textMinimum},
    {"strong signal icon", &ThemeColors::success, &ThemeColors::surface,
     contrast::largeTextOrIconMinimum},
    {"fair signal icon", &ThemeColors::warning, &ThemeColors::surface,
     contrast::largeTextOrIconMinimum},
    {"weak signal icon", &ThemeColors::danger, &ThemeColors::surface,
     contrast::largeTextOrIconMinimum},
    {"icon on page", &ThemeColors::textTertiary, &ThemeColors::background,
     contrast::largeTextOrIconMinimum},
    {"field border icon", &ThemeColors::textSecondary, &ThemeColors::inputFill,
     contrast::largeTextOrIconMinimum},
};

} // namespace

class TestThemeContrast : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test finds a data slot by its name, the test's name plus `_data`, so the two must be
    // renamed together. The test then runs once for each row.
    void lookColours_data();
    void lookColours();
    void fixedColours_data();
    void fixedColours();
    void ratioMatchesKnownValues();
};

void TestThemeContrast::lookColours_data()
{
    // Names and types here must match the QFETCH lines in lookColours(), and each row must stream
    // its values in this column order.
    QTest::addColumn<QColor>("foreground");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<double>("minimum");
    // Two passes over the 25 pairs give 50 rows, with the light ones first.
    for (const bool dark : {false, true}) {
        const ThemeColors &c = dark ? ThemeColors::dark() : ThemeColors::light();
        for (const Pair &pair : pairs)
            QTest::addRow("%s: %s", dark ? "dark" : "light", pair.name)
                << c.*pair.foreground << c.*pair.background << pair.minimum;
    }
}

void TestThemeContrast::lookColours()
{
    QFETCH(QColor, foreground);
    QFETCH(QColor, background);
    QFETCH(double, minimum);
    const double ratio = contrast::ratio(foreground, background);
    // The unrounded ratio is compared, and reaching the minimum exactly passes. The message rounds
    // to two decimals, so a ratio of 4.496 fails while being printed as 4.50.
    QVERIFY2(ratio >= minimum, qPrintable(u"%1 on %2 is %3:1, below %4:1"_s.arg(
                                   foreground.name(), background.name(),
                                   QString::number(ratio, 'f', 2), QString::number(minimum))));
}

// Colours that do not change with the look: the message bar's fills under its white text and the
// destructive button's fill.
void TestThemeContrast::fixedColours_data()
{
    // There is no minimum column: fixedColours() holds each of these rows, badges included, to the
    // text minimum.
    QTest::addColumn<QColor>("foreground");
    QTest::addColumn<QColor>("background");
    QTest::newRow("message bar, light look")
        << MessageBar::textColor << AppTheme::lightTheme().messageBarBackground();
    QTest::newRow("message bar, dark look")
        << MessageBar::textColor << AppTheme::darkTheme().messageBarBackground();
    QTest::newRow("red message bar") << MessageBar::textColor << MessageBar::red;
    QTest::newRow("orange message bar") << MessageBar::textColor << MessageBar::orange;
    QTest::newRow("destructive button") << AppTheme::onError << AppTheme::error;
    // The device card's status badge over the worst picture behind its pill: a white one.
    const auto overWhite = [](const QColor &backdrop) {
        // Opacity from 0 to 1, used as the backdrop's weight; white gets the rest.
        const double a = backdrop.alphaF();
        // int() cuts off decimals, so adding 0.5 rounds to the nearest value. A black channel at
        // opacity 0.6 gives 0 + 255 * 0.4 + 0.5 = 102.5, hence 102.
        const auto mix = [a](int channel) { return int(channel * a + 255 * (1 - a) + 0.5); };
        // Built from three channels, the colour is opaque, so the ratio is taken against the blend
        // a viewer sees.
        return QColor(mix(backdrop.red()), mix(backdrop.green()), mix(backdrop.blue()));
    };
    QTest::newRow("badge \"Connected\" on a white picture")
        << DeviceCard::badgeConnected << overWhite(DeviceCard::badgeBackdrop);
    QTest::newRow("badge \"Not Connected\" on a white picture")
        << DeviceCard::badgeNotConnected << overWhite(DeviceCard::badgeBackdrop);
}

void TestThemeContrast::fixedColours()
{
    QFETCH(QColor, foreground);
    QFETCH(QColor, background);
    const double ratio = contrast::ratio(foreground, background);
    QVERIFY2(ratio >= contrast::textMinimum,
             qPrintable(u"%1 on %2 is %3:1"_s.arg(foreground.name(), background.name(),
                                                  QString::number(ratio, 'f', 2))));
}

// The formula itself, against ratios WCAG's own examples give.
void TestThemeContrast::ratioMatchesKnownValues()
{
    // Luminance 1 against 0 gives (1 + 0.05) / (0 + 0.05) = 21, the top of the scale; equal
    // colours give 1, the bottom.
    QCOMPARE(contrast::ratio(Qt::black, Qt::white), 21.0);
    QCOMPARE(contrast::ratio(Qt::white, Qt::white), 1.0);
    // Scaling by 100 and rounding compares two decimals: 4.54, just above the text minimum.
    QCOMPARE(qRound(contrast::ratio(QColor(0x76, 0x76, 0x76), Qt::white) * 100), 454);
    // The old light footnote grey fails, and half-transparent black over white is a mid grey.
    QVERIFY(contrast::ratio(QColor(0x99, 0x99, 0x99), QColor(0xFA, 0xFA, 0xFA)) < 3.0);
    // White keeps 127/255 of its weight under alpha 128, so 255 * 127/255 = 127. Red alone is
    // enough, as black and white blend to equal channels.
    QCOMPARE(contrast::over(QColor(0, 0, 0, 128), Qt::white).red(), 127);
}

// Supplies main(). The .moc include has to stay below it because the Q_OBJECT class is declared in
// a .cpp file; without it the class's meta-object code would be missing at link time.
QTEST_MAIN(TestThemeContrast)
#include "tst_theme_contrast.moc"
