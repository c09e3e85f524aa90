/*
 * Builds a fixed panel of text in its constructor: the version line, the running Qt, the credits
 * and a closing button, added in the order they are to appear. The credits come from a static
 * table that holds untranslated literals. They are translated while the lines are joined, so the
 * text is in the language active when the dialog is constructed.
 */
#include "about_dialog.h"

#include "theme/app_theme.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace quillora {

// The list is built on the first call and lives until the program ends, so the returned reference
// stays valid. QT_TRANSLATE_NOOP only marks a string for extraction; its context must match the
// class whose tr() looks it up later.
const QList<AboutDialog::Credit> &AboutDialog::credits()
{
    // Kept in step with what CMake links and src/ui/CMakeLists.txt embeds.
    static const QList<Credit> list{
        {"Qt " QT_VERSION_STR, QT_TRANSLATE_NOOP("AboutDialog", "windows, networking, Bluetooth"),
         "LGPL-3.0"},
        {"QCoro", QT_TRANSLATE_NOOP("AboutDialog", "coroutines for Qt"), "MIT"},
        {"libjpeg-turbo", QT_TRANSLATE_NOOP("AboutDialog", "JPEG decoding and encoding"),
         "IJG, BSD-3-Clause, Zlib"},
        {"libpng", QT_TRANSLATE_NOOP("AboutDialog", "PNG decoding"), "libpng-2.0"},
        {"libwebp", QT_TRANSLATE_NOOP("AboutDialog", "WebP decoding, through Qt's image plugins"),
         "BSD-3-Clause"},
        {"EB Garamond", QT_TRANSLATE_NOOP("AboutDialog", "display font"), "OFL-1.1"},
        {"URW Gothic", QT_TRANSLATE_NOOP("AboutDialog", "text font"),
         "AGPL-3.0 with font exception"},
        {"Material Icons", QT_TRANSLATE_NOOP("AboutDialog", "icon font"), "Apache-2.0"},
    };
    return list;
}

AboutDialog::AboutDialog(QWidget *anchor, const QString &version, const QString &build)
    : OverlayDialog(anchor)
{
    setObjectName(u"aboutDialog"_s);
    setTitle(tr("About Quillora"));
    setAccessibleName(tr("About Quillora"));
    setBarrierDismissible(true);
    setPanelWidth(440);

    // Both values go in with one arg() call, so a "%2" inside the version text is not replaced by
    // the build.
    QLabel *versionLine = addText(tr("Version %1 (build %2)").arg(version, build));
    versionLine->setObjectName(u"aboutVersion"_s);
    // qVersion() names the library loaded at run time, which can differ from the compile-time
    // QT_VERSION_STR in the credits.
    QLabel *runtime = addText(tr("Running on Qt %1").arg(QString::fromLatin1(qVersion())));
    runtime->setObjectName(u"aboutRuntime"_s);

    auto *heading = new QLabel(tr("Libraries and fonts"));
    heading->setObjectName(u"aboutCreditsHeading"_s);
    AppTheme::followText(heading, 14, &ThemeColors::textPrimary, 600);
    contentLayout()->addSpacing(8);
    contentLayout()->addWidget(heading);

    // One line each: the name, what it is for, its licence. A plain label reads as one text to
    // a screen reader, line by line.
    QStringList lines;
    // Untranslated, the second entry reads "QCoro (coroutines for Qt): MIT".
    for (const Credit &credit : credits())
        lines.append(tr("%1 (%2): %3")
                         .arg(QString::fromUtf8(credit.name), tr(credit.use),
                              QString::fromLatin1(credit.licence)));
    auto *list = new QLabel(lines.join(u'\n'));
    list->setObjectName(u"aboutCredits"_s);
    // Rich text would collapse the line breaks that separate the credits.
    list->setTextFormat(Qt::PlainText);
    list->setWordWrap(true);
    list->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    AppTheme::followText(list, 13, &ThemeColors::textSecondary);
    contentLayout()->addWidget(list);

    QPushButton *close = addButton(tr("Close"), Outcome::Close, ButtonRole::Primary);
    setEscapeButton(close);
    setDefaultButton(close);
    setInitialFocus(close);
}

} // namespace quillora
