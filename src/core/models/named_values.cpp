/*
 * Implements a name-to-number map as a list searched from the front, which suits a few entries and
 * keeps their order. insert is the one way in and keeps keys unique, which equality relies on.
 */
#include "named_values.h"

#include <QHashFunctions>

namespace quillora {

NamedValues::NamedValues(std::initializer_list<Entry> entries)
{
    // Going through insert settles duplicates: the last value wins, at the place of the first.
    for (const auto &[key, value] : entries)
        insert(key, value);
}

std::optional<double> NamedValues::value(QStringView key) const
{
    for (const auto &[name, value] : m_entries) {
        if (name == key)
            return value;
    }
    return std::nullopt;
}

void NamedValues::insert(const QString &key, double value)
{
    for (auto &entry : m_entries) {
        if (entry.first == key) {
            entry.second = value;
            return;
        }
    }
    m_entries.emplace_back(key, value);
}

QStringList NamedValues::keys() const
{
    QStringList result;
    result.reserve(m_entries.size());
    for (const auto &entry : m_entries)
        result.append(entry.first);
    return result;
}

bool operator==(const NamedValues &a, const NamedValues &b)
{
    if (a.size() != b.size())
        return false;
    // One direction is enough: with equal sizes and unique keys, finding every key of one in the
    // other leaves no extra key.
    for (const auto &[key, value] : a) {
        const std::optional<double> other = b.value(key);
        if (!other || !(*other == value))
            return false;
    }
    return true;
}

size_t qHash(const NamedValues &values, size_t seed)
{
    // Order-independent, like equality: sum the hashes of the pairs.
    size_t sum = 0;
    // Each pair is hashed with seed 0 and the caller's seed is mixed in once at the end. The
    // unsigned sum may wrap, which is well defined.
    for (const auto &[key, value] : values)
        sum += qHashMulti(0, key, value);
    return qHashMulti(seed, sum);
}

} // namespace quillora
