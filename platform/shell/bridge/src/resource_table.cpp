/*
 * Keeps every page's resources in one list guarded by one mutex. Each entry holds its web view, an
 * id from next_id_, a shared resource, and a hold on budgets_ for its bytes. Lookups and closes
 * match both the web view and the id, so one web view cannot reach another's entry by id alone.
 * Removed entries are moved out and destroyed after the lock is released, and every search is a
 * linear scan in the order entries were added.
 */
#include "shell/bridge/resource_table.hpp"

#include <algorithm>
#include <optional>
#include <utility>

namespace shell {

// Charges the resource to the web view's current page.
result::Result<ResourceId, std::string> ResourceTable::add(std::string_view webview,
                                                           std::shared_ptr<Resource> resource) {
    std::lock_guard lock(mutex_);
    return add_locked(webview, budgets_.current_page(webview), std::move(resource));
}

std::uint64_t ResourceTable::current_page(std::string_view webview) const { return budgets_.current_page(webview); }

// Charges the given page number rather than the current one; budgets_ decides what becomes of a
// page that is no longer current.
result::Result<ResourceId, std::string> ResourceTable::add_for_page(std::string_view webview, std::uint64_t page,
                                                                    std::shared_ptr<Resource> resource) {
    std::lock_guard lock(mutex_);
    return add_locked(webview, page, std::move(resource));
}

result::Result<ResourceId, std::string> ResourceTable::add_locked(std::string_view webview, std::uint64_t page,
                                                                  std::shared_ptr<Resource> resource) {
    // The count limit applies only while `page` is current; a page that has gone gets its error
    // from hold_for_page instead.
    const std::size_t count = static_cast<std::size_t>(
        std::count_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.webview == webview; }));
    // A page that has gone says so before any limit is named.
    if (budgets_.current_page(webview) == page && count >= limits_.count_per_webview)
        return result::err("a page may hold at most " + std::to_string(limits_.count_per_webview) +
                           " resources; close some first");
    auto hold = budgets_.hold_for_page(webview, page, resource->bytes());
    // A refused hold adds no entry and uses no id.
    if (!hold) return result::err(std::move(hold.error()));
    // One counter gives ids across all web views.
    ResourceId id = next_id_++;
    entries_.push_back({std::string(webview), id, std::move(resource), std::move(hold.value())});
    return id;
}

std::shared_ptr<Resource> ResourceTable::get(std::string_view webview, ResourceId id) const {
    std::lock_guard lock(mutex_);
    for (const Entry& e : entries_)
        if (e.id == id && e.webview == webview) return e.resource;
    return nullptr;
}

// Returns false when the id is absent or belongs to another web view. The resource is destroyed
// when `gone` leaves scope, unless a copy from get or find still shares it.
bool ResourceTable::close(std::string_view webview, ResourceId id) {
    std::shared_ptr<Resource> gone;  // freed outside the lock
    {
        std::lock_guard lock(mutex_);
        auto it = std::find_if(entries_.begin(), entries_.end(),
                               [&](const Entry& e) { return e.id == id && e.webview == webview; });
        if (it == entries_.end()) return false;
        gone = std::move(it->resource);
        entries_.erase(it);
    }
    return true;
}

// The page is marked gone first. The stable partition keeps the other web views' entries in order,
// and the removed entries, holds included, are destroyed after the lock is released. Returns how
// many were removed.
std::size_t ResourceTable::free_webview(std::string_view webview) {
    std::vector<Entry> gone;  // freed outside the lock
    {
        std::lock_guard lock(mutex_);
        budgets_.page_gone(webview);
        auto first = std::stable_partition(entries_.begin(), entries_.end(),
                                           [&](const Entry& e) { return e.webview != webview; });
        gone.assign(std::make_move_iterator(first), std::make_move_iterator(entries_.end()));
        entries_.erase(first, entries_.end());
    }
    return gone.size();
}

// `match` runs while the lock is held, so it must not call back into the table. The first matching
// entry in the order of adding wins.
std::optional<ResourceTable::Found> ResourceTable::find(const std::function<bool(const Resource&)>& match) const {
    std::lock_guard lock(mutex_);
    for (const Entry& e : entries_)
        if (match(*e.resource)) return Found{e.webview, e.id, e.resource};
    return std::nullopt;
}

std::optional<ResourceTable::Found> ResourceTable::find_in(std::string_view webview,
                                                           const std::function<bool(const Resource&)>& match) const {
    std::lock_guard lock(mutex_);
    for (const Entry& e : entries_)
        if (e.webview == webview && match(*e.resource)) return Found{e.webview, e.id, e.resource};
    return std::nullopt;
}

std::size_t ResourceTable::count(std::string_view webview) const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(
        std::count_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.webview == webview; }));
}

// Like find, this calls `match` with the lock held, once for each entry.
std::size_t ResourceTable::count_matching(const std::function<bool(const Resource&)>& match) const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(
        std::count_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return match(*e.resource); }));
}

std::size_t ResourceTable::size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

}  // namespace shell
