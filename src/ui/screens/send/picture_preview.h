#pragma once

#include <QByteArray>
#include <QFrame>
#include <QImage>

#include <qcoro/qcorotask.h>

class QToolButton;

namespace quillora {

/// The picture as the frame will show it: the editor's JPEG in a box of the panel's
/// proportions, on white or black, fitted by cover or contain. The JPEG is decoded off the
/// window's thread.
class PictureBox final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PictureBox)

public:
    explicit PictureBox(QWidget *parent = nullptr);

    /// The picture to show (none: an empty box).
    void setPicture(const QByteArray &jpeg);
    void setLook(bool whiteBackground, bool cover);
    bool isWhiteBackground() const { return m_white; }
    bool isCover() const { return m_cover; }
    /// The decoded picture on show; null until decoded.
    const QImage &picture() const { return m_picture; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QCoro::Task<> decode(QByteArray jpeg, quint64 generation);

    QByteArray m_bytes;
    QImage m_picture;
    quint64 m_generation = 0;
    bool m_white = true;
    bool m_cover = true;
};

/// The preview card of the send-image screen: a toolbar (a green dot, "Preview", and the
/// "Edit", "Replace" and "Remove" buttons) above the picture box.
class PicturePreview final : public QFrame
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PicturePreview)

public:
    explicit PicturePreview(QWidget *parent = nullptr);

    PictureBox *pictureBox() const { return m_box; }
    QToolButton *editButton() const { return m_edit; }
    QToolButton *replaceButton() const { return m_replace; }
    QToolButton *removeButton() const { return m_remove; }
    /// Room the card takes around the picture box: the toolbar and the paddings.
    QSize chrome() const;

Q_SIGNALS:
    void editRequested();
    void replaceRequested();
    void removeRequested();

private:
    PictureBox *m_box;
    QWidget *m_toolbar;
    QToolButton *m_edit;
    QToolButton *m_replace;
    QToolButton *m_remove;
};

} // namespace quillora
