/*
 * Builds two widgets for device logs: a card with a logging switch and a retention row, and a
 * section that shows a spinner, an empty notice or a list of file names. Both follow the same
 * pattern: the constructor lays out the fixed parts, setState pushes a state into them, and user
 * clicks leave as signals without changing the stored state here. The file section keeps the names
 * it last built rows for, so repeated states leave the rows in place.
 */
#include "device_log_sections.h"

#include "kit/progress_ring.h"
#include "kit/row_button.h"
#include "kit/toggle_switch.h"
#include "session/device_logs_session.h"
#include "theme/app_theme.h"
#include "theme/icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace quillora {

namespace {

// The parent owns the line, though a list rebuild may delete it earlier through its layout item.
QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setProperty("role", u"divider"_s);
    line->setFixedHeight(1);
    return line;
}

} // namespace

LogConfigSection::LogConfigSection(QWidget *parent)
    : QFrame(parent)
    , m_switch(new ToggleSwitch(this))
    , m_retention(new RowButton(this))
{
    setObjectName(u"logConfigSection"_s);
    setProperty("role", u"card"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(4, 4, 4, 4);
    column->setSpacing(0);

    // "Enable Logging": the switch is the control; the texts name and describe it.
    auto *loggingRow = new QWidget(this);
    auto *row = new QHBoxLayout(loggingRow);
    row->setContentsMargins(16, 12, 16, 12);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = new QLabel(tr("Enable Logging"), loggingRow);
    AppTheme::followText(title, 15, &ThemeColors::textPrimary, 500);
    auto *subtitle = new QLabel(tr("Record device activity logs"), loggingRow);
    AppTheme::followText(subtitle, 13, &ThemeColors::textSecondary);
    texts->addWidget(title);
    texts->addWidget(subtitle);
    // The stretch of 1 gives spare width to the texts, which keeps the switch at the far edge.
    row->addLayout(texts, 1);
    m_switch->setObjectName(u"enableLoggingSwitch"_s);
    m_switch->setCheckable(true);
    // The visible title is a separate label, so the switch needs its own name for screen readers.
    m_switch->setAccessibleName(tr("Enable Logging"));
    m_switch->setAccessibleDescription(tr("Record device activity logs"));
    row->addWidget(m_switch);
    column->addWidget(loggingRow);
    // Bound to clicked, which setChecked does not emit, so applying a state in setState is not
    // reported back as a user request.
    connect(m_switch, &ToggleSwitch::clicked, this, &LogConfigSection::loggingToggled);

    column->addWidget(divider(this));

    m_retention->setObjectName(u"retentionRow"_s);
    m_retention->setTitle(tr("Retention Period"));
    m_retention->setPadding(QMargins(16, 12, 16, 12));
    AppTheme::followText(m_retention->titleLabel(), 15, &ThemeColors::textPrimary, 500);
    AppTheme::followText(m_retention->subtitleLabel(), 13, &ThemeColors::textSecondary);
    auto *chevron = new IconLabel(icons::chevronRight, 20);
    chevron->followColor(&ThemeColors::textTertiary);
    m_retention->setTrailing(chevron);
    column->addWidget(m_retention);
    connect(m_retention, &RowButton::clicked, this, &LogConfigSection::retentionRequested);
}

void LogConfigSection::setState(const State &state)
{
    m_switch->setChecked(state.logOn);
    m_retention->setSubtitle(DeviceLogsSession::retentionText(state.keepDays));
    // Drawn dimmed while logging is off; the value stays.
    m_retention->setEnabled(state.logOn);
}

// m_list is installed on m_card in the initialiser list, so m_card has to be initialised before
// it.
LogFilesSection::LogFilesSection(QWidget *parent)
    : QWidget(parent)
    , m_body(new QStackedLayout)
    , m_spinner(new ProgressRing(28))
    , m_empty(new QFrame)
    , m_card(new QFrame)
    , m_list(new QVBoxLayout(m_card))
{
    setObjectName(u"logFilesSection"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *heading = new QLabel(tr("Log Files"), this);
    heading->setObjectName(u"logFilesHeading"_s);
    AppTheme::followText(heading, 17, &ThemeColors::textPrimary, 600);
    auto *note =
        new QLabel(tr("Logs are stored locally on your device only and are never uploaded."), this);
    note->setWordWrap(true);
    AppTheme::followText(note, 13, &ThemeColors::textSecondary);
    column->addWidget(heading);
    column->addWidget(note);
    column->addSpacing(4);
    // Attached before its pages are added, so the parentless pages below become children of this
    // section when they enter the stack.
    column->addLayout(m_body);

    auto *spinnerHost = new QWidget;
    auto *spinnerLine = new QHBoxLayout(spinnerHost);
    spinnerLine->setContentsMargins(0, 24, 0, 24);
    m_spinner->setObjectName(u"logListSpinner"_s);
    spinnerLine->addWidget(m_spinner, 0, Qt::AlignCenter);

    m_empty->setObjectName(u"noLogFiles"_s);
    m_empty->setProperty("role", u"card"_s);
    auto *emptyColumn = new QVBoxLayout(m_empty);
    emptyColumn->setContentsMargins(24, 32, 24, 32);
    emptyColumn->setSpacing(8);
    auto *folder = new IconLabel(icons::folderOpen, 40, m_empty);
    folder->followColor(&ThemeColors::textTertiary);
    auto *emptyText = new QLabel(tr("No log files"), m_empty);
    emptyText->setAlignment(Qt::AlignCenter);
    AppTheme::followText(emptyText, 14, &ThemeColors::textSecondary);
    emptyColumn->addWidget(folder, 0, Qt::AlignCenter);
    emptyColumn->addWidget(emptyText);

    m_card->setObjectName(u"logFileList"_s);
    m_card->setProperty("role", u"card"_s);
    m_list->setContentsMargins(4, 4, 4, 4);
    m_list->setSpacing(0);

    // The order of these three calls fixes the page numbers used by setState and the two queries:
    // 0 spinner, 1 empty notice, 2 file list. The first page added becomes current, so the spinner
    // shows until setState picks another.
    m_body->addWidget(spinnerHost);
    m_body->addWidget(m_empty);
    m_body->addWidget(m_card);
}

// Loading takes precedence over the files: a state with loading set and three names still shows
// the spinner. The loading and empty branches leave m_files and the rows untouched, so when the
// same names return, the existing rows are simply shown again.
void LogFilesSection::setState(const State &state)
{
    if (state.loading) {
        m_body->setCurrentIndex(0);
        return;
    }
    if (state.files.isEmpty()) {
        m_body->setCurrentIndex(1);
        return;
    }
    m_body->setCurrentIndex(2);
    // The comparison includes order, so the same names in another sequence also cause a rebuild.
    if (state.files == m_files)
        return;
    m_files = state.files;
    // Rebuilt only when the names change; a frame keeps a few dozen files at most.
    while (QLayoutItem *item = m_list->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // These pointers refer to the rows just deleted and must go before new ones are appended.
    m_rows.clear();
    for (qsizetype i = 0; i < m_files.size(); ++i) {
        const QString name = m_files.at(i);
        // Dividers go only between rows: three files give three rows and two dividers, five layout
        // items in all.
        if (i > 0)
            m_list->addWidget(divider(m_card));
        auto *row = new RowButton(m_card);
        row->setObjectName(u"logFileRow"_s);
        row->setTitle(name);
        row->setPadding(QMargins(16, 12, 16, 12));
        row->setRadius(12);
        AppTheme::followText(row->titleLabel(), 14, &ThemeColors::textPrimary);
        auto *icon = new IconLabel(icons::description, 22);
        icon->followColor(&ThemeColors::textSecondary);
        row->setLeading(icon);
        auto *chevron = new IconLabel(icons::chevronRight, 20);
        chevron->followColor(&ThemeColors::textTertiary);
        row->setTrailing(chevron);
        // The name is captured by value because the local string ends with this loop pass, while
        // the row can be clicked much later.
        connect(row, &RowButton::clicked, this, [this, name] { Q_EMIT fileOpened(name); });
        m_list->addWidget(row);
        m_rows.append(row);
    }
}

// Reads the current page instead of a separate flag, so the answer matches what the stack shows.
// With the file list up, both this and isEmptyShown are false.
bool LogFilesSection::isLoadingShown() const
{
    return m_body->currentIndex() == 0;
}

bool LogFilesSection::isEmptyShown() const
{
    return m_body->currentIndex() == 1;
}

} // namespace quillora
