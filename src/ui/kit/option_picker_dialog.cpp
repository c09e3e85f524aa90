/*
 * Builds one checkable row per option in the constructor; a click closes the dialog with the row's
 * index, and choose() turns that index into the option's value. Rows and options share the same
 * order, which is what makes an index enough to link them.
 */
#include "option_picker_dialog.h"

#include "kit/icon_tool_button.h"
#include "kit/row_button.h"
#include "theme/app_theme.h"
#include "theme/icons.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace quillora {

OptionPickerDialog::OptionPickerDialog(QWidget *anchor, const QString &title,
                                       QList<device_settings::Option> options,
                                       const QString &current, bool closeButton)
    : OverlayDialog(anchor)
    , m_options(std::move(options))
{
    setObjectName(u"optionPickerDialog"_s);
    setTitle(title);
    if (closeButton) {
        QToolButton *close =
            makeIconToolButton(icons::close, tr("Close"), u"optionPickerClose"_s, this);
        // dismiss() follows the same rules as Escape, so the icon does nothing while the dialog is
        // busy.
        connect(close, &QToolButton::clicked, this, [this] { dismiss(); });
        addTitleWidget(close);
    }
    // Every row on show when the window has room; the dialog scrolls only when it has not.

    const ThemeColors &c = AppTheme::current().colors();
    for (qsizetype i = 0; i < m_options.size(); ++i) {
        const device_settings::Option &option = m_options.at(i);
        // The comparison is on decimal text: a value of 30 matches "30" but not "030". Text that
        // matches no option leaves every row unchecked.
        const bool selected = QString::number(option.value) == current;
        auto *row = new RowButton(panel());
        row->setObjectName(u"option_"_s + QString::number(option.value));
        row->setTitle(option.label);
        row->setPadding(QMargins(16, 12, 16, 12));
        // Checked marks the current choice for assistive technology; every row stays in the
        // keyboard's way (an exclusive group would keep only the checked one there).
        row->setCheckable(true);
        row->setChecked(selected);
        row->titleLabel()->setStyleSheet(u"font-size: 15px; font-weight: %1; color: %2;"_s.arg(
            selected ? u"600"_s : u"400"_s, (selected ? c.primary : c.textPrimary).name()));
        if (selected) {
            auto *check = new IconLabel(icons::check, 20);
            check->setColor(c.primary);
            row->setTrailing(check);
            // Should two options share the current value, both are checked and the later one is
            // kept here.
            m_currentRow = int(i);
            setInitialFocus(row);
        }
        const int index = int(i);
        connect(row, &RowButton::clicked, this, [this, index] { closeWith(index); });
        contentLayout()->addWidget(row);
        m_rows.append(row);
    }
    // Without a current choice the keyboard starts on the first row.
    if (m_currentRow < 0 && !m_rows.isEmpty())
        setInitialFocus(m_rows.constFirst());
}

QCoro::Task<std::optional<qint64>> OptionPickerDialog::choose()
{
    // The dialog deletes itself after closing, so its members may be gone once the wait ends; this
    // copy lives in the coroutine and stays valid.
    const QList<device_settings::Option> options = m_options;
    const std::optional<int> index = co_await run<int>();
    // Closing without a choice gives no index, which is distinct from index 0, the first row.
    if (!index || *index < 0 || *index >= options.size())
        co_return std::nullopt;
    co_return options.at(*index).value;
}

} // namespace quillora
