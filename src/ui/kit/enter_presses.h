#pragma once

class QObject;

namespace quillora::keyboard {

/// Enter and Return press the focused button, whatever its kind: icon buttons, tool buttons
/// with text, links drawn as flat buttons and push buttons that are not a dialog's default,
/// as Space does. (Qt's own buttons answer Enter only when they are push buttons meant for
/// it.) Installed once for the application; safe to call again.
void installEnterPresses();

} // namespace quillora::keyboard
