#pragma once

#include <memory>
#include <typeindex>
#include <unordered_map>

// Services that want a start-up step implement onInit(); put() runs it at once.
template <typename T>
concept HasOnInit = requires(T& t) {
    t.onInit();
};

// Holds exactly one instance of each service, found by its type.
class ServiceRegistry {
public:
    // The process's registry. Tests call clear() between cases.
    static ServiceRegistry& global();

    template <typename T> T& put(std::shared_ptr<T> service) {
        T& ref = *service;
        m_services[std::type_index(typeid(T))] = std::move(service);
        if constexpr (HasOnInit<T>) {
            ref.onInit();
        }
        return ref;
    }

    template <typename T> T* find() const {
        auto it = m_services.find(std::type_index(typeid(T)));
        return it == m_services.end() ? nullptr : static_cast<T*>(it->second.get());
    }

    template <typename T> std::shared_ptr<T> findShared() const {
        auto it = m_services.find(std::type_index(typeid(T)));
        return it == m_services.end() ? nullptr : std::static_pointer_cast<T>(it->second);
    }

    template <typename T> void remove() { m_services.erase(std::type_index(typeid(T))); }

    void clear() { m_services.clear(); }

private:
    std::unordered_map<std::type_index, std::shared_ptr<void>> m_services;
};
