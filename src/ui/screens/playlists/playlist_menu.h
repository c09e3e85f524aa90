#pragma once

#include <QPoint>

#include <functional>

class QMenu;
class QWidget;

namespace quillora {

/// What a playlist's menu offers: "Play", "Stop" (only when given), "Edit" and a red "Delete".
/// "Play" and "Stop" run at once; "Edit" and "Delete" once the menu has closed (they open a
/// screen or a dialog).
struct PlaylistMenuActions
{
    std::function<void()> play;
    std::function<void()> stop{};
    std::function<void()> edit;
    std::function<void()> remove;
};

/// Pops the menu up at `globalPos`, owned by `owner`; it deletes itself once closed.
QMenu *popUpPlaylistMenu(QWidget *owner, QPoint globalPos, PlaylistMenuActions actions);

} // namespace quillora
