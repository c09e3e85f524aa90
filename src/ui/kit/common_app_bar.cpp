/*
 * Builds a title bar from a row holding the back button, the title and trailing widgets, above a
 * one-pixel line. Clicks on the button are passed on as backRequested(), and a theme callback
 * restyles the parts and remakes the arrow icon.
 */
#include "common_app_bar.h"

#include "kit/shortcuts.h"
#include "theme/app_theme.h"
#include "theme/icons.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace quillora {

CommonAppBar::CommonAppBar(const QString &title, QWidget *parent)
    : QWidget(parent)
    , m_back(new QToolButton(this))
    , m_title(new QLabel(title, this))
{
    setObjectName(u"commonAppBar"_s);
    // A QWidget subclass does not paint a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);

    m_back->setObjectName(u"appBarBack"_s);
    m_back->setIconSize(QSize(24, 24));
    m_back->setAutoRaise(true);
    m_back->setCursor(Qt::PointingHandCursor);
    m_back->setToolTip(shortcuts::tip(tr("Back"), shortcuts::back()));
    m_back->setAccessibleName(tr("Back"));
    // The 24-pixel icon plus 8 of padding on each side makes 40, so a radius of 20 gives a round
    // hover area.
    m_back->setStyleSheet(u"QToolButton { border: none; padding: 8px; border-radius: 20px; }"
                          u"QToolButton:hover { background: rgba(128,128,128,40); }"_s);
    // Hidden until setBackVisible(true) is called.
    m_back->hide();
    connect(m_back, &QToolButton::clicked, this, &CommonAppBar::backRequested);

    m_title->setObjectName(u"appBarTitle"_s);
    m_title->setTextFormat(Qt::PlainText);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_row = new QHBoxLayout;
    m_row->setContentsMargins(8, 8, 16, 8);
    m_row->setSpacing(8);
    m_row->addWidget(m_back);
    // The stretch gives the title the spare width, which pushes trailing widgets to the right end.
    m_row->addWidget(m_title, 1);
    outer->addLayout(m_row);
    auto *line = new QFrame(this);
    line->setProperty("role", u"divider"_s);
    line->setFixedHeight(1);
    outer->addWidget(line);

    AppTheme::follow(this, [this, line] {
        const ThemeColors &c = AppTheme::current().colors();
        // Selecting by object name keeps this background off the child widgets.
        setStyleSheet(u"QWidget#commonAppBar { background: %1; }"_s.arg(c.surface.name()));
        m_back->setIcon(materialIcon(icons::arrowBack, c.textPrimary, 24));
        m_title->setStyleSheet(
            u"font-size: 20px; font-weight: 600; color: %1;"_s.arg(c.textPrimary.name()));
        line->setStyleSheet(u"background: %1;"_s.arg(c.border.name()));
    });
}

void CommonAppBar::setTitle(const QString &title)
{
    m_title->setText(title);
}

QString CommonAppBar::title() const
{
    return m_title->text();
}

void CommonAppBar::addTrailingWidget(QWidget *widget)
{
    // Widgets line up from left to right in the order they are added.
    m_row->addWidget(widget);
}

void CommonAppBar::setBackVisible(bool visible)
{
    m_back->setVisible(visible);
}

} // namespace quillora
