// The objects that pages make through the bridge (images, menus and their
// items, tray icons) and the numbers that name them to the page.
//
// Every resource belongs to the web view whose page made it: a page reaches
// only its own web view's resources, and when that page goes away (a
// reload, a navigation, the view closing) everything it made goes with it.
// Numbers are never given twice, so a number kept from an old page names
// nothing in the new one. Each web view may hold a fixed number of
// resources and a fixed amount of their memory: a page that makes them in
// a loop meets a clear refusal, not unbounded memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "result/result.hpp"
#include "shell/bridge/page_budget.hpp"

namespace shell {

using ResourceId = std::uint64_t;

class Resource {
public:
    virtual ~Resource() = default;
    // What the resource is, with its article, for error texts ("an image").
    virtual std::string_view kind() const = 0;
    // About how much memory it holds, counted against its document's budget
    // (page_budget.hpp) from when it is added until it goes. A resource that
    // holds its budget itself, because what it holds changes or is shared,
    // answers 0.
    virtual std::size_t bytes() const { return 0; }
};

struct ResourceLimits {
    std::size_t count_per_webview = 10'000;
    // The whole budget of a document, for its resources and all else.
    std::size_t bytes_per_webview = PageBudgets::kDefaultBytesPerPage;
};

class ResourceTable {
public:
    explicit ResourceTable(ResourceLimits limits = {}) : ResourceTable(limits, PageBudgets(limits.bytes_per_webview)) {}
    // Holds against `budgets`, shared with others (a copy of PageBudgets
    // names the same budgets), in place of budgets of its own.
    ResourceTable(ResourceLimits limits, PageBudgets budgets) : limits_(limits), budgets_(std::move(budgets)) {}

    // Keeps `resource` for the web view and answers its number; fails with
    // an English text when the web view's limits would be passed.
    result::Result<ResourceId, std::string> add(std::string_view webview, std::shared_ptr<Resource> resource);
    // Which page of the web view is there now: a number that grows each
    // time free_webview lets a page go. A resource made later for the page
    // of an earlier number (made off the main thread, say) is refused by
    // add_for_page rather than given to the page that came after.
    std::uint64_t current_page(std::string_view webview) const;
    result::Result<ResourceId, std::string> add_for_page(std::string_view webview, std::uint64_t page,
                                                         std::shared_ptr<Resource> resource);
    // The web view's resource of that number; none for another web view's.
    std::shared_ptr<Resource> get(std::string_view webview, ResourceId id) const;
    template <class T>
    std::shared_ptr<T> get_as(std::string_view webview, ResourceId id) const {
        return std::dynamic_pointer_cast<T>(get(webview, id));
    }
    // False when the web view has no resource of that number.
    bool close(std::string_view webview, ResourceId id);
    // Frees every resource of the web view; answers how many there were.
    std::size_t free_webview(std::string_view webview);

    // The first resource of any web view for which `match` holds, with its
    // owner and number.
    struct Found {
        std::string webview;
        ResourceId id = 0;
        std::shared_ptr<Resource> resource;
    };
    std::optional<Found> find(const std::function<bool(const Resource&)>& match) const;
    // The web view's first resource for which `match` holds.
    std::optional<Found> find_in(std::string_view webview, const std::function<bool(const Resource&)>& match) const;

    std::size_t count(std::string_view webview) const;
    // How many resources of all web views `match` holds for.
    std::size_t count_matching(const std::function<bool(const Resource&)>& match) const;
    std::size_t size() const;
    const ResourceLimits& limits() const { return limits_; }
    // The documents' budgets, which the resources' bytes are held against;
    // free_webview ends the web view's document in them.
    const PageBudgets& budgets() const { return budgets_; }

private:
    result::Result<ResourceId, std::string> add_locked(std::string_view webview, std::uint64_t page,
                                                       std::shared_ptr<Resource> resource);

    struct Entry {
        std::string webview;
        ResourceId id;
        std::shared_ptr<Resource> resource;
        BudgetHold hold;
    };

    ResourceLimits limits_;
    PageBudgets budgets_;
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
    ResourceId next_id_ = 1;
};

}  // namespace shell
