#pragma once

#include "kit/overlay_dialog.h"
#include "providers/theme_provider.h"

#include <QPointer>

namespace quillora {

/// "Appearance": System, Light or Dark. Follows the theme holder while open; a tap on an option
/// (or Space, with the arrow keys moving between them) stores it without closing the dialog.
class AppearanceDialog final : public OverlayDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppearanceDialog)

public:
    enum class Outcome { Done };
    Q_ENUM(Outcome)

    AppearanceDialog(QWidget *anchor, ThemeProvider &themeProvider);

    /// The option rows, in the order System, Light, Dark.
    QList<QWidget *> options() const { return m_options; }

private:
    void render();

    QPointer<ThemeProvider> m_themeProvider;
    QList<QWidget *> m_options;
};

} // namespace quillora
