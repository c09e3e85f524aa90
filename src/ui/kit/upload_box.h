#pragma once

#include <QAbstractButton>
#include <QStringList>

namespace quillora {

/// The empty picture area of the send-image screen: a large button that asks for a picture
/// ("Add Image", "Click to browse or drag & drop", the formats taken) and a drop target for files
/// dragged from the desktop. While files hover over it, it is tinted with a thicker accent
/// border and reads "Release to add". Enter and Space press it, as a click does.
class UploadBox final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UploadBox)

public:
    explicit UploadBox(QWidget *parent = nullptr);

    /// Files hover over the box.
    bool isDragging() const { return m_dragging; }
    /// The title on show: "Add Image", or "Release to add" while dragging.
    QString title() const;

    QSize sizeHint() const override { return {500, 400}; }
    QSize minimumSizeHint() const override { return {240, 280}; }

Q_SIGNALS:
    /// Files were dropped on the box: their local paths in the order they came, possibly none.
    void filesDropped(const QStringList &paths);

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void setDragging(bool dragging);

    bool m_dragging = false;
    bool m_hovered = false;
};

} // namespace quillora
