#pragma once

#include <QFrame>
#include <QList>
#include <QStringList>
#include <QWidget>

class QLabel;
class QStackedLayout;
class QVBoxLayout;

namespace quillora {

class ProgressRing;
class RowButton;
class ToggleSwitch;

/// The log screen's configuration card: "Enable Logging" with its switch, and "Retention
/// Period" (usable only while logging is on). Shows a value state and emits what the user asks.
class LogConfigSection final : public QFrame
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LogConfigSection)

public:
    struct State
    {
        bool logOn = false;
        qint64 keepDays = 7;
    };

    explicit LogConfigSection(QWidget *parent = nullptr);

    void setState(const State &state);

    ToggleSwitch *loggingSwitch() const { return m_switch; }
    RowButton *retentionRow() const { return m_retention; }

Q_SIGNALS:
    void loggingToggled(bool on);
    void retentionRequested();

private:
    ToggleSwitch *m_switch;
    RowButton *m_retention;
};

/// The log screen's file list: its heading and note, then a spinner while the list loads,
/// "No log files" when it is empty, or a card with one row per file.
class LogFilesSection final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LogFilesSection)

public:
    struct State
    {
        bool loading = false;
        QStringList files{};
    };

    explicit LogFilesSection(QWidget *parent = nullptr);

    void setState(const State &state);

    bool isLoadingShown() const;
    bool isEmptyShown() const;
    const QList<RowButton *> &rows() const { return m_rows; }

Q_SIGNALS:
    void fileOpened(const QString &name);

private:
    QStackedLayout *m_body;
    ProgressRing *m_spinner;
    QWidget *m_empty;
    QFrame *m_card;
    QVBoxLayout *m_list;
    QList<RowButton *> m_rows;
    QStringList m_files;
};

} // namespace quillora
