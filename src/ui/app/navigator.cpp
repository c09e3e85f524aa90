#include "navigator.h"

#include "kit/common_app_bar.h"
#include "kit/overlay_dialog.h"
#include "utils/async.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace quillora {

// One screen on the stack and the channel its result leaves by.
struct Navigator::Entry : QObject
{
    Q_OBJECT

public:
    QPointer<QWidget> page;
    QString name;
    QVariant result;

Q_SIGNALS:
    void finished();
};

Navigator::Navigator(QWidget *parent)
    : QStackedWidget(parent)
{
    setObjectName(u"navigator"_s);
}

Navigator::~Navigator()
{
    // Screens go top first, as they would if popped one by one.
    while (!m_entries.isEmpty())
        removeEntry(m_entries.size() - 1, {});
}

void Navigator::addRoute(const QString &name, RouteFactory factory)
{
    m_routes.insert(name, std::move(factory));
}

QWidget *Navigator::build(const QString &name, const QVariantMap &arguments)
{
    const auto it = m_routes.constFind(name);
    if (it == m_routes.cend())
        throw std::invalid_argument("unknown route");
    return (*it)(arguments);
}

void Navigator::insertTop(QWidget *page, const QString &name)
{
    auto *entry = new Entry;
    entry->setParent(this);
    entry->page = page;
    entry->name = name;
    m_entries.append(entry);
    addWidget(page);
    setCurrentWidget(page);
    page->setFocus();
    Q_EMIT stackChanged();
}

QCoro::Task<QVariant> Navigator::waitForResult(QWidget *page)
{
    Entry *entry = nullptr;
    for (Entry *e : std::as_const(m_entries)) {
        if (e->page == page)
            entry = e;
    }
    if (!entry)
        co_return QVariant();
    QPointer<Entry> guard(entry);
    // Resumed inside the emission: the navigator may be going away right after it.
    co_await signalOnce(entry, &Entry::finished);
    if (!guard)
        co_return QVariant();
    const QVariant result = guard->result;
    guard->deleteLater();
    co_return result;
}

QCoro::Task<QVariant> Navigator::pushNamed(const QString &name, const QVariantMap &arguments)
{
    // Not a coroutine: the screen is built and shown before this returns, and an unknown route
    // throws here rather than inside a task nobody may await.
    QWidget *page = build(name, arguments);
    insertTop(page, name);
    return waitForResult(page);
}

QCoro::Task<QVariant> Navigator::push(QWidget *page, const QString &name)
{
    insertTop(page, name);
    return waitForResult(page);
}

QCoro::Task<QVariant> Navigator::pushReplacementNamed(const QString &name,
                                                      const QVariantMap &arguments)
{
    QWidget *page = build(name, arguments);
    const qsizetype below = m_entries.size() - 1;
    insertTop(page, name);
    if (below >= 0)
        removeEntry(below, {});
    return waitForResult(page);
}

QCoro::Task<QVariant> Navigator::pushNamedAndRemoveAll(const QString &name,
                                                       const QVariantMap &arguments)
{
    QWidget *page = build(name, arguments);
    insertTop(page, name);
    while (m_entries.size() > 1)
        removeEntry(m_entries.size() - 2, {});
    return waitForResult(page);
}

void Navigator::removeEntry(qsizetype index, const QVariant &result)
{
    Entry *entry = m_entries.takeAt(index);
    if (QWidget *page = entry->page) {
        // The screen's dialogs close with it: none is left over the screen that follows.
        OverlayDialog::closeDialogsOf(page);
        removeWidget(page);
        page->hide();
        page->deleteLater();
    }
    entry->result = result;
    Q_EMIT entry->finished();
    // An entry nobody waited for is freed with the navigator; one that is awaited is freed by
    // its waiter. Neither holds more than a name and a result.
    if (!m_entries.isEmpty()) {
        if (QWidget *top = m_entries.last()->page) {
            setCurrentWidget(top);
            top->setFocus();
        }
    }
    Q_EMIT stackChanged();
}

void Navigator::pop(const QVariant &result)
{
    if (!canPop())
        return;
    removeEntry(m_entries.size() - 1, result);
}

void Navigator::popUntilFirst()
{
    while (canPop())
        removeEntry(m_entries.size() - 1, {});
}

void Navigator::maybePop()
{
    // An open dialog is closer to the user than the screen: the back action is its Escape, and
    // a dialog that cannot be dismissed now (busy, or its way out disabled) refuses it.
    if (currentPage()) {
        if (OverlayDialog *dialog = OverlayDialog::topDialog(this)) {
            dialog->dismiss();
            return;
        }
    }
    QWidget *page = currentPage();
    if (auto *guard = dynamic_cast<PopGuard *>(page); guard && !guard->allowsPop()) {
        guard->onPopRefused();
        return;
    }
    pop();
}

void Navigator::escape()
{
    if (currentPage()) {
        if (OverlayDialog *dialog = OverlayDialog::topDialog(this)) {
            dialog->dismiss();
            return;
        }
    }
    if (auto *guard = dynamic_cast<PopGuard *>(currentPage()); guard && !guard->allowsPop()) {
        guard->onEscapeRefused();
        return;
    }
    if (canPop())
        pop();
}

QWidget *Navigator::currentPage() const
{
    return m_entries.isEmpty() ? nullptr : m_entries.last()->page.data();
}

QString Navigator::currentRouteName() const
{
    return m_entries.isEmpty() ? QString() : m_entries.last()->name;
}

QStringList Navigator::routeNames() const
{
    QStringList names;
    for (const Entry *e : m_entries)
        names.append(e->name);
    return names;
}

bool Navigator::contains(const QWidget *page) const
{
    for (const Entry *e : m_entries) {
        if (e->page == page)
            return true;
    }
    return false;
}

CommonAppBar *Navigator::appBar(const QString &title, QWidget *parent)
{
    auto *bar = new CommonAppBar(title, parent);
    connect(bar, &CommonAppBar::backRequested, this, &Navigator::maybePop);
    const auto follow = [this, bar] { bar->setBackVisible(canPop()); };
    connect(this, &Navigator::stackChanged, bar, follow);
    follow();
    return bar;
}

} // namespace quillora

#include "navigator.moc"
