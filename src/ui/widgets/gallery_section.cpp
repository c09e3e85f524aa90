#include "gallery_section.h"

#include "theme/app_theme.h"
#include "widgets/section_card.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

using namespace Qt::StringLiterals;

namespace quillora {

namespace {

/// The header's row of tabs: it scrolls sideways when the albums do not fit, with the wheel
/// as well, and shows no scroll bar in the header.
class TabStrip final : public QScrollArea
{
public:
    explicit TabStrip(QWidget *content)
    {
        setObjectName(u"albumTabStrip"_s);
        setWidgetResizable(true);
        setFrameShape(QFrame::NoFrame);
        setFocusPolicy(Qt::NoFocus);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        viewport()->setAutoFillBackground(false);
        content->setAttribute(Qt::WA_TranslucentBackground);
        setWidget(content);
    }

protected:
    void wheelEvent(QWheelEvent *event) override
    {
        // Tabs that all fit leave the wheel to the column around them.
        if (horizontalScrollBar()->maximum() == 0) {
            event->ignore();
            return;
        }
        const QPoint delta = event->angleDelta();
        const int steps = qAbs(delta.x()) > qAbs(delta.y()) ? delta.x() : delta.y();
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - steps / 2);
        event->accept();
    }
};

QLabel *makeTab(const QString &name, bool selected)
{
    auto *tab = new QLabel;
    tab->setObjectName(u"albumTab"_s);
    tab->setTextFormat(Qt::PlainText); // names come from the frame
    tab->setText(name);
    AppTheme::followStyle(tab, [selected](const ThemeColors &c) {
        // Every tab has the underline's height, so the selection does not move the text.
        return selected ? u"font-size: 14px; font-weight: 500; color: %1;"
                          " border-bottom: 2px solid %1; padding: 4px 2px;"_s.arg(c.primary.name())
                        : u"font-size: 14px; color: %1;"
                          " border-bottom: 2px solid transparent; padding: 4px 2px;"_s.arg(
                              c.textTertiary.name());
    });
    return tab;
}

} // namespace

GallerySection::GallerySection(QWidget *parent)
    : QWidget(parent)
    , m_card(new SectionCard(tr("Album"), this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_card);

    auto *tabRow = new QWidget;
    m_tabs = new QHBoxLayout(tabRow);
    m_tabs->setContentsMargins(12, 0, 0, 0);
    m_tabs->setSpacing(16);
    m_tabs->addStretch(1);
    // As tall empty as with its tabs: the header keeps its height while the list loads.
    tabRow->setMinimumHeight(QFontMetrics(AppTheme::plainFont(14)).height() + 10);
    m_card->addHeaderWidget(new TabStrip(tabRow), 1);

    // The selected album's pictures go here; until they are loaded the body stays empty.
    auto *body = new QWidget;
    body->setObjectName(u"albumBody"_s);
    m_card->setContent(body);
    render();
}

void GallerySection::setState(const State &state)
{
    if (state == m_state)
        return;
    m_state = state;
    render();
}

QString GallerySection::message() const
{
    return m_card->message();
}

QList<QLabel *> GallerySection::tabs() const
{
    QList<QLabel *> shown;
    for (int i = 0; i < m_tabs->count(); ++i) {
        if (auto *tab = qobject_cast<QLabel *>(m_tabs->itemAt(i)->widget()))
            shown.append(tab);
    }
    return shown;
}

void GallerySection::render()
{
    rebuildTabs();
    if (!m_state.wifiConnected)
        m_card->showOffWifi();
    else
        m_card->showContent();
}

void GallerySection::rebuildTabs()
{
    while (m_tabs->count() > 1) {
        QLayoutItem *item = m_tabs->takeAt(0);
        delete item->widget();
        delete item;
    }
    if (!m_state.wifiConnected || m_state.isLoadingAlbums)
        return;
    int at = 0;
    for (const QJsonObject &album : m_state.albums) {
        const QString name = album.value(u"name").toString();
        if (name.isEmpty())
            continue; // nothing to show for it, and nothing to select by
        m_tabs->insertWidget(at++, makeTab(name, name == m_state.selectedAlbum));
    }
}

} // namespace quillora
