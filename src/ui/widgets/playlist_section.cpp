#include "playlist_section.h"

#include "theme/app_theme.h"
#include "theme/icons.h"
#include "widgets/elided_label.h"
#include "widgets/scroll_column.h"
#include "widgets/section_card.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace quillora {

namespace {

// The same green as the status card's "Connected": on this screen green means "live".
const QColor playingGreen(0x4C, 0xAF, 0x50);
constexpr int dotSize = 8;

/// The small green dot of the playlist the frame plays. Rows that are not playing keep its
/// place empty, so that all names start at the same indent.
class PlayingDot final : public QWidget
{
public:
    explicit PlayingDot(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(u"playingDot"_s);
        setFixedSize(dotSize, dotSize);
        QSizePolicy policy = sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        setSizePolicy(policy);
        // The dot is the only sign of it; a screen reader gets it in words.
        setAccessibleName(PlaylistSection::tr("Playing"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(playingGreen);
        painter.drawEllipse(rect());
    }
};

/// One playlist: dot, icon, name cut with an ellipsis. The playing one sits on a tint of the
/// accent colour and draws icon and name in it. Not a control (yet): it takes no focus.
class PlaylistRow final : public QWidget
{
public:
    PlaylistRow(const QString &name, bool playing)
        : m_playing(playing)
    {
        setObjectName(u"playlistRow"_s);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 8, 12, 8);
        row->setSpacing(10);
        auto *dot = new PlayingDot(this);
        dot->setVisible(playing);
        row->addWidget(dot);
        auto *icon = new IconLabel(icons::playlistPlay, 20, this);
        icon->followColor(playing ? &ThemeColors::primary : &ThemeColors::textSecondary);
        row->addWidget(icon);
        auto *label = new ElidedLabel(this);
        label->setObjectName(u"playlistName"_s);
        label->setText(name);
        AppTheme::followText(label, 14, playing ? &ThemeColors::primary : &ThemeColors::textPrimary,
                             playing ? 500 : 0);
        row->addWidget(label, 1);
        if (playing)
            AppTheme::follow(this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!m_playing)
            return;
        QColor tint = AppTheme::current().colors().primary;
        tint.setAlphaF(0.08f);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tint);
        painter.drawRoundedRect(rect(), 8, 8);
    }

private:
    bool m_playing;
};

} // namespace

PlaylistSection::PlaylistSection(QWidget *parent)
    : QWidget(parent)
    , m_card(new SectionCard(tr("Playlist"), this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_card);
    render(true);
}

void PlaylistSection::setState(const State &state)
{
    if (state == m_state)
        return;
    const bool formChanged = state.form != m_state.form;
    m_state = state;
    render(formChanged);
}

bool PlaylistSection::isPlaylistPlaying(const QString &name) const
{
    return m_state.playType == playlistPlayType && m_state.playlist == name;
}

QString PlaylistSection::displayName(const QJsonObject &playlist)
{
    const QString name = playlist.value(u"name").toString();
    return name.isEmpty() ? tr("Unknown") : name;
}

QString PlaylistSection::message() const
{
    return m_card->message();
}

bool PlaylistSection::isLoadingShown() const
{
    return m_card->isLoadingShown();
}

QList<QWidget *> PlaylistSection::rows() const
{
    QList<QWidget *> shown;
    for (int i = 0; i < m_rows->count(); ++i) {
        if (QWidget *row = m_rows->itemAt(i)->widget())
            shown.append(row);
    }
    return shown;
}

void PlaylistSection::render(bool formChanged)
{
    if (formChanged) {
        // The wide form's list scrolls inside its share of the column; the compact form grows
        // with its few rows inside the screen's own scrolling column.
        auto *list = new QWidget;
        m_rows = new QVBoxLayout(list);
        m_rows->setContentsMargins(0, 0, 0, 0);
        m_rows->setSpacing(4);
        QWidget *content = list;
        if (m_state.form == Form::Wide)
            content = makeScrollColumn(list, nullptr);
        m_card->setContent(content);
    }
    rebuildRows();
    if (!m_state.wifiConnected)
        m_card->showOffWifi();
    else if (m_state.isLoadingPlaylists)
        m_card->showLoading();
    else if (m_state.playlists.isEmpty())
        m_card->showMessage(tr("No playlists"));
    else
        m_card->showContent();
}

void PlaylistSection::rebuildRows()
{
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const qsizetype count = m_state.form == Form::Compact
                                ? std::min<qsizetype>(m_state.playlists.size(), compactMaxRows)
                                : m_state.playlists.size();
    for (qsizetype i = 0; i < count; ++i) {
        const QJsonObject &playlist = m_state.playlists.at(i);
        const QJsonValue name = playlist.value(u"name");
        // A record without a name of its own is never the one playing.
        const bool playing =
            name.isString() && !name.toString().isEmpty() && isPlaylistPlaying(name.toString());
        m_rows->addWidget(new PlaylistRow(displayName(playlist), playing));
    }
    m_rows->addStretch(1);
}

} // namespace quillora
