#pragma once

#include "kit/overlay_dialog.h"

#include <QString>

class QLabel;
class QPushButton;

namespace quillora {

class SerialNetworkImage;
class ThumbnailService;

/// A picture of the frame full size over a black scrim: as large as 90 % of the window's width
/// and 85 % of its height, zoomable up to four times (wheel, + and -) and movable by dragging
/// when zoomed, with a close button at the top right. The wide layout's viewer has "Play" and
/// "Delete" along the bottom; the compact one has none. A caption above the picture names it
/// for people ("Picture sent 17 Dec 2026, 16:20, landscape") with its file name beneath, or by
/// its file name alone when that is not the optimizer's.
class ImageViewerDialog final : public OverlayDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ImageViewerDialog)

public:
    enum class Outcome { Close };
    Q_ENUM(Outcome)

    ImageViewerDialog(QWidget *anchor, ThumbnailService &thumbnails, const QString &url,
                      const QString &name, bool actions);

    SerialNetworkImage *image() const { return m_image; }
    const QString &pictureName() const { return m_name; }
    QLabel *caption() const { return m_caption; }
    /// The file name under the caption; null when the caption is the file name.
    QLabel *fileNameLabel() const { return m_fileName; }
    QPushButton *playButton() const { return m_play; }
    QPushButton *deleteButton() const { return m_delete; }
    QPushButton *closeButton() const { return m_close; }
    /// The zoom of the picture, 1 to 4.
    double zoom() const;

Q_SIGNALS:
    void playRequested();
    void deleteRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitPicture();

    QString m_name;
    QLabel *m_caption;
    QLabel *m_fileName = nullptr;
    QWidget *m_area;
    SerialNetworkImage *m_image;
    QPushButton *m_play = nullptr;
    QPushButton *m_delete = nullptr;
    QPushButton *m_close;
};

} // namespace quillora
