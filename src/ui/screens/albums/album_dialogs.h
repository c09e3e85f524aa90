#pragma once

#include "kit/overlay_dialog.h"

#include <QString>

#include <optional>

class QLabel;
class QSlider;

namespace quillora {

/// "Play Album": plays an album as a slideshow on the frame, with the seconds per picture on a
/// slider (10 to 300, starting at 60).
class PlayAlbumDialog final : public OverlayDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PlayAlbumDialog)

public:
    enum class Outcome { Cancel, Play };
    Q_ENUM(Outcome)

    PlayAlbumDialog(QWidget *anchor, const QString &album);

    /// Shows the dialog and waits: the seconds per picture after "Play", none otherwise.
    QCoro::Task<std::optional<int>> choose();

    int duration() const { return m_duration; }
    QSlider *slider() const { return m_slider; }

private:
    int m_duration;
    QSlider *m_slider;
    QLabel *m_value;
};

} // namespace quillora
