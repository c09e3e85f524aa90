/*
 * Builds a modal layer as a child widget of the window it covers, with a centred panel that holds
 * a title row, a scrolling content area and a button row. run() shows the layer and suspends until
 * it finishes; closing buttons, backdrop presses and Escape all meet in closeWith(), which stores
 * the id before ending the dialog. fitToHost() does the sizing, and the event filter calls for it
 * when the window resizes or the content needs a new layout.
 */
#include "overlay_dialog.h"

#include "theme/app_theme.h"
#include "utils/async.h"

#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace quillora {

OverlayDialog::OverlayDialog(QWidget *anchor)
    : QDialog(anchor->window(), Qt::Widget)
    , m_panel(new QFrame(this))
    , m_title(new QLabel(m_panel))
    , m_titleRow(new QHBoxLayout)
    , m_contentScroll(new QScrollArea(m_panel))
    , m_contentHost(new QWidget)
    , m_content(new QVBoxLayout(m_contentHost))
    , m_buttons(new QHBoxLayout)
{
    // QDialog makes itself a separate window when given no window type; this one is a child
    // of the window it covers.
    setWindowFlags(Qt::Widget);
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(u"overlayDialog"_s);
    setFocusPolicy(Qt::StrongFocus);

    // The name ties the style rule below to this one frame: a plain QFrame rule would also reach
    // the labels inside, since QLabel derives from QFrame.
    m_panel->setObjectName(u"dialogPanel"_s);
    auto *shadow = new QGraphicsDropShadowEffect(m_panel);
    shadow->setBlurRadius(24);
    shadow->setOffset(0, 8);
    shadow->setColor(QColor(0, 0, 0, 90));
    m_panel->setGraphicsEffect(shadow);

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

    auto *layout = new QVBoxLayout(m_panel);
    layout->setContentsMargins(24, 24, 24, 16);
    layout->setSpacing(16);
    m_titleRow->setSpacing(12);
    m_titleRow->addWidget(m_title, 1);
    layout->addLayout(m_titleRow);
    m_contentScroll->setObjectName(u"dialogContent"_s);
    m_contentScroll->setFrameShape(QFrame::NoFrame);
    m_contentScroll->setWidgetResizable(true);
    m_contentScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_contentScroll->setFocusPolicy(Qt::NoFocus);
    m_contentHost->setAttribute(Qt::WA_TranslucentBackground);
    m_contentScroll->setWidget(m_contentHost);
    layout->addWidget(m_contentScroll);
    m_content->setContentsMargins(0, 0, 0, 0);
    m_content->setSpacing(12);
    m_buttons->setSpacing(8);
    m_buttons->addStretch(1);
    layout->addLayout(m_buttons);

    setPanelWidth(400);
    // The panel follows its content: rows that come and go, a label that appears.
    m_panel->installEventFilter(this);
    m_contentHost->installEventFilter(this);
    anchor->window()->installEventFilter(this);
    fitToHost();
}

OverlayDialog::~OverlayDialog() = default;

void OverlayDialog::setTitle(const QString &title)
{
    m_title->setText(title);
    m_title->setVisible(!title.isEmpty());
}

QString OverlayDialog::title() const
{
    return m_title->text();
}

