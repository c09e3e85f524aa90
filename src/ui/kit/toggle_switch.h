#pragma once

#include <QAbstractButton>

namespace quillora {

/// An on/off switch in the application's look: on the dark theme a black thumb on a white track,
/// on the light theme a white thumb on a black track; off, a grey thumb on the border colour.
class ToggleSwitch final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ToggleSwitch)

public:
    explicit ToggleSwitch(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QColor thumbColor() const;
    QColor trackColor() const;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace quillora
