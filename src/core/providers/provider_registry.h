#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace quillora {

/// The application-wide state holders, looked up by type. A holder is made on its first lookup,
/// by the factory registered for its type or by its default constructor, and the same instance
/// serves the rest of the run. Holders are destroyed in the reverse order of their creation.
class ProviderRegistry final
{
    Q_DISABLE_COPY_MOVE(ProviderRegistry)

public:
    template <typename T> using Factory = std::function<std::unique_ptr<T>(ProviderRegistry &)>;

    ProviderRegistry() = default;
    ~ProviderRegistry()
    {
        while (!m_creationOrder.empty()) {
            m_holders.erase(m_creationOrder.back());
            m_creationOrder.pop_back();
        }
    }

    /// Sets how T is made on its first lookup (before that lookup happens).
    template <typename T> void registerFactory(Factory<T> factory)
    {
        m_factories[std::type_index(typeid(T))] =
            [factory = std::move(factory)](ProviderRegistry &registry) {
                return std::unique_ptr<QObject>(factory(registry).release());
            };
    }

    /// The holder of type T, made now if this is its first lookup.
    template <typename T> T &get()
    {
        const std::type_index key(typeid(T));
        if (auto it = m_holders.find(key); it != m_holders.end())
            return static_cast<T &>(*it->second);

        std::unique_ptr<QObject> holder;
        if (auto factory = m_factories.find(key); factory != m_factories.end())
            holder = factory->second(*this);
        else if constexpr (std::is_default_constructible_v<T>)
            holder = std::make_unique<T>();
        else if constexpr (std::is_constructible_v<T, ProviderRegistry &>)
            holder = std::make_unique<T>(*this);
        Q_ASSERT_X(holder, "ProviderRegistry::get", "no way to make this holder");
        T &result = static_cast<T &>(*holder);
        m_holders.emplace(key, std::move(holder));
        m_creationOrder.push_back(key);
        return result;
    }

    /// Whether T has been made yet.
    template <typename T> bool has() const
    {
        return m_holders.contains(std::type_index(typeid(T)));
    }

private:
    std::unordered_map<std::type_index, std::function<std::unique_ptr<QObject>(ProviderRegistry &)>>
        m_factories;
    std::unordered_map<std::type_index, std::unique_ptr<QObject>> m_holders;
    std::vector<std::type_index> m_creationOrder;
};

} // namespace quillora
