#pragma once

#include "kit/elided_label.h"
#include "kit/overlay_dialog.h"
#include "pictures/picture_grid.h"

#include <QAbstractScrollArea>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextDocument>
#include <QToolButton>

#include <algorithm>

namespace quillora::test {

/// What a person would see cut on the window as it is laid out now: a label's or a button's text
/// that does not fit its width (unless it is shortened on purpose with an ellipsis and a
/// tooltip), a text or button cut off by the box around it or by the window's edge, a dialog
/// that leaves the window, and picture tiles narrower than `minimumTile`.
class LayoutAudit
{
public:
    static constexpr int minimumTile = 96;

    /// Every problem on `window` now; `where` starts each line ("800x600 dark, the editor").
    static QStringList problemsOf(QWidget &window, const QString &where)
    {
        LayoutAudit audit(window, where);
        audit.walk(&window);
        for (OverlayDialog *dialog : OverlayDialog::openDialogs(&window))
            audit.checkDialog(dialog);
        return audit.m_problems;
    }

private:
    LayoutAudit(QWidget &window, QString where)
        : m_window(window)
        , m_where(std::move(where))
    {}

    static bool isGlyph(const QString &text)
    {
        return std::any_of(text.cbegin(), text.cend(),
                           [](QChar c) { return c.unicode() >= 0xE000 && c.unicode() <= 0xF8FF; });
    }

    static QString sizeText(QSize size)
    {
        return QString::number(size.width()) + QLatin1Char('x') + QString::number(size.height());
    }

    QString describe(const QWidget *w, const QString &text) const
    {
        return QStringLiteral("%1: %2 %3 \"%4\"")
            .arg(m_where, QString::fromLatin1(w->metaObject()->className()), w->objectName(),
                 text.left(40));
    }

    /// The part of `w` not cut off by the boxes around it; `scrolled` tells whether a scrolling
    /// area's viewport did the cutting (content that scrolls into view).
    QRect visiblePart(const QWidget *w, bool *scrolled) const
    {
        QRect visible(w->mapTo(&m_window, QPoint(0, 0)), w->size());
        *scrolled = false;
        for (const QWidget *p = w->parentWidget(); p; p = p->parentWidget()) {
            const QRect box(p == &m_window ? QPoint(0, 0) : p->mapTo(&m_window, QPoint(0, 0)),
                            p->size());
            const QRect before = visible;
            visible &= box;
            if (visible != before) {
                auto *area = qobject_cast<const QAbstractScrollArea *>(p->parentWidget());
                if (area && area->viewport() == p)
                    *scrolled = true;
            }
            if (p == &m_window)
                break;
        }
        return visible;
    }

    void walk(QWidget *w)
    {
        if (!w->isVisible())
            return;
        if (w != &m_window)
            check(w);
        for (QObject *child : w->children())
            if (child->isWidgetType())
                walk(static_cast<QWidget *>(child));
    }

