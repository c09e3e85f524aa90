#pragma once

#include <QFrame>

class QLabel;
class QPushButton;

namespace quillora {

class PendingPictures;

/// A strip that says how many pictures wait for a frame (handed over by "Open With" or a later
/// launch) and offers to let them go; on a frame's screen it also offers to send them. Hidden
/// while nothing waits.
class WaitingPicturesBar final : public QFrame
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WaitingPicturesBar)

public:
    enum class Place {
        Discovery, ///< no frame yet: the pictures wait for the user to choose one
        Frame,     ///< a frame's screen: "Send" hands them to its send flow
    };

    WaitingPicturesBar(PendingPictures &pending, Place place, QWidget *parent = nullptr);

    QString text() const;
    QPushButton *sendButton() const { return m_send; }
    QPushButton *clearButton() const { return m_clear; }

Q_SIGNALS:
    /// "Send" was pressed (Place::Frame only).
    void sendRequested();

private:
    void render();

    PendingPictures &m_pending;
    Place m_place;
    QLabel *m_text;
    QPushButton *m_send;
    QPushButton *m_clear;
};

} // namespace quillora
