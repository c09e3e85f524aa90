#pragma once

#include <QAbstractButton>
#include <QMenu>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class QLabel;

namespace quillora {

class IconLabel;
class ProgressRing;

/// "Save to Album": the album a picture goes into, as a field that opens a menu of the frame's
/// albums (the chosen one in the accent colour and bold) and "Create New Album". While the list
/// loads the field reads "Loading..." beside a small spinner. A view only: it shows the state it
/// is given and says what the user chose.
class AlbumSelector final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AlbumSelector)

public:
    struct State
    {
        QStringList albums{};
        QString selectedAlbum{};
        bool loading = false;

        friend bool operator==(const State &, const State &) = default;
    };

    /// Where the menu opens, below the field's top.
    static constexpr int menuOffset = 50;
    /// The height of one entry of the menu.
    static constexpr int entryHeight = 48;

    /// How an album is named to the user: "Default Album" for "default", else its name.
    static QString displayName(const QString &album);

    explicit AlbumSelector(QWidget *parent = nullptr);

    void setState(const State &state);
    const State &state() const { return m_state; }

    /// The field: a button that opens the menu (Enter, Space or a click).
    QAbstractButton *field() const { return m_field; }
    /// What the field reads: the chosen album's name, or "Loading...".
    QString fieldText() const;
    /// The menu while it is open, else null.
    QMenu *menu() const { return m_menu; }
    void openMenu();

Q_SIGNALS:
    void albumChosen(const QString &album);
    void createRequested();

private:
    void refresh();

    State m_state;
    QAbstractButton *m_field;
    IconLabel *m_albumIcon;
    ProgressRing *m_spinner;
    QLabel *m_text;
    IconLabel *m_chevron;
    QPointer<QMenu> m_menu;
};

} // namespace quillora
