#pragma once

#include <QObject>
#include <QStringList>

namespace quillora {

/// Pictures handed to the application from outside (its command line, a later launch) that wait
/// for a frame: they stay until they are sent or the user lets them go, whichever screen is
/// shown meanwhile.
class PendingPictures final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PendingPictures)

public:
    explicit PendingPictures(QObject *parent = nullptr);

    const QStringList &files() const { return m_files; }
    bool isEmpty() const { return m_files.isEmpty(); }

    /// Adds the files not waiting yet; announces them with arrived().
    void add(const QStringList &files);
    /// Lets the files go (sent, or dropped by the user).
    void remove(const QStringList &files);
    void clear();

Q_SIGNALS:
    /// The list changed.
    void changed();
    /// These files joined the list.
    void arrived(const QStringList &files);

private:
    QStringList m_files;
};

} // namespace quillora
