// What posix_spawn needs, owned: its settings objects, destroyed with their
// owner, and argument or environment lists as the C arrays it takes.
#pragma once

#include <spawn.h>

#include <string>
#include <vector>

namespace os::detail {

// A posix_spawn settings object, destroyed with its owner.
template <class T, int (*Init)(T*), int (*Destroy)(T*)>
class SpawnSettings {
public:
    SpawnSettings() { ok_ = Init(&settings_) == 0; }
    ~SpawnSettings() {
        if (ok_) Destroy(&settings_);
    }
    SpawnSettings(const SpawnSettings&) = delete;
    SpawnSettings& operator=(const SpawnSettings&) = delete;
    T* get() { return &settings_; }

private:
    T settings_{};
    bool ok_ = false;
};

using SpawnActions = SpawnSettings<posix_spawn_file_actions_t, ::posix_spawn_file_actions_init,
                                   ::posix_spawn_file_actions_destroy>;
using SpawnAttributes =
    SpawnSettings<posix_spawnattr_t, ::posix_spawnattr_init, ::posix_spawnattr_destroy>;

inline std::vector<char*> as_argv(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace os::detail
