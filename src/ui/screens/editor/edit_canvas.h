#pragma once

#include "imaging/color_filter.h"

#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace quillora {

class EditSession;

/// The image editor's picture view: the margin colour, the picture laid out in the frame and
/// turned, mirrored, panned and zoomed as the session says, the mask around the frame and its
/// outline. It draws a preview decoded at about the size shown, through the colour filter
/// applied to that preview off the window's thread, with the geometry the renderer uses for
/// "Done" — what the outline shows is what is sent. The mouse pans (drag) and zooms (wheel);
/// with the keyboard focus the arrow keys pan and + and − zoom.
class EditCanvas final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EditCanvas)

public:
    EditCanvas(EditSession &session, int deviceWidth, int deviceHeight, QWidget *parent = nullptr);

    /// The picture to show: a preview (upright, any size) of a picture whose full upright size
    /// is `pictureSize`.
    void setPicture(const QImage &preview, QSizeF pictureSize);
    bool hasPicture() const { return !m_preview.isNull(); }
    QSizeF pictureSize() const { return m_pictureSize; }
    /// The frame's rectangle in the view.
    QRectF frameRect() const;
    /// Whether the preview on show has the current colour filter applied (tests wait for it).
    bool isFilterCurrent() const;

    QSize sizeHint() const override { return {700, 560}; }
    QSize minimumSizeHint() const override { return {240, 200}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void refreshFilter();
    /// Pan and zoom by a gesture that ends after a short pause (wheel, keys).
    void nudge(double scale, QPointF offset);
    void zoomAbout(QPointF point, double factor);

    EditSession &m_session;
    int m_deviceWidth;
    int m_deviceHeight;
    QImage m_preview;
    QSizeF m_pictureSize;
    QImage m_filtered;
    ColorFilter m_filteredWith;
    ColorFilter m_wanted;
    bool m_filtering = false;
    bool m_pointerDown = false;
    QPointF m_lastPointer;
    QTimer m_gestureEnd;
};

} // namespace quillora