    void check(QWidget *w)
    {
        if (w->objectName() == QLatin1String("themeCrossFade") ||
            w->objectName() == QLatin1String("focusRing"))
            return;
        if (auto *grid = qobject_cast<PictureGrid *>(w)) {
            if (grid->model() && grid->model()->rowCount() > 0 && grid->tileSize() < minimumTile)
                m_problems.append(describe(w, QString()) + QStringLiteral(" tiles are ") +
                                  QString::number(grid->tileSize()) + QStringLiteral(" px wide"));
            return;
        }
        QString text;
        int needed = 0;
        int available = 0;
        if (auto *label = qobject_cast<QLabel *>(w)) {
            text = label->text();
            if (text.isEmpty() || isGlyph(text) || !label->pixmap().isNull())
                return;
            const bool rich = label->textFormat() == Qt::RichText ||
                              (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
            if (rich) {
                QTextDocument document;
                document.setDefaultFont(label->font());
                document.setHtml(text);
                text = document.toPlainText();
            }
            const QFontMetrics metrics = label->fontMetrics();
            available =
                label->contentsRect().width() - 2 * label->margin() - std::max(0, label->indent());
            if (qobject_cast<ElidedLabel *>(label)) {
                // Shortened on purpose, with the whole text as its tooltip.
                return checkPlace(w, text);
            } else if (label->wordWrap()) {
                // Wrapped text is cut only inside a word, or when it has no room for its lines.
                for (const QString &line : text.split(QLatin1Char('\n')))
                    for (const QString &word : line.split(QLatin1Char(' '), Qt::SkipEmptyParts))
                        needed = std::max(needed, metrics.horizontalAdvance(word));
                if (needed <= available && label->hasHeightForWidth() &&
                    label->height() + 2 < label->heightForWidth(label->width())) {
                    m_problems.append(describe(w, text) + QStringLiteral(" needs ") +
                                      QString::number(label->heightForWidth(label->width())) +
                                      QStringLiteral(" px of height, has ") +
                                      QString::number(label->height()));
                    return;
                }
            } else {
                for (const QString &line : text.split(QLatin1Char('\n')))
                    needed = std::max(needed, metrics.horizontalAdvance(line));
            }
        } else if (auto *button = qobject_cast<QPushButton *>(w)) {
            text = button->text();
            text.remove(QLatin1Char('&'));
            if (text.isEmpty() || isGlyph(text))
                return checkPlace(w, button->accessibleName());
            QStyleOptionButton option;
            option.initFrom(button);
            option.text = text;
            option.icon = button->icon();
            option.iconSize = button->iconSize();
            if (button->isDefault())
                option.features |= QStyleOptionButton::DefaultButton;
            if (button->autoDefault())
                option.features |= QStyleOptionButton::AutoDefaultButton;
            available = button->style()
                            ->subElementRect(QStyle::SE_PushButtonContents, &option, button)
                            .width();
            needed = button->fontMetrics().horizontalAdvance(text) +
                     (button->icon().isNull() ? 0 : button->iconSize().width() + 4);
        } else if (auto *tool = qobject_cast<QToolButton *>(w)) {
            text = tool->text();
            if (tool->toolButtonStyle() == Qt::ToolButtonIconOnly || text.isEmpty() ||
                isGlyph(text))
                return checkPlace(w, tool->accessibleName());
            needed = tool->sizeHint().width();
            available = tool->width() + 2;
        } else if (auto *other = qobject_cast<QAbstractButton *>(w)) {
            return checkPlace(other, other->text());
        } else {
            return;
        }
        if (needed > available)
            m_problems.append(describe(w, text) + QStringLiteral(" needs ") +
                              QString::number(needed) + QStringLiteral(" px, has ") +
                              QString::number(available));
        else
            checkPlace(w, text);
    }

    /// A text or control that the box around it, or the window's edge, cuts off.
    void checkPlace(QWidget *w, const QString &text)
    {
        bool scrolled = false;
        const QRect visible = visiblePart(w, &scrolled);
        if (visible.isEmpty() || scrolled)
            return; // out of sight in a scrolling area, or not on show at all
        if (visible.size() != w->size())
            m_problems.append(describe(w, text) + QStringLiteral(" is cut to ") +
                              sizeText(visible.size()) + QStringLiteral(" of ") +
                              sizeText(w->size()));
    }

    void checkDialog(OverlayDialog *dialog)
    {
        const QRect panel(dialog->panel()->mapTo(&m_window, QPoint(0, 0)), dialog->panel()->size());
        if (!m_window.rect().contains(panel))
            m_problems.append(m_where + QStringLiteral(": the dialog \"") + dialog->title() +
                              QStringLiteral("\" leaves the window: ") + sizeText(panel.size()) +
                              QStringLiteral(" at ") + QString::number(panel.x()) +
                              QLatin1Char(',') + QString::number(panel.y()));
    }

    QWidget &m_window;
    QString m_where;
    QStringList m_problems;
};

} // namespace quillora::test
