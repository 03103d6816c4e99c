// Application state that outlives single calls: one value per type,
// registered once and then reachable by its type from any thread.
//
// Values are heap-allocated and never moved or removed, so a pointer
// returned by try_get stays valid until the registry itself is destroyed.
// The registry guards only its own table; the values guard themselves.
#pragma once

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <typeindex>
#include <unordered_map>
#include <utility>

namespace shell {

class StateRegistry {
public:
    StateRegistry() = default;
    StateRegistry(const StateRegistry&) = delete;
    StateRegistry& operator=(const StateRegistry&) = delete;

    // Registers `value` unless a value of type T is already there.
    // Returns false (and drops `value`) in that case.
    template <class T>
    bool manage(T value) {
        return manage_ptr<T>(std::make_unique<T>(std::move(value)));
    }

    // For types that can be neither copied nor moved (state with locks).
    template <class T, class... Args>
    bool emplace(Args&&... args) {
        return manage_ptr<T>(std::make_unique<T>(std::forward<Args>(args)...));
    }

    template <class T>
    bool manage_ptr(std::unique_ptr<T> value) {
        if (!value) return false;
        std::shared_ptr<void> erased(value.release(), [](void* p) { delete static_cast<T*>(p); });
        std::unique_lock lock(mutex_);
        return values_.try_emplace(std::type_index(typeid(T)), std::move(erased)).second;
    }

    // The registered value of type T, or nullptr.
    template <class T>
    T* try_get() const {
        std::shared_lock lock(mutex_);
        auto it = values_.find(std::type_index(typeid(T)));
        return it == values_.end() ? nullptr : static_cast<T*>(it->second.get());
    }

private:
    mutable std::shared_mutex mutex_;
    std::unordered_map<std::type_index, std::shared_ptr<void>> values_;
};

}  // namespace shell
