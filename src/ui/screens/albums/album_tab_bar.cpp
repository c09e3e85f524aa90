/*
 * Shows album names as a row of focusable tabs in a scroll area without visible scroll bars. A
 * click, a key or a screen reader's press ends in the same chosen() signal of a tab, which the bar
 * passes on under its own name, as it does with menuRequested(). A tab's selection is fixed when
 * it is made, and nothing here moves it on a click: the owner calls setAlbums() again, which
 * replaces the tabs.
 */
#include "album_tab_bar.h"

#include "theme/app_theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScrollBar>
#include <QWheelEvent>

using namespace Qt::StringLiterals;

namespace quillora {

namespace {

/// A tab is a page tab to a screen reader (a label would be read as plain text).
class AlbumTabAccessible final : public QAccessibleWidget
{
public:
    explicit AlbumTabAccessible(QWidget *tab)
        : QAccessibleWidget(tab, QAccessible::PageTab)
    {
        addControllingSignal(u"chosen(QString)"_s);
    }
    // The selected flag is read from the property the tab's constructor sets, so it agrees with
    // the underline drawn there.
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.selectable = true;
        s.selected = static_cast<AlbumTab *>(widget())->isSelected();
        return s;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    // A press from a screen reader emits the tab's own signal, so listeners cannot tell it from a
    // click.
    void doAction(const QString &action) override
    {
        if (action == pressAction()) {
            auto *tab = static_cast<AlbumTab *>(widget());
            Q_EMIT tab->chosen(tab->name());
        }
    }
};

// Qt offers class names to its factories, and the name from the meta-object includes the
// namespace. Null leaves other widgets to the other factories.
QAccessibleInterface *albumTabFactory(const QString &className, QObject *object)
{
    if (className == u"quillora::AlbumTab"_s && object && object->isWidgetType())
        return new AlbumTabAccessible(static_cast<QWidget *>(object));
    return nullptr;
}

} // namespace

// AlbumTab -------------------------------------------------------------------------------------

AlbumTab::AlbumTab(const QString &name, bool selected)
    : m_name(name)
{
    // The initializer of a function's static runs once, so the first tab installs the factory and
    // later ones do not add it again.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(albumTabFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setObjectName(u"albumTab"_s);
    setTextFormat(Qt::PlainText); // names come from the frame
    setText(name);
    setAccessibleName(name);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setProperty("selected", selected);
    // `selected` is captured by value: changing the property later would alter what a screen
    // reader hears but not the look.
    AppTheme::followStyle(this, [selected](const ThemeColors &c) -> QString {
        // Every tab has the underline's height, so the selection does not move the text.
        const QString focus = u" QLabel:focus { background: %1; border-radius: 4px; }"_s.arg(
            QColor(c.primary.red(), c.primary.green(), c.primary.blue(), 40).name(QColor::HexArgb));
        // Both sheets have a 2px bottom border, transparent when not selected. The focus rule goes
        // last and tints the background with the primary colour at alpha 40 of 255, written as
        // "#28" before the colour's digits.
        QString sheet =
            selected ? u"QLabel { font-size: 14px; font-weight: 500; color: %1;"
                       " border-bottom: 2px solid %1; padding: 4px 2px; }"_s.arg(c.primary.name())
                     : u"QLabel { font-size: 14px; color: %1;"
                       " border-bottom: 2px solid transparent;"
                       " padding: 4px 2px; }"_s.arg(c.textTertiary.name());
        sheet += focus;
        return sheet;
    });
}

void AlbumTab::mouseReleaseEvent(QMouseEvent *event)
{
    // The widget that took the press also gets the release, wherever the pointer is by then; the
    // rect test lets the user drag off a tab to call the click off.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT chosen(m_name);
}

void AlbumTab::contextMenuEvent(QContextMenuEvent *event)
{
    // A menu asked for without the mouse opens at the tab's lower left corner, since the pointer
    // may be elsewhere.
    Q_EMIT menuRequested(m_name, event->reason() == QContextMenuEvent::Mouse
                                     ? event->globalPos()
                                     : mapToGlobal(rect().bottomLeft()));
}

void AlbumTab::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
        Q_EMIT chosen(m_name);
    } else if (key == Qt::Key_Menu ||
               (key == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier)) {
        Q_EMIT menuRequested(m_name, mapToGlobal(rect().bottomLeft()));
    } else if (key == Qt::Key_Left || key == Qt::Key_Right) {
        QWidget *next = key == Qt::Key_Right ? nextInFocusChain() : previousInFocusChain();
        // The focus chain runs on past the row, so the cast stops the arrows at the first and last
        // tab. The key is still accepted below, which keeps it from the scroll area.
        if (qobject_cast<AlbumTab *>(next))
            next->setFocus(key == Qt::Key_Right ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    } else {
        QLabel::keyPressEvent(event);
        return;
    }
    event->accept();
}

