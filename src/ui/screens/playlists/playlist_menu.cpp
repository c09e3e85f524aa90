/*
 * Builds a menu from a set of callbacks and shows it without waiting for a choice. The callbacks
 * are moved into connections bound to the menu's owner, so they outlive the call but not the
 * owner.
 */
#include "playlist_menu.h"

#include "theme/app_theme.h"
#include "theme/icons.h"

#include <QMenu>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace quillora {

QMenu *popUpPlaylistMenu(QWidget *owner, QPoint globalPos, PlaylistMenuActions actions)
{
    const ThemeColors &c = AppTheme::current().colors();
    auto *menu = new QMenu(owner);
    menu->setObjectName(u"playlistMenu"_s);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const auto add = [menu](char16_t glyph, const QColor &colour, const QString &text,
                            const QString &name, std::function<void()> run, bool afterClose) {
        QAction *action = menu->addAction(materialIcon(glyph, colour, 20), text);
        action->setObjectName(name);
        // The owner is the connection's context, so nothing runs once it is gone. With
        // `afterClose` the callback waits for the next pass of the event loop, when the menu has
        // finished handling the click, and is dropped if the owner dies before then.
        QObject::connect(action, &QAction::triggered, menu->parent(),
                         [owner = menu->parentWidget(), run = std::move(run), afterClose] {
                             if (afterClose)
                                 QTimer::singleShot(0, owner, run);
                             else
                                 run();
                         });
        return action;
    };
    QAction *play = add(icons::playArrow, c.textPrimary, QMenu::tr("Play"), u"playlistMenuPlay"_s,
                        std::move(actions.play), false);
    // An empty function tests false, which leaves the entry out.
    if (actions.stop)
        add(icons::stop, c.textPrimary, QMenu::tr("Stop"), u"playlistMenuStop"_s,
            std::move(actions.stop), false);
    add(icons::edit, c.textPrimary, QMenu::tr("Edit"), u"playlistMenuEdit"_s,
        std::move(actions.edit), true);
    add(icons::deleteIcon, c.danger, QMenu::tr("Delete"), u"playlistMenuDelete"_s,
        std::move(actions.remove), true);
    menu->setStyleSheet(u"QMenu::item:last { color: %1; }"_s.arg(c.danger.name()));
    menu->popup(globalPos);
    menu->setActiveAction(play);
    return menu;
}

} // namespace quillora
