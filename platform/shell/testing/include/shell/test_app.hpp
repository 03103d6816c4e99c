// A complete display-free application for tests: a dedicated main thread,
// a scripted folder picker, fixed folders and a menu observer that records
// what a backend would have been told.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app_handle.hpp"
#include "shell/dedicated_main_thread.hpp"
#include "shell/menu.hpp"
#include "shell/path_resolver.hpp"
#include "shell/scripted_folder_picker.hpp"

namespace shell {

class RecordingMenuObserver final : public MenuObserver {
public:
    struct Change {
        enum class What { Text, Enabled, Items, Checked, Looks } what;
        std::string id;     // the item, or the container for Items
        std::string text;   // the item's text after a Text change
        bool on_main_thread = false;
    };

    explicit RecordingMenuObserver(std::shared_ptr<const MainThread> main_thread)
        : main_thread_(std::move(main_thread)) {}

    void text_changed(const MenuItem& item) override { record({Change::What::Text, item.id(), item.text()}); }
    void enabled_changed(const MenuItem& item) override { record({Change::What::Enabled, item.id(), {}}); }
    void items_changed(std::string_view container_id) override {
        record({Change::What::Items, std::string(container_id), {}});
    }
    void checked_changed(const MenuItem& item) override { record({Change::What::Checked, item.id(), {}}); }
    void looks_changed(const MenuItem& item) override { record({Change::What::Looks, item.id(), {}}); }

    std::vector<Change> changes() const {
        std::lock_guard lock(mutex_);
        return changes_;
    }

private:
    void record(Change change) {
        change.on_main_thread = main_thread_->is_current();
        std::lock_guard lock(mutex_);
        changes_.push_back(std::move(change));
    }

    std::shared_ptr<const MainThread> main_thread_;
    mutable std::mutex mutex_;
    std::vector<Change> changes_;
};

struct TestApp {
    explicit TestApp(FixedPathResolver::Folders folders, bool with_picker = true)
        : main_thread(std::make_shared<DedicatedMainThread>()),
          picker(std::make_shared<ScriptedFolderPicker>(main_thread)),
          observer(std::make_shared<RecordingMenuObserver>(main_thread)),
          app(make_app(folders, with_picker)) {}

    std::shared_ptr<DedicatedMainThread> main_thread;
    std::shared_ptr<ScriptedFolderPicker> picker;
    std::shared_ptr<RecordingMenuObserver> observer;
    AppHandle app;

private:
    AppHandle make_app(FixedPathResolver::Folders folders, bool with_picker) {
        auto made = AppHandle::create({std::make_shared<FixedPathResolver>(std::move(folders)), main_thread,
                                       with_picker ? picker : nullptr, observer});
        return std::move(made).value();  // cannot fail: every required part is there
    }
};

}  // namespace shell
