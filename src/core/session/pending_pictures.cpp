/*
 * Keeps a list of waiting files without duplicates and signals only when a call really alters it;
 * an addition emits changed() and then arrived() with just the new names.
 */
#include "pending_pictures.h"

namespace quillora {

PendingPictures::PendingPictures(QObject *parent)
    : QObject(parent)
{}

void PendingPictures::add(const QStringList &files)
{
    QStringList added;
    for (const QString &file : files) {
        // The second test drops repeats within one call: adding a, a, b to a list that holds b
        // appends a single a.
        if (!m_files.contains(file) && !added.contains(file))
            added.append(file);
    }
    if (added.isEmpty())
        return;
    m_files += added;
    Q_EMIT changed();
    Q_EMIT arrived(added);
}

void PendingPictures::remove(const QStringList &files)
{
    const qsizetype before = m_files.size();
    m_files.removeIf([&files](const QString &file) { return files.contains(file); });
    if (m_files.size() != before)
        Q_EMIT changed();
}

void PendingPictures::clear()
{
    if (m_files.isEmpty())
        return;
    m_files.clear();
    Q_EMIT changed();
}

} // namespace quillora
