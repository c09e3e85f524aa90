#include "accessibility.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace quillora::accessibility {

namespace {

/// A widget that only decorates: no name, and marked invisible so that screen readers pass it
/// by, unless it was given a name of its own.
class DecorationInterface final : public QAccessibleWidget
{
public:
    /// `hidden`: passed by even when named (a mouse-only duplicate of a control).
    explicit DecorationInterface(QWidget *widget, bool hidden = false)
        : QAccessibleWidget(widget, QAccessible::Graphic)
        , m_hidden(hidden)
    {}

    QString text(QAccessible::Text t) const override
    {
        // Never the glyph: a private-use character means nothing when read aloud.
        return t == QAccessible::Name          ? widget()->accessibleName()
               : t == QAccessible::Description ? widget()->accessibleDescription()
                                               : QString();
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        if (m_hidden || widget()->accessibleName().isEmpty())
            s.invisible = true;
        return s;
    }

private:
    bool m_hidden;
};

/// A row that only shows (the compact playlist list): a list item with its name and its
/// description, no button a user could press.
class ShownRowInterface final : public QAccessibleWidget
{
public:
    explicit ShownRowInterface(QWidget *widget)
        : QAccessibleWidget(widget, QAccessible::ListItem)
    {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return widget()->accessibleName().isEmpty()
                       ? static_cast<QAbstractButton *>(widget())->text()
                       : widget()->accessibleName();
        return QAccessibleWidget::text(t);
    }
};

/// An on/off switch: a check box to assistive technology (Qt has no switch role), with "On" or
/// "Off" as its value and a toggle action.
class SwitchInterface final : public QAccessibleWidget
{
public:
    explicit SwitchInterface(QWidget *widget)
        : QAccessibleWidget(widget, QAccessible::CheckBox)
    {}

    QAbstractButton *button() const { return static_cast<QAbstractButton *>(widget()); }

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name:
            return widget()->accessibleName().isEmpty() ? button()->text()
                                                        : widget()->accessibleName();
        case QAccessible::Value:
            return button()->isChecked() ? QCoreApplication::translate("ToggleSwitch", "On")
                                         : QCoreApplication::translate("ToggleSwitch", "Off");
        default:
            return QAccessibleWidget::text(t);
        }
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = button()->isChecked();
        return s;
    }

    QStringList actionNames() const override
    {
        return QStringList{toggleAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &action) override
    {
        if (action == toggleAction() || action == pressAction()) {
            if (widget()->isEnabled())
                button()->click();
            return;
        }
        QAccessibleWidget::doAction(action);
    }
};

/// The turning ring of work in progress: a busy progress bar, its name what is being waited
/// for when it has one.
class BusyInterface final : public QAccessibleWidget
{
public:
    explicit BusyInterface(QWidget *widget)
        : QAccessibleWidget(widget, QAccessible::ProgressBar)
    {}

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name:
            return widget()->accessibleName().isEmpty()
                       ? QCoreApplication::translate("ProgressRing", "Loading")
                       : widget()->accessibleName();
        case QAccessible::Value:
            return QCoreApplication::translate("ProgressRing", "In progress");
        default:
            return QAccessibleWidget::text(t);
        }
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.busy = true;
        return s;
    }
};

QAccessibleInterface *factory(const QString &className, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    auto *widget = static_cast<QWidget *>(object);
    if (className == u"quillora::IconLabel" || className == u"quillora::FocusRing" ||
        className == u"quillora::CardShadow")
        return new DecorationInterface(widget);
    if (widget->property(mouseOnlyProperty).toBool())
        return new DecorationInterface(widget, true);
    if (className == u"quillora::RowButton" && widget->focusPolicy() == Qt::NoFocus &&
        widget->testAttribute(Qt::WA_TransparentForMouseEvents))
        return new ShownRowInterface(widget);
    if (className == u"quillora::ToggleSwitch")
        return new SwitchInterface(widget);
    if (className == u"quillora::ProgressRing")
        return new BusyInterface(widget);
    return nullptr;
}

} // namespace

void refresh(QWidget *widget)
{
    // An interface may already have been made while the widget was built (events sent by its
    // setters make one); asking makes one if not, and either way it goes.
    if (QAccessibleInterface *old = QAccessible::queryAccessibleInterface(widget))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(old));
}

void install()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(factory);
}

} // namespace quillora::accessibility
