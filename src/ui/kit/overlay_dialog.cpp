#include "overlay_dialog.h"

#include "kit/card_shadow.h"
#include "kit/progress_ring.h"
#include "kit/scroll_column.h"
#include "theme/app_theme.h"
#include "utils/async.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace quillora {

namespace {

constexpr int windowMargin = 24;   // between the panel and the window's edges
constexpr int minimumContent = 48; // the least content height shown, scrolling

QString variantOf(OverlayDialog::ButtonRole role)
{
    switch (role) {
    case OverlayDialog::ButtonRole::Text:
        return u"text"_s;
    case OverlayDialog::ButtonRole::Outlined:
        return u"outlined"_s;
    case OverlayDialog::ButtonRole::Danger:
        return u"danger"_s;
    case OverlayDialog::ButtonRole::Primary:
        break;
    }
    return {};
}

bool isTextEntry(const QWidget *widget)
{
    return qobject_cast<const QLineEdit *>(widget) ||
           qobject_cast<const QAbstractSpinBox *>(widget);
}

} // namespace

OverlayDialog::OverlayDialog(QWidget *owner)
    : QDialog(owner->window(), Qt::Widget)
    , m_owner(owner)
    , m_panel(new QFrame(this))
    , m_title(new QLabel(m_panel))
    , m_titleRow(new QHBoxLayout)
    , m_busyRing(new ProgressRing(20, m_panel))
    , m_contentHost(new QWidget)
    , m_content(new QVBoxLayout(m_contentHost))
    , m_buttonRow(new QWidget(m_panel))
    , m_buttons(new QHBoxLayout(m_buttonRow))
{
    // QDialog makes itself a separate window when given no window type; this one is a child
    // of the window it covers.
    setWindowFlags(Qt::Widget);
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(u"overlayDialog"_s);
    setFocusPolicy(Qt::StrongFocus);

    m_panel->setObjectName(u"dialogPanel"_s);
    m_panelShadow = CardShadow::attach(m_panel, {.blurRadius = 24,
                                                 .offset = QPoint(0, 8),
                                                 .colour = QColor(0, 0, 0, 90),
                                                 .cornerRadius = 16});

    m_title->setObjectName(u"dialogTitle"_s);
    AppTheme::follow(this, [this] {
        const ThemeColors &c = AppTheme::current().colors();
        m_panel->setStyleSheet(
            u"QFrame#dialogPanel { background: %1; border-radius: 16px; }"_s.arg(c.surface.name()));
        m_title->setStyleSheet(AppTheme::displayStyle(18, c.textPrimary));
    });
    m_title->setWordWrap(true);
    m_title->setTextFormat(Qt::PlainText); // titles can carry text from outside (versions)
    m_title->hide();
    m_busyRing->setObjectName(u"dialogBusyRing"_s);
    m_busyRing->setStrokeWidth(2);
    m_busyRing->hide();

    auto *layout = new QVBoxLayout(m_panel);
    layout->setContentsMargins(24, 24, 24, 16);
    layout->setSpacing(16);
    m_titleRow->setSpacing(12);
    m_titleRow->addWidget(m_title, 1);
    m_titleRow->addWidget(m_busyRing, 0, Qt::AlignVCenter);
    layout->addLayout(m_titleRow);
    m_contentScroll = makeScrollColumn(m_contentHost, m_panel);
    m_contentScroll->setObjectName(u"dialogContent"_s);
    layout->addWidget(m_contentScroll);
    m_content->setContentsMargins(0, 0, 0, 0);
    m_content->setSpacing(12);
    m_buttonRow->setObjectName(u"dialogButtons"_s);
    m_buttons->setContentsMargins(0, 0, 0, 0);
    m_buttons->setSpacing(8);
    m_buttons->addStretch(1);
    layout->addWidget(m_buttonRow);

    setPanelWidth(400);
    // The panel follows its content: rows that come and go, a label that appears.
    m_panel->installEventFilter(this);
    m_contentHost->installEventFilter(this);
    parentWidget()->installEventFilter(this);
    // A dialog whose owner goes away goes with it, once the owner's destruction is over (the
    // window's focus chain is not to be walked half way through it).
    connect(
        owner, &QObject::destroyed, this, [this] { closeWith(std::nullopt); },
        Qt::QueuedConnection);
    fitToHost();
}

OverlayDialog::~OverlayDialog() = default;

void OverlayDialog::setTitle(const QString &title)
{
    m_title->setText(title);
    m_title->setVisible(!title.isEmpty());
    setAccessibleName(title);
}

QString OverlayDialog::title() const
{
    return m_title->text();
}