void OverlayDialog::addTitleWidget(QWidget *widget)
{
    widget->setParent(m_panel);
    // The title gives up its stretch and a trailing one takes the spare width instead; otherwise
    // the widget would sit at the panel's far edge, not beside the title.
    m_titleRow->setStretchFactor(m_title, 0);
    m_titleRow->addWidget(widget, 0, Qt::AlignVCenter);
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

// With `closes` false no click handler is attached, so the caller connects the returned button
// itself.
QPushButton *OverlayDialog::addButton(const QString &text, const QString &resultId,
                                      const QString &variant, bool closes)
{
    auto *button = new QPushButton(text, m_panel);
    button->setObjectName(u"dialogButton_"_s + resultId);
    button->setCursor(Qt::PointingHandCursor);
    if (!variant.isEmpty())
        button->setProperty("variant", variant);
    m_buttons->addWidget(button);
    if (closes)
        connect(button, &QPushButton::clicked, this, [this, resultId] { closeWith(resultId); });
    return button;
}

void OverlayDialog::setMaximumContentHeight(int height)
{
    m_maxContentHeight = height;
    fitToHost();
}

void OverlayDialog::setPanelWidth(int width)
{
    m_panel->setFixedWidth(width);
    fitToHost();
}

void OverlayDialog::closeWith(const QString &resultId)
{
    // Stored before done(), because done() emits finished and run() reads the id inside that
    // emission. An empty id counts as a dismissal and gives Rejected.
    m_resultId = resultId;
    done(resultId.isEmpty() ? QDialog::Rejected : QDialog::Accepted);
}

QCoro::Task<QString> OverlayDialog::run(std::function<void()> atClose)
{
    QPointer<OverlayDialog> self(this);
    show();
    // Read the result inside the emission: the dialog deletes itself once it has closed.
    QString result;
    connect(this, &QDialog::finished, this, [this, &result, atClose = std::move(atClose)] {
        result = m_resultId;
        if (atClose)
            atClose();
    });
    // If showing the dialog already closed it, finished has passed and waiting for it would hang
    // the task. `self` is tested first because isVisible() needs a living object.
    if (self && isVisible())
        co_await signalOnce(this, &QDialog::finished);
    co_return result;
}

QList<OverlayDialog *> OverlayDialog::openDialogs(QWidget *anchor)
{
    QList<OverlayDialog *> result;
    // The constructor parents the dialog to the window itself, so direct children suffice.
    // showEvent() raises it, and raising moves a widget to the end of its parent's child list,
    // which puts the innermost last.
    for (QObject *child : anchor->window()->children()) {
        if (auto *dialog = qobject_cast<OverlayDialog *>(child); dialog && dialog->isVisible())
            result.append(dialog);
    }
    return result;
}

void OverlayDialog::fitToHost()
{
    // Resizing the panel can cause layout requests; the event filter ignores those delivered while
    // this flag is set, so a fit does not keep asking for another.
    const QScopedValueRollback<bool> fitting(m_fitting, true);
    if (QWidget *host = parentWidget()) {
        setGeometry(host->rect());
        // Leaves 24 pixels on each side, but does not go below 200. In a window 400 wide the panel
        // shrinks to 352, and its side margins of 24 leave 304 for the content.
        const int maxWidth = qMax(200, host->width() - 48);
        if (m_panel->width() > maxWidth)
            m_panel->setFixedWidth(maxWidth);
    }
    // The content at its full height for the panel's width (wrapped text and notes grow with
    // it), then shortened to what the window leaves beside the title and the buttons.
    const QMargins margins = m_panel->layout()->contentsMargins();
    const int contentWidth = m_panel->width() - margins.left() - margins.right();
    // Style sheet fonts take effect on polishing; measuring earlier could give the wrong text
    // heights.
    m_contentHost->ensurePolished();
    // Never below the content's minimum: some parts (buttons, notes) are taller than their
    // height for a width says.
    const int contentHeight =
        m_content->isEmpty()
            ? 0
            : qMax(m_contentHost->hasHeightForWidth() ? m_contentHost->heightForWidth(contentWidth)
                                                      : m_contentHost->sizeHint().height(),
                   m_contentHost->minimumSizeHint().height());
    m_contentScroll->setVisible(!m_content->isEmpty());
    int shownHeight = qMin(contentHeight, m_maxContentHeight);
    m_contentScroll->setFixedHeight(shownHeight);
    const auto panelWanted = [this] {
        return m_panel->hasHeightForWidth() ? m_panel->heightForWidth(m_panel->width())
                                            : m_panel->sizeHint().height();
    };
    const int room = height() - 48;
    // The content gives way, not the title or the buttons. In a window 600 high, room is 552; a
    // panel wanting 700 is 148 over, so content of 500 drops to 352. It keeps at least 48 even
    // when that is not enough, and the panel is then capped at room.
    if (const int over = panelWanted() - room; over > 0) {
        shownHeight = qMax(48, shownHeight - over);
        m_contentScroll->setFixedHeight(shownHeight);
    }
    const int panelHeight = qMin(qMax(panelWanted(), m_panel->minimumHeight()), room);
    m_panel->resize(m_panel->width(), panelHeight);
    m_panel->move((width() - m_panel->width()) / 2, (height() - panelHeight) / 2);
}

void OverlayDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    fitToHost();
    raise();
    // Focus has to land inside the dialog, or Escape and Tab would still go to the screen
    // underneath. The dialog itself is the fallback.
    if (QWidget *first = m_panel->nextInFocusChain(); first && isAncestorOf(first))
        first->setFocus();
    else
        setFocus();
}

void OverlayDialog::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 138)); // the 54 % backdrop
}

void OverlayDialog::mousePressEvent(QMouseEvent *event)
{
    if (!m_panel->geometry().contains(event->position().toPoint()) && m_barrierDismissible)
        closeWith(QString());
    event->accept();
}

void OverlayDialog::keyPressEvent(QKeyEvent *event)
{
    // QDialog would answer Escape with reject() even when the dialog may not be dismissed, so the
    // key is consumed here either way.
    if (event->key() == Qt::Key_Escape) {
        if (m_barrierDismissible)
            closeWith(QString());
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool OverlayDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        fitToHost();
    // Queued, so that the layout which sent the request can settle before the panel is measured.
    if ((watched == m_panel || watched == m_contentHost) &&
        event->type() == QEvent::LayoutRequest && !m_fitting)
        QMetaObject::invokeMethod(this, &OverlayDialog::fitToHost, Qt::QueuedConnection);
    return QDialog::eventFilter(watched, event);
}

bool OverlayDialog::focusNextPrevChild(bool next)
{
    // Keep Tab inside the dialog: the screen under the backdrop is out of reach.
    QWidget *w = focusWidget() ? focusWidget() : this;
    // Child widgets by default pass Tab up to their parent, so their focus moves arrive here too.
    // The walk ends when it comes round to the focused widget; with none focused there is no such
    // end, and the bound of 512 steps stops it.
    for (int guard = 0; guard < 512; ++guard) {
        w = next ? w->nextInFocusChain() : w->previousInFocusChain();
        if (!w || w == focusWidget())
            break;
        if (isAncestorOf(w) && w->isVisible() && w->isEnabled() &&
            (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return false;
}

} // namespace quillora
