/*
 * Shows a strip with the number of pending pictures and buttons to send or clear them. The strip
 * keeps no list of its own: Clear acts on the shared PendingPictures, whose changed() signal leads
 * to render(), and render() reads the files afresh. Send goes out as sendRequested(), so the
 * sending itself is left to whoever listens.
 */
#include "waiting_pictures_bar.h"

#include "session/pending_pictures.h"
#include "theme/app_theme.h"
#include "theme/icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace quillora {

// `pending` is held by reference, so it has to outlive the strip.
WaitingPicturesBar::WaitingPicturesBar(PendingPictures &pending, Place place, QWidget *parent)
    : QFrame(parent)
    , m_pending(pending)
    , m_place(place)
    , m_text(new QLabel(this))
    , m_send(new QPushButton(tr("Send"), this))
    , m_clear(new QPushButton(tr("Clear"), this))
{
    setObjectName(u"waitingPicturesBar"_s);
    setProperty("role", u"card"_s);
    m_text->setObjectName(u"waitingPicturesText"_s);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_send->setObjectName(u"sendWaitingPictures"_s);
    m_clear->setObjectName(u"clearWaitingPictures"_s);
    m_clear->setProperty("variant", u"text"_s);
    for (QPushButton *button : {m_send, m_clear}) {
        button->setCursor(Qt::PointingHandCursor);
        button->setAutoDefault(true); // Enter presses it, as Space does
    }
    // With no frame chosen there is nothing to send to. The button still exists, so sendButton()
    // is never null, and render() leaves its visibility alone.
    m_send->setVisible(place == Place::Frame);

    auto *icon = new IconLabel(icons::photoLibrary, 24, this);
    icon->followColor(&ThemeColors::primary);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 8, 8);
    row->setSpacing(12);
    row->addWidget(icon);
    row->addWidget(m_text, 1);
    row->addWidget(m_send);
    row->addWidget(m_clear);

    connect(m_send, &QPushButton::clicked, this, &WaitingPicturesBar::sendRequested);
    connect(m_clear, &QPushButton::clicked, &m_pending, &PendingPictures::clear);
    connect(&m_pending, &PendingPictures::changed, this, &WaitingPicturesBar::render);
    // changed() tells of later changes; this first call covers pictures that were waiting before
    // the strip was made.
    render();
}

QString WaitingPicturesBar::text() const
{
    return m_text->text();
}

void WaitingPicturesBar::render()
{
    const int count = int(m_pending.files().size());
    setVisible(count > 0);
    // An empty list leaves the label as it was, so text() can still return the last count while
    // the strip is hidden.
    if (count == 0)
        return;
    if (m_place == Place::Discovery)
        m_text->setText(count == 1
                            ? tr("1 picture is waiting to be sent. Choose a frame to send it.")
                            : tr("%1 pictures are waiting to be sent. Choose a frame to send "
                                 "them.")
                                  .arg(count));
    else
        m_text->setText(count == 1
                            ? tr("1 picture is waiting to be sent to this frame.")
                            : tr("%1 pictures are waiting to be sent to this frame.").arg(count));
    m_clear->setAccessibleName(tr("Clear the waiting pictures"));
    m_send->setAccessibleName(tr("Send the waiting pictures"));
    setToolTip(m_pending.files().join(u'\n'));
}

} // namespace quillora
