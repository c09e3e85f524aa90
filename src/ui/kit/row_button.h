#pragma once

#include <QAbstractButton>
#include <QColor>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace quillora {

/// A row the user activates, the one row of every list the application shows: something at the
/// start (an icon, an initial), a title with an optional subtitle, something at the end, the
/// whole row one button. It takes the keyboard focus; Enter and Space press it; the arrow keys,
/// Home and End move the focus along the rows of the same list. A screen reader reads it as a
/// button named by its title, with the subtitle as its description.
class RowButton : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RowButton)

public:
    explicit RowButton(QWidget *parent = nullptr);

    /// Puts `widget` before the texts (the row takes it over).
    void setLeading(QWidget *widget);
    /// Puts `widget` after the texts (the row takes it over).
    void setTrailing(QWidget *widget);
    void setTitle(const QString &title);
    QString title() const;
    void setSubtitle(const QString &subtitle);
    QLabel *titleLabel() const { return m_title; }
    QLabel *subtitleLabel() const { return m_subtitle; }
    void setPadding(const QMargins &padding);
    void setSpacing(int spacing);
    void setRadius(qreal radius);
    /// A fill and an outline of its own (for a selected option, say); invalid colours for none.
    void setSurface(const QColor &fill, const QColor &outline = {}, qreal outlineWidth = 1);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void childEvent(QChildEvent *event) override;

private:
    RowButton *neighbour(int key) const;

    QHBoxLayout *m_row;
    QVBoxLayout *m_texts;
    QLabel *m_title;
    QLabel *m_subtitle;
    qreal m_radius = 12;
    QColor m_fill;
    QColor m_outline;
    qreal m_outlineWidth = 1;
};

} // namespace quillora
