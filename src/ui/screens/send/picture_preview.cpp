/*
 * Shows an edited JPEG in a rounded box, inside a card with buttons for editing, replacing and
 * removing it. setPicture() stores the bytes, clears the old image and starts decode(), which
 * works on a pool thread and hands its result back to be painted. A generation counter ties each
 * decode to the call that started it, so late results are dropped. The card does not size the box
 * itself: its owner does, using chrome() to learn how much room the rest takes.
 */
#include "picture_preview.h"

#include "theme/app_theme.h"
#include "theme/icons.h"
#include "utils/async.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace quillora {

namespace {

const QColor previewGreen(0x4C, 0xAF, 0x50);
constexpr int cardPadding = 16;
constexpr int toolbarGap = 12;

/// An icon-only tool button that Enter presses as Space does.
class IconButton final : public QToolButton
{
public:
    IconButton(const QString &name, QWidget *parent)
        : QToolButton(parent)
    {
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setAutoRaise(true);
        setIconSize(QSize(20, 20));
        setFixedSize(36, 36);
        setToolTip(name);
        setAccessibleName(name); // the icon is no name
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // The number pad's Enter carries KeypadModifier, hence the mask; with any other modifier
        // the key goes to the base class.
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
            (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            click();
            event->accept();
            return;
        }
        QToolButton::keyPressEvent(event);
    }
};

QImage decodeNow(const QByteArray &bytes)
{
    // QImage, unlike QPixmap, may be used outside the GUI thread. Bytes that cannot be read leave
    // it null, and the box then shows its background alone.
    QImage image;
    image.loadFromData(bytes);
    return image;
}

} // namespace

// The picture box -----------------------------------------------------------------------------

PictureBox::PictureBox(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"pictureBox"_s);
    setAccessibleName(tr("Preview"));
}

void PictureBox::setPicture(const QByteArray &jpeg)
{
    // Callers may pass the same picture at every redraw: bytes that are already decoded, or none
    // again, cost nothing here.
    if (jpeg == m_bytes && (!m_picture.isNull() || jpeg.isEmpty()))
        return;
    m_bytes = jpeg;
    m_picture = QImage();
    // Raised for an empty picture too, so that a decode still running cannot bring a removed
    // picture back. If A starts as 1 and B as 2, A finishing last finds 2 and is dropped.
    const quint64 generation = ++m_generation;
    update();
    if (!jpeg.isEmpty())
        startDetached(decode(jpeg, generation), u"preview decode"_s);
}

QCoro::Task<> PictureBox::decode(QByteArray jpeg, quint64 generation)
{
    // The box can be destroyed while the decode runs, so self is tested before any member is read.
    // The bytes are taken by value because the coroutine outlives the caller's reference.
    QPointer<PictureBox> self(this);
    QImage image = co_await QtConcurrent::run(decodeNow, jpeg);
    // A newer picture (or none) may have been set meanwhile.
    if (!self || generation != m_generation)
        co_return;
    m_picture = std::move(image);
    update();
}

void PictureBox::setLook(bool whiteBackground, bool cover)
{
    // The look affects painting alone, so a change repaints without decoding again.
    if (whiteBackground == m_white && cover == m_cover)
        return;
    m_white = whiteBackground;
    m_cover = cover;
    update();
}

void PictureBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 8, 8);
    painter.setClipPath(clip);
    painter.fillRect(rect(), m_white ? Qt::white : Qt::black);
    if (m_picture.isNull())
        return;
    // The JPEG already has the panel's proportions, so both fits fill the box; cover crops any
    // rounding difference, contain leaves it to the background.
    const QSizeF picture = m_picture.size();
    const double sx = width() / picture.width();
    const double sy = height() / picture.height();
    // For a box of 300 by 400 and a picture of 600 by 1000 the factors are 0.5 and 0.4. Cover
    // takes 0.5 and draws 300 by 500, with 50 cut off above and below; contain takes 0.4 and draws
    // 240 by 400, with 30 of background on either side.
    const double scale = m_cover ? std::max(sx, sy) : std::min(sx, sy);
    const QSizeF drawn = picture * scale;
    const QRectF target((width() - drawn.width()) / 2.0, (height() - drawn.height()) / 2.0,
                        drawn.width(), drawn.height());
    painter.drawImage(target, m_picture);
}

// The preview card ----------------------------------------------------------------------------

PicturePreview::PicturePreview(QWidget *parent)
    : QFrame(parent)
    , m_box(new PictureBox(this))
    , m_toolbar(new QWidget(this))
    , m_edit(new IconButton(tr("Edit"), m_toolbar))
    , m_replace(new IconButton(tr("Replace"), m_toolbar))
    , m_remove(new IconButton(tr("Remove"), m_toolbar))
{
    // The buttons are created as children of m_toolbar, so it has to be initialised before them.
    setObjectName(u"picturePreview"_s);
    setProperty("role", u"card"_s);
    m_edit->setObjectName(u"previewEdit"_s);
    m_replace->setObjectName(u"previewReplace"_s);
    m_remove->setObjectName(u"previewRemove"_s);

    auto *row = new QHBoxLayout(m_toolbar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    auto *dot = new QWidget(m_toolbar);
    dot->setFixedSize(8, 8);
    dot->setStyleSheet(u"background: %1; border-radius: 4px;"_s.arg(previewGreen.name()));
    row->addWidget(dot);
    row->addSpacing(4);
    auto *label = new QLabel(tr("Preview"), m_toolbar);
    AppTheme::followText(label, 14, &ThemeColors::textPrimary, 600);
    row->addWidget(label);
    row->addStretch(1);
    row->addWidget(m_edit);
    row->addWidget(m_replace);
    row->addWidget(m_remove);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(cardPadding, cardPadding - 4, cardPadding, cardPadding);
    column->setSpacing(toolbarGap);
    column->addWidget(m_toolbar);
    column->addWidget(m_box, 0, Qt::AlignHCenter);

    // An icon is made in one fixed colour, so the three are built in a callback tied to the theme
    // instead of once.
    AppTheme::follow(this, [this] {
        const ThemeColors &c = AppTheme::current().colors();
        m_edit->setIcon(materialIcon(icons::edit, c.textPrimary, 20));
        m_replace->setIcon(materialIcon(icons::swapHoriz, c.textPrimary, 20));
        m_remove->setIcon(materialIcon(icons::deleteIcon, AppTheme::error, 20));
    });

    connect(m_edit, &QToolButton::clicked, this, &PicturePreview::editRequested);
    connect(m_replace, &QToolButton::clicked, this, &PicturePreview::replaceRequested);
    connect(m_remove, &QToolButton::clicked, this, &PicturePreview::removeRequested);
}

QSize PicturePreview::chrome() const
{
    // The card's border (from the style sheet), its paddings, the toolbar and the gap below it.
    const QMargins border = contentsMargins();
    const QMargins padding = layout()->contentsMargins();
    // With no border and a toolbar 36 high this gives 16 + 16 = 32 wide and 12 + 16 + 36 + 12 = 76
    // high. The gap is the column's spacing, so both must use toolbarGap.
    return {border.left() + border.right() + padding.left() + padding.right(),
            border.top() + border.bottom() + padding.top() + padding.bottom() +
                m_toolbar->sizeHint().height() + toolbarGap};
}

} // namespace quillora