void OverlayDialog::addTitleWidget(QWidget *widget)
{
    widget->setParent(m_panel);
    m_titleRow->setStretchFactor(m_title, 0);
    m_titleRow->insertWidget(m_titleRow->indexOf(m_busyRing), widget, 0, Qt::AlignVCenter);
    m_titleRow->addStretch(1);
}

QLabel *OverlayDialog::addText(const QString &text)
{
    auto *label = new QLabel(text, m_contentHost);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    AppTheme::followText(label, 14, &ThemeColors::textSecondary);
    m_content->addWidget(label);
    return label;
}

QPushButton *OverlayDialog::addButton(const QString &text, int result, ButtonRole role,
                                      ButtonAction action, const QString &name)
{
    auto *button = new QPushButton(text, m_buttonRow);
    button->setObjectName(u"dialogButton_"_s + name);
    button->setCursor(Qt::PointingHandCursor);
    if (const QString variant = variantOf(role); !variant.isEmpty())
        button->setProperty("variant", variant);
    m_buttons->addWidget(button);
    m_resultButtons.append({result, button});
    if (role == ButtonRole::Primary && !m_defaultButton) {
        button->setDefault(true);
        m_defaultButton = button;
    }
    switch (action) {
    case ButtonAction::Closes:
        connect(button, &QPushButton::clicked, this, [this, result] { closeWith(result); });
        break;
    case ButtonAction::Submits:
        connect(button, &QPushButton::clicked, this, [this, result] {
            if (m_busy || m_closed)
                return;
            m_pendingSubmission = result;
            Q_EMIT stirred();
        });
        break;
    case ButtonAction::Stays:
        break;
    }
    return button;
}

QPushButton *OverlayDialog::button(int result) const
{
    for (const auto &[candidate, button] : m_resultButtons)
        if (candidate == result)
            return button;
    return nullptr;
}

void OverlayDialog::setDefaultButton(QPushButton *button)
{
    for (const auto &entry : std::as_const(m_resultButtons))
        entry.second->setDefault(entry.second == button);
    if (button && !button->isDefault())
        button->setDefault(true);
    m_defaultButton = button;
}

void OverlayDialog::setEscapeButton(QPushButton *button)
{
    m_escapeButton = button;
}

void OverlayDialog::setMaximumContentHeight(int height)
{
    m_maxContentHeight = height;
    fitToHost();
}

void OverlayDialog::setPanelWidth(int width)
{
    m_panelWidth = width;
    fitToHost();
}

void OverlayDialog::removePanelShadow()
{
    delete m_panelShadow;
}

void OverlayDialog::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    if (busy && m_buttonRow->isAncestorOf(QApplication::focusWidget())) {
        // A disabled button passes the focus on, possibly to the screen under the backdrop:
        // the dialog keeps it while it works.
        setFocus(Qt::OtherFocusReason);
    }
    m_buttonRow->setEnabled(!busy);
    m_busyRing->setVisible(busy && m_busyRingShown && !m_title->isHidden());
    if (!busy && focusWidget() == this)
        focusInitially();
}

bool OverlayDialog::canDismiss() const
{
    if (m_busy || m_closed)
        return false;
    if (m_escapeButton)
        return m_escapeButton->isVisible() && m_escapeButton->isEnabled();
    return m_barrierDismissible;
}

bool OverlayDialog::dismiss()
{
    if (!canDismiss())
        return false;
    if (m_escapeButton)
        m_escapeButton->click();
    else
        closeWith(std::nullopt);
    return true;
}

void OverlayDialog::closeWith(std::optional<int> result)
{
    if (m_closed)
        return;
    m_result = result;
    done(result ? QDialog::Accepted : QDialog::Rejected);
}

void OverlayDialog::done(int code)
{
    if (m_closed)
        return;
    m_closed = true;
    // Dialogs this one opened close first, innermost first.
    closeDialogsOf(this);
    // The keyboard focus goes back to where it was before the dialog opened, before anyone
    // hears of the closing (and perhaps opens the next dialog, which takes it on).
    if (isAncestorOf(QApplication::focusWidget()) && m_focusBefore && m_focusBefore->isVisible() &&
        m_focusBefore->isEnabled())
        m_focusBefore->setFocus(Qt::OtherFocusReason);
    QDialog::done(code);
    Q_EMIT stirred();
}

void OverlayDialog::reject()
{
    // QDialog's own ways of rejecting (Escape in a child, a close request) go through the rules.
    dismiss();
}

