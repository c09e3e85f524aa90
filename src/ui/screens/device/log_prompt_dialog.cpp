/*
 * Fills the dialog with its fixed text and three buttons, each tied to its own outcome; it stores
 * no answer and switches nothing on itself, which is left to the caller.
 */
#include "log_prompt_dialog.h"

using namespace Qt::StringLiterals;

namespace quillora {

LogPromptDialog::LogPromptDialog(QWidget *anchor)
    : OverlayDialog(anchor)
{
    setObjectName(u"logPromptDialog"_s);
    setTitle(tr("Enable Device Logging?"));
    addText(tr("Enabling logs helps diagnose issues and improve product quality.\n\n"
               "Logs are stored locally on the device only and are never uploaded."));
    addButton(tr("Don't remind me"), Outcome::Dismiss);
    addButton(tr("Cancel"), Outcome::Cancel);
    addButton(tr("Enable"), Outcome::Enable, ButtonRole::Primary);
}

} // namespace quillora