void AlbumTab::focusInEvent(QFocusEvent *event)
{
    QLabel::focusInEvent(event);
    // The strip scrolls to the tab the keyboard reached.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget())
        if (auto *strip = qobject_cast<QScrollArea *>(w)) {
            strip->ensureWidgetVisible(this);
            break;
        }
}

// AlbumTabBar ----------------------------------------------------------------------------------

AlbumTabBar::AlbumTabBar(QWidget *parent)
    : QScrollArea(parent)
{
    setObjectName(u"albumTabStrip"_s);
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    viewport()->setAutoFillBackground(false);
    auto *content = new QWidget;
    content->setAttribute(Qt::WA_TranslucentBackground);
    m_row = new QHBoxLayout(content);
    m_row->setContentsMargins(12, 0, 0, 0);
    m_row->setSpacing(16);
    // The stretch keeps the tabs to the left and stays the last item for good; setAlbums() counts
    // on that.
    m_row->addStretch(1);
    // As tall empty as with its tabs: the row keeps its height while the list loads.
    content->setMinimumHeight(QFontMetrics(AppTheme::plainFont(14)).height() + 10);
    setWidget(content);
}

// Rebuilds the row in three steps: note the focused album, retire the old tabs, insert the new
// ones. Focus is matched by name, so it is not restored when that album has gone.
void AlbumTabBar::setAlbums(const QStringList &names, const QString &selected)
{
    // Read before the old tabs are hidden, because hiding a focused widget takes its focus away.
    QString focused;
    if (auto *tab = qobject_cast<AlbumTab *>(QApplication::focusWidget()); tab && isAncestorOf(tab))
        focused = tab->name();
    // Stops at one item, the stretch, so new tabs inserted from index 0 land before it in the
    // order of `names`.
    while (m_row->count() > 1) {
        QLayoutItem *item = m_row->takeAt(0);
        // A tab may be the one whose click or key led here: it goes once that is over.
        if (QWidget *old = item->widget()) {
            old->hide();
            old->disconnect(this);
            old->deleteLater();
        }
        // takeAt() hands over the layout item but not the widget, so the two are freed separately.
        delete item;
    }
    int at = 0;
    for (const QString &name : names) {
        auto *tab = new AlbumTab(name, name == selected);
        connect(tab, &AlbumTab::chosen, this, &AlbumTabBar::chosen);
        connect(tab, &AlbumTab::menuRequested, this, &AlbumTabBar::menuRequested);
        m_row->insertWidget(at++, tab);
        if (name == focused)
            tab->setFocus(Qt::OtherFocusReason);
    }
}

// Goes by the layout, not by child widgets, so retired tabs awaiting deletion are left out. The
// stretch has no widget and fails the cast.
QList<QLabel *> AlbumTabBar::tabs() const
{
    QList<QLabel *> shown;
    for (int i = 0; i < m_row->count(); ++i) {
        if (auto *tab = qobject_cast<QLabel *>(m_row->itemAt(i)->widget()))
            shown.append(tab);
    }
    return shown;
}

void AlbumTabBar::wheelEvent(QWheelEvent *event)
{
    // Tabs that all fit leave the wheel to the column around them.
    if (horizontalScrollBar()->maximum() == 0) {
        event->ignore();
        return;
    }
    const QPoint delta = event->angleDelta();
    // The larger axis wins, so a plain vertical wheel scrolls sideways too. One usual notch of 120
    // moves the row 60 pixels, a positive delta towards the start; the scroll bar clamps the
    // result.
    const int steps = qAbs(delta.x()) > qAbs(delta.y()) ? delta.x() : delta.y();
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() - steps / 2);
    event->accept();
}

} // namespace quillora
