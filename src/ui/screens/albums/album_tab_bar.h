#pragma once

#include <QLabel>
#include <QList>
#include <QPoint>
#include <QScrollArea>
#include <QString>
#include <QStringList>

class QHBoxLayout;

namespace quillora {

/// One album tab: its name, in the accent colour and underlined when selected. A click, Enter or
/// Space chooses it; the arrow keys move along the row; a secondary click, the menu key or
/// Shift+F10 asks for its menu. A screen reader finds a page tab named by the album.
class AlbumTab final : public QLabel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AlbumTab)

public:
    AlbumTab(const QString &name, bool selected);

    const QString &name() const { return m_name; }
    bool isSelected() const { return property("selected").toBool(); }

Q_SIGNALS:
    void chosen(const QString &name);
    void menuRequested(const QString &name, QPoint globalPos);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    QString m_name;
};

/// A row of album tabs that scrolls sideways (by the wheel too) when they do not fit, without a
/// scroll bar. It keeps its height while empty.
class AlbumTabBar final : public QScrollArea
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AlbumTabBar)

public:
    explicit AlbumTabBar(QWidget *parent = nullptr);

    /// Shows a tab per name, `selected` chosen; the keyboard focus stays on the album it was on.
    void setAlbums(const QStringList &names, const QString &selected);
    /// The tabs on show, left to right.
    QList<QLabel *> tabs() const;

Q_SIGNALS:
    void chosen(const QString &name);
    void menuRequested(const QString &name, QPoint globalPos);

protected:
    void wheelEvent(QWheelEvent *event) override;

private:
    QHBoxLayout *m_row;
};

} // namespace quillora
