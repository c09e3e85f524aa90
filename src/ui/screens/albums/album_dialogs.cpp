/*
 * Asks for the seconds per picture of an album's slideshow and hands them back through a
 * coroutine. The slider drives m_duration and both descriptions of it, the visible one and the
 * spoken one; choose() turns the button pressed into a value or nothing.
 */
#include "album_dialogs.h"

#include "session/albums_session.h"
#include "theme/app_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>

#include <cmath>

using namespace Qt::StringLiterals;

namespace quillora {

PlayAlbumDialog::PlayAlbumDialog(QWidget *anchor, const QString &album)
    : OverlayDialog(anchor)
    , m_duration(AlbumsSession::defaultPlayDuration)
    , m_slider(new QSlider(Qt::Horizontal, panel()))
    , m_value(new QLabel(panel()))
{
    setObjectName(u"playAlbumDialog"_s);
    setTitle(tr("Play Album"));
    addText(tr("Play \"%1\" as slideshow").arg(album));

    auto *row = new QHBoxLayout;
    auto *label = new QLabel(tr("Duration: "), panel());
    AppTheme::followText(label, 14, &ThemeColors::textPrimary);
    label->setBuddy(m_slider);
    m_slider->setObjectName(u"durationSlider"_s);
    // The range comes before the value: a slider clamps what it is given to its current range,
    // which is 0 to 99 by default.
    m_slider->setRange(AlbumsSession::minPlayDuration, AlbumsSession::maxPlayDuration);
    m_slider->setValue(m_duration);
    m_slider->setSingleStep(1);
    m_slider->setPageStep(10);
    m_slider->setAccessibleName(tr("Duration"));
    m_slider->setCursor(Qt::PointingHandCursor);
    m_value->setObjectName(u"durationValue"_s);
    // Room kept for the digits, so that going from "60s" to "300s" does not shift the slider.
    m_value->setMinimumWidth(40);
    m_value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    AppTheme::followText(m_value, 14, &ThemeColors::textPrimary, 600);
    const auto show = [this](int seconds) {
        m_duration = seconds;
        m_value->setText(QString::number(seconds) + u's');
        m_slider->setAccessibleDescription(tr("%1 seconds").arg(seconds));
    };
    // The slider got its value before the signal was connected, so the first text has to be set by
    // hand.
    show(m_duration);
    connect(m_slider, &QSlider::valueChanged, this, show);
    row->addWidget(label);
    row->addWidget(m_slider, 1);
    row->addWidget(m_value);
    contentLayout()->addLayout(row);

    setEscapeButton(addButton(tr("Cancel"), Outcome::Cancel));
    addButton(tr("Play"), Outcome::Play, ButtonRole::Primary);
    setInitialFocus(m_slider);
}

QCoro::Task<std::optional<int>> PlayAlbumDialog::choose()
{
    // The callback copies the duration into this coroutine's own variable, so the code after the
    // wait reads no member of the dialog.
    int chosen = m_duration;
    std::function<void()> read = [this, &chosen] { chosen = m_duration; };
    const std::optional<Outcome> outcome = co_await run<Outcome>(std::move(read));
    if (outcome != Outcome::Play)
        co_return std::nullopt;
    co_return chosen;
}

} // namespace quillora
