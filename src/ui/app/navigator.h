#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QStackedWidget>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <functional>

namespace quillora {

/// A screen that can refuse to be popped by the system back action (Escape, the mouse's back
/// button, the title bar's back arrow). Screens opt in by implementing this next to QWidget.
class PopGuard
{
public:
    virtual ~PopGuard() = default;
    /// False to refuse a back action; onPopRefused() then runs.
    virtual bool allowsPop() const = 0;
    virtual void onPopRefused() = 0;
    /// Escape on the screen itself: as the back action, unless the screen asks first.
    virtual void onEscapeRefused() { onPopRefused(); }
};

/// The stack of screens of the window, with named routes and their arguments. A screen removed
/// from the stack is destroyed; whoever opened it can await its result.
class CommonAppBar;

class Navigator final : public QStackedWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Navigator)

public:
    using RouteFactory = std::function<QWidget *(const QVariantMap &arguments)>;

    explicit Navigator(QWidget *parent = nullptr);
    ~Navigator() override;

    /// Registers the screen made for a route name.
    void addRoute(const QString &name, RouteFactory factory);
    bool hasRoute(const QString &name) const { return m_routes.contains(name); }

    /// Opens the route on top; the task ends with the screen's result when it is popped,
    /// replaced or removed. Throws std::invalid_argument for an unknown route.
    QCoro::Task<QVariant> pushNamed(const QString &name, const QVariantMap &arguments = {});
    /// Opens a screen object on top; the navigator owns it from now on.
    QCoro::Task<QVariant> push(QWidget *page, const QString &name = {});
    /// Replaces the top screen with the route.
    QCoro::Task<QVariant> pushReplacementNamed(const QString &name,
                                               const QVariantMap &arguments = {});
    /// Opens the route and removes every screen below it.
    QCoro::Task<QVariant> pushNamedAndRemoveAll(const QString &name,
                                                const QVariantMap &arguments = {});

    /// Removes the top screen (never the last one) and hands `result` to whoever awaits it.
    void pop(const QVariant &result = {});
    /// Removes every screen above the first one.
    void popUntilFirst();
    /// The system back action: dismisses the innermost open dialog when there is one (or does
    /// nothing when that dialog refuses), else asks a PopGuard screen first.
    void maybePop();
    /// Escape where nothing inside the screen took it: as maybePop(), except that a PopGuard
    /// screen may ask before it goes (the device screen asks before it lets the frame go).
    void escape();
    bool canPop() const { return m_entries.size() > 1; }
    /// A title bar for a screen of this stack: its back arrow shows while there is a screen to
    /// go back to, and goes back as the system back action does.
    CommonAppBar *appBar(const QString &title, QWidget *parent);

    QWidget *currentPage() const;
    QString currentRouteName() const;
    /// Route names from the bottom of the stack to the top.
    QStringList routeNames() const;
    /// The page under `page` has gone away or `page` was removed: for "still shown" checks.
    bool contains(const QWidget *page) const;

Q_SIGNALS:
    /// The stack changed (a screen was opened or removed).
    void stackChanged();

private:
    struct Entry;
    QWidget *build(const QString &name, const QVariantMap &arguments);
    void insertTop(QWidget *page, const QString &name);
    void removeEntry(qsizetype index, const QVariant &result);
    QCoro::Task<QVariant> waitForResult(QWidget *page);

    QHash<QString, RouteFactory> m_routes;
    QList<Entry *> m_entries;
};

} // namespace quillora
