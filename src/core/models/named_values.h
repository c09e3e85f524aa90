#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <optional>
#include <utility>

namespace quillora {

/// A small map from names to numbers that keeps insertion order (the editor lists adjustments and
/// filters in a fixed order). Equality ignores order: same size, and every key of one is in the
/// other with an equal value (NaN is never equal).
class NamedValues
{
public:
    using Entry = std::pair<QString, double>;

    NamedValues() = default;
    NamedValues(std::initializer_list<Entry> entries);

    std::optional<double> value(QStringView key) const;
    double value(QStringView key, double fallback) const { return value(key).value_or(fallback); }
    bool contains(QStringView key) const { return value(key).has_value(); }

    /// Replaces the value of an existing key in place, or appends the key.
    void insert(const QString &key, double value);

    qsizetype size() const { return m_entries.size(); }
    bool isEmpty() const { return m_entries.isEmpty(); }
    QStringList keys() const;
    QList<Entry>::const_iterator begin() const { return m_entries.cbegin(); }
    QList<Entry>::const_iterator end() const { return m_entries.cend(); }

    friend bool operator==(const NamedValues &a, const NamedValues &b);

private:
    QList<Entry> m_entries;
};

size_t qHash(const NamedValues &values, size_t seed = 0);

} // namespace quillora
