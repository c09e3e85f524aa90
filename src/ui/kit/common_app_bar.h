#pragma once

#include <QWidget>

class QHBoxLayout;
class QLabel;
class QToolButton;

namespace quillora {

/// The title bar of the secondary screens: a back arrow (shown while there is somewhere to go
/// back to), the title, and a thin line below. The bar knows no navigation: its arrow asks for
/// "back" with backRequested(), and whoever owns the screens says when it shows.
class CommonAppBar final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CommonAppBar)

public:
    explicit CommonAppBar(const QString &title, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    QString title() const;
    /// Widgets at the right end of the bar (menus, actions).
    void addTrailingWidget(QWidget *widget);
    /// Shows or hides the back arrow.
    void setBackVisible(bool visible);

signals:
    /// The back arrow was pressed.
    void backRequested();

private:
    QToolButton *m_back;
    QLabel *m_title;
    QHBoxLayout *m_row;
};

} // namespace quillora
