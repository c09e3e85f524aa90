#pragma once

#include <QLabel>

namespace quillora {

/// A one-line label that cuts its text with an ellipsis to the width it is given; text() stays
/// whole, and is the tooltip while the text is cut (unless the label was given a tooltip).
class ElidedLabel final : public QLabel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ElidedLabel)

public:
    explicit ElidedLabel(QWidget *parent = nullptr);

    QSize minimumSizeHint() const override;
    /// What is drawn at the current width.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
};

} // namespace quillora
