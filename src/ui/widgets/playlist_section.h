#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QWidget>

class QVBoxLayout;

namespace quillora {

class SectionCard;

/// The device screen's playlist section: the frame's playlists, one row each (a green dot on
/// the one the frame plays, an icon, the name), a spinner while they load, or "No playlists".
/// The wide form scrolls through all of them; the compact form of the narrow layout shows the
/// first five. A view only: the device screen gives it its state.
class PlaylistSection final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PlaylistSection)

public:
    enum class Form { Wide, Compact };

    struct State
    {
        Form form = Form::Wide;
        /// The frame is reachable over WiFi; without it the section only says so.
        bool wifiConnected = false;
        bool isLoadingPlaylists = false;
        /// The playlist records as the frame sent them, in its order.
        QList<QJsonObject> playlists{};
        /// The frame's play state, as its record holds it.
        qint64 playType = 0;
        QString playlist{};

        friend bool operator==(const State &, const State &) = default;
    };

    /// The frame's play type while it plays a playlist.
    static constexpr qint64 playlistPlayType = 2;
    /// How many playlists the compact form shows at most.
    static constexpr int compactMaxRows = 5;

    explicit PlaylistSection(QWidget *parent = nullptr);

    void setState(const State &state);
    const State &state() const { return m_state; }

    /// The frame plays the playlist named `name`.
    bool isPlaylistPlaying(const QString &name) const;
    /// The name a row shows for `playlist`: its "name", or "Unknown" when it has none.
    static QString displayName(const QJsonObject &playlist);

    /// The body's text on show, or "" while it shows rows or the spinner.
    QString message() const;
    bool isLoadingShown() const;
    /// The rows on show, top to bottom.
    QList<QWidget *> rows() const;

private:
    void render(bool formChanged);
    void rebuildRows();

    State m_state;
    SectionCard *m_card;
    QVBoxLayout *m_rows = nullptr;
};

} // namespace quillora
