#include "accessibility.h"

#include <QAccessibleWidget>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace quillora::accessibility {

namespace {

/// A widget that only decorates: no name, and marked invisible so that screen readers pass it
/// by, unless it was given a name of its own.
class DecorationInterface final : public QAccessibleWidget
{
public:
    explicit DecorationInterface(QWidget *widget)
        : QAccessibleWidget(widget, QAccessible::Graphic)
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
        if (widget()->accessibleName().isEmpty())
            s.invisible = true;
        return s;
    }
};

QAccessibleInterface *factory(const QString &className, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    if (className == u"quillora::IconLabel" || className == u"quillora::FocusRing")
        return new DecorationInterface(static_cast<QWidget *>(object));
    return nullptr;
}

} // namespace

void install()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(factory);
}

} // namespace quillora::accessibility
