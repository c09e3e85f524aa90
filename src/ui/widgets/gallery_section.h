#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QWidget>

class QHBoxLayout;
class QLabel;

namespace quillora {

class SectionCard;

/// The device screen's album section: the frame's albums as a row of tabs in the header, the
/// selected one in the accent colour and underlined, and below them the body where the
/// selected album's pictures go. A view only: the device screen gives it its state.
class GallerySection final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GallerySection)

public:
    /// The section of the wide layout's right-hand column, or the compact card of the narrow
    /// layout's single column. Their tabs look alike.
    enum class Form { Wide, Compact };

    struct State
    {
        Form form = Form::Wide;
        /// The frame is reachable over WiFi; without it the section only says so.
        bool wifiConnected = false;
        /// The tab row stays empty while the album list loads.
        bool isLoadingAlbums = false;
        /// The album records as the frame sent them, in its order.
        QList<QJsonObject> albums{};
        QString selectedAlbum{};

        friend bool operator==(const State &, const State &) = default;
    };

    explicit GallerySection(QWidget *parent = nullptr);

    void setState(const State &state);
    const State &state() const { return m_state; }

    /// The body's text on show, or "" while it shows its content.
    QString message() const;
    /// The album tabs on show, left to right.
    QList<QLabel *> tabs() const;

private:
    void render();
    void rebuildTabs();

    State m_state;
    SectionCard *m_card;
    QHBoxLayout *m_tabs;
};

} // namespace quillora
