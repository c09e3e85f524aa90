#pragma once

#include "kit/overlay_dialog.h"

namespace quillora {

/// "About": the application's version and build, the Qt it runs on, and the licences of the
/// libraries it links and the fonts it embeds. Closed with "Close", Escape or Enter.
class AboutDialog final : public OverlayDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AboutDialog)

public:
    enum class Outcome { Close };
    Q_ENUM(Outcome)

    /// One part of the application that is not ours, and the licence it comes under.
    struct Credit
    {
        const char *name;
        const char *use;
        const char *licence;
    };
    /// What the application links and embeds, in the order shown.
    static const QList<Credit> &credits();

    AboutDialog(QWidget *anchor, const QString &version, const QString &build);
};

} // namespace quillora
