#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

namespace quillora {

/// An indeterminate circular progress indicator in the primary colour (or a given one).
class ProgressRing final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProgressRing)

public:
    explicit ProgressRing(int diameter = 24, QWidget *parent = nullptr);

    void setColor(const QColor &color);
    void setStrokeWidth(qreal width) { m_stroke = width; }
    QSize sizeHint() const override { return {m_diameter, m_diameter}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int m_diameter;
    qreal m_stroke = 3.0;
    int m_step = 0;
    QColor m_color;
    QTimer m_timer;
};

} // namespace quillora
