#pragma once

#include "kit/overlay_dialog.h"
#include "models/update_info.h"

#include <QUrl>

#include <functional>

namespace quillora {

/// "v… Available": what a newer desktop application brings, with "Later" (Escape) and
/// "Download" (Enter).
class UpdateDialog final : public OverlayDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UpdateDialog)

public:
    enum class Outcome { Later, Download };
    Q_ENUM(Outcome)

    /// Links in the notes go to `openLink`.
    UpdateDialog(QWidget *anchor, const UpdateInfo &info,
                 std::function<void(const QUrl &)> openLink);
};

} // namespace quillora