QCoro::Task<std::optional<int>> OverlayDialog::runDialog(std::function<void()> atClose)
{
    // Read the result inside the emission: the dialog deletes itself once it has closed.
    std::optional<int> result;
    connect(this, &QDialog::finished, this, [this, &result, atClose = std::move(atClose)] {
        result = m_result;
        if (atClose)
            atClose();
    });
    if (!m_closed && !isVisible())
        show();
    if (!m_closed)
        co_await signalOnce(this, &QDialog::finished);
    co_return result;
}

QCoro::Task<std::optional<int>> OverlayDialog::waitForSubmission()
{
    if (!m_closed && !isVisible())
        show();
    while (!m_closed) {
        if (m_pendingSubmission)
            co_return std::exchange(m_pendingSubmission, std::nullopt);
        // Resumed inside the emission, so the dialog is still there; or told that it is being
        // destroyed, when nothing of it may be touched any more (not even through a QPointer,
        // which a widget clears only after announcing its destruction).
        const bool stirred = co_await signalOnce(this, &OverlayDialog::stirred);
        if (!stirred)
            co_return std::nullopt;
    }
    co_return std::nullopt;
}

QList<OverlayDialog *> OverlayDialog::openDialogs(QWidget *anchor)
{
    QList<OverlayDialog *> result;
    for (QObject *child : anchor->window()->children()) {
        if (auto *dialog = qobject_cast<OverlayDialog *>(child);
            dialog && dialog->isVisible() && !dialog->m_closed)
            result.append(dialog);
    }
    return result;
}

OverlayDialog *OverlayDialog::topDialog(QWidget *anchor)
{
    const QList<OverlayDialog *> open = openDialogs(anchor);
    return open.isEmpty() ? nullptr : open.last();
}

bool OverlayDialog::belongsTo(const QWidget *screen) const
{
    const QWidget *owner = m_owner;
    // Through the chain of dialogs that opened one another, down to the widget of a screen.
    while (auto *dialog = qobject_cast<const OverlayDialog *>(owner)) {
        if (dialog == screen)
            return true;
        owner = dialog->m_owner;
    }
    return owner && (owner == screen || screen->isAncestorOf(owner));
}

void OverlayDialog::closeDialogsOf(QWidget *screen)
{
    QList<OverlayDialog *> open = openDialogs(screen);
    for (auto it = open.crbegin(); it != open.crend(); ++it) {
        if (*it != screen && (*it)->belongsTo(screen))
            (*it)->closeWith(std::nullopt);
    }
}

void OverlayDialog::scheduleFit()
{
    if (m_fitQueued)
        return;
    m_fitQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_fitQueued = false;
            fitToHost();
        },
        Qt::QueuedConnection);
}

void OverlayDialog::fitToHost()
{
    QWidget *host = parentWidget();
    if (!host)
        return;
    // Every step sets a size only when it differs: a size set again would ask for another
    // layout pass, and the dialog would lay itself out for ever.
    if (geometry() != host->rect())
        setGeometry(host->rect());
    const int panelWidth = qMin(m_panelWidth, qMax(200, host->width() - 2 * windowMargin));
    if (m_panel->minimumWidth() != panelWidth || m_panel->maximumWidth() != panelWidth)
        m_panel->setFixedWidth(panelWidth);

    // The content at its full height for the panel's width (wrapped text and notes grow with
    // it), never below its minimum (some parts are taller than their height for a width says).
    const QMargins margins = m_panel->layout()->contentsMargins();
    const int contentWidth = panelWidth - margins.left() - margins.right();
    const bool hasContent = !m_content->isEmpty();
    int contentHeight = 0;
    if (hasContent) {
        m_contentHost->ensurePolished();
        contentHeight =
            qMax(m_contentHost->hasHeightForWidth() ? m_contentHost->heightForWidth(contentWidth)
                                                    : m_contentHost->sizeHint().height(),
                 m_contentHost->minimumSizeHint().height());
    }
    if (m_contentScroll->isHidden() == hasContent)
        m_contentScroll->setVisible(hasContent);

    // What the panel needs besides the content: margins, title and buttons.
    const auto panelWanted = [this] {
        return m_panel->hasHeightForWidth() ? m_panel->heightForWidth(m_panel->width())
                                            : m_panel->sizeHint().height();
    };
    const int currentContent = hasContent ? m_contentScroll->minimumHeight() : 0;
    const int chrome = panelWanted() - currentContent;
    const int room = height() - 2 * windowMargin;
    int shown = qMin(contentHeight, m_maxContentHeight);
    if (hasContent && chrome + shown > room)
        shown = qMax(qMin(minimumContent, contentHeight), room - chrome);
    if (hasContent &&
        (m_contentScroll->minimumHeight() != shown || m_contentScroll->maximumHeight() != shown))
        m_contentScroll->setFixedHeight(shown);

    const int panelHeight = qMin(qMax(chrome + shown, m_panel->minimumHeight()), room);
    const QRect panelGeometry((width() - panelWidth) / 2, (height() - panelHeight) / 2, panelWidth,
                              panelHeight);
    if (m_panel->geometry() != panelGeometry)
        m_panel->setGeometry(panelGeometry);
}

void OverlayDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    fitToHost();
    raise();
    if (!m_focusBefore) {
        QWidget *before = QApplication::focusWidget();
        if (before && !isAncestorOf(before))
            m_focusBefore = before;
    }
    focusInitially();
}

void OverlayDialog::focusInitially()
{
    const auto usable = [this](QWidget *w) {
        return w && isAncestorOf(w) && w->isVisibleTo(this) && w->isEnabled() &&
               (w->focusPolicy() & Qt::TabFocus);
    };
    if (usable(m_initialFocus)) {
        m_initialFocus->setFocus(Qt::OtherFocusReason);
        // Content that scrolls shows the chosen row, not the top of a list that hides it.
        if (m_contentHost->isAncestorOf(m_initialFocus))
            m_contentScroll->ensureWidgetVisible(m_initialFocus, 0, 8);
        return;
    }
    // A text field first, else the default button, else the first control.
    QWidget *first = nullptr;
    // The chain is the window's, in the order widgets were made: the panel's own controls are
    // not all in one run of it (the shadow under the panel, content added later).
    for (QWidget *w = m_panel->nextInFocusChain(); w && w != m_panel; w = w->nextInFocusChain()) {
        if (!m_panel->isAncestorOf(w) || !usable(w))
            continue;
        if (isTextEntry(w)) {
            w->setFocus(Qt::OtherFocusReason);
            return;
        }
        if (!first)
            first = w;
    }
    for (const auto &entry : std::as_const(m_resultButtons)) {
        if (entry.second->isDefault() && usable(entry.second)) {
            entry.second->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    if (first)
        first->setFocus(Qt::OtherFocusReason);
    else
        setFocus(Qt::OtherFocusReason);
}

void OverlayDialog::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 138)); // the 54 % backdrop
}

void OverlayDialog::mousePressEvent(QMouseEvent *event)
{
    // A tap outside is the left button's; the mouse's back button is the window's back action,
    // which reaches the dialog on its release.
    if (event->button() == Qt::LeftButton &&
        !m_panel->geometry().contains(event->position().toPoint()) && m_barrierDismissible &&
        !m_busy)
        closeWith(std::nullopt);
    event->accept();
}

void OverlayDialog::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && m_defaultButton &&
        m_defaultButton->isVisible() && m_defaultButton->isEnabled()) {
        // Enter in a field, or on what takes no Enter of its own, presses the default button.
        m_defaultButton->click();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        dismiss();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool OverlayDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        fitToHost();
    if ((watched == m_panel || watched == m_contentHost) && event->type() == QEvent::LayoutRequest)
        scheduleFit();
    return QDialog::eventFilter(watched, event);
}

namespace {

/// A radio group is one stop on the Tab chain, its chosen member; the arrow keys reach the others.
bool isSkippedRadio(const QWidget *w)
{
    const auto *button = qobject_cast<const QAbstractButton *>(w);
    if (!button || !button->isCheckable() || !button->autoExclusive() || button->isChecked())
        return false;
    const QWidget *group = button->parentWidget();
    if (!group)
        return false;
    const QList<QAbstractButton *> members =
        group->findChildren<QAbstractButton *>(Qt::FindDirectChildrenOnly);
    return std::any_of(members.cbegin(), members.cend(), [](const QAbstractButton *member) {
        return member->autoExclusive() && member->isChecked() && member->isVisible();
    });
}

} // namespace

bool OverlayDialog::focusNextPrevChild(bool next)
{
    // Keep Tab inside the dialog: the screen under the backdrop is out of reach.
    QWidget *w = focusWidget() ? focusWidget() : this;
    for (int guard = 0; guard < 512; ++guard) {
        w = next ? w->nextInFocusChain() : w->previousInFocusChain();
        if (!w || w == focusWidget())
            break;
        // The dialog itself takes keys when nothing in it has the focus; it is no stop for Tab.
        if (w != this && isAncestorOf(w) && w->isVisible() && w->isEnabled() &&
            (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy() && !isSkippedRadio(w)) {
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return false;
}

} // namespace quillora
