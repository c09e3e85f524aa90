#pragma once

#include <QWidget>

class QHBoxLayout;
class QLabel;
class QToolButton;

namespace quillora {

class Navigator;

/// The title bar of the secondary screens: a back arrow when the navigator can go back, the
/// title, and a thin line below.
class CommonAppBar final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CommonAppBar)

public:
    CommonAppBar(const QString &title, Navigator *navigator, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    QString title() const;
    /// Widgets at the right end of the bar (menus, actions).
    void addTrailingWidget(QWidget *widget);

private:
    void refreshBack();

    Navigator *m_navigator;
    QToolButton *m_back;
    QLabel *m_title;
    QHBoxLayout *m_row;
};

} // namespace quillora
