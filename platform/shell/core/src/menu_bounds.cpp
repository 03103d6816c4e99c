/*
 * Keeps the menu tree within kMaxMenuEntries and kMaxMenuDepth and stops a submenu from being
 * placed inside itself. Each submenu keeps weak links to the containers holding it, added and
 * removed by note_inserted and note_removed. check_insert follows those links upward from the
 * target and measures each container it finds as it would be after the insert.
 */
#include "menu_bounds.hpp"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace shell::detail {
namespace {

const ContainerImpl& impl_of(const Submenu& submenu) { return *ContainerAccess::impl_of(submenu); }

std::vector<MenuEntry> items_of(const ContainerImpl& container) {
    std::lock_guard lock(container.mutex);
    return container.items;
}

// Counts stop just past the bound: a million paths need no exact figure,
// and no sum of them can overflow.
std::size_t bounded_sum(std::size_t a, std::size_t b) { return std::min(a + b, kMaxMenuEntries + 1); }

// Measures containers as they are once `added` has gone into `into`, each
// distinct one once however many places it stands in.
class Measurer {
public:
    // into may be null, as measure() passes it, and then nothing is added.
    Measurer(const ContainerImpl* into, std::span<const MenuEntry> added) : into_(into), added_(added) {}

    // Counts each item plus every entry inside its submenus, a submenu counted again in each place
    // it stands; depth rises by one per level of submenu. A menu holding submenu S of 2 items
    // counts 1 + 2 = 3 entries. The recursion relies on no submenu being inside itself, which
    // check_insert refuses.
    MenuExtent of(const ContainerImpl& container) {
        // Each distinct container is measured once, and further places reuse the result.
        if (auto known = known_.find(&container); known != known_.end()) return known->second;
        auto items = items_of(container);
        // Added entries go at the end, since counts and depth do not depend on where they are
        // inserted.
        if (&container == into_) items.insert(items.end(), added_.begin(), added_.end());
        MenuExtent extent;
        for (const auto& entry : items) {
            extent.entries = bounded_sum(extent.entries, 1);
            if (const Submenu* submenu = entry.as_submenu()) {
                const MenuExtent inner = of(impl_of(*submenu));
                extent.entries = bounded_sum(extent.entries, inner.entries);
                extent.depth = std::max(extent.depth, inner.depth + 1);
            }
        }
        known_.emplace(&container, extent);
        return extent;
    }

private:
    const ContainerImpl* into_;
    std::span<const MenuEntry> added_;
    std::unordered_map<const ContainerImpl*, MenuExtent> known_;
};

// `into` and every container above it, each once; holders that are gone
// are dropped on the way.
std::vector<std::shared_ptr<ContainerImpl>> self_and_above(const std::shared_ptr<ContainerImpl>& into) {
    // Breadth-first over holders. Indexing is used rather than iterators because found grows while
    // it is walked; holders refers into a container, not into found.
    std::vector<std::shared_ptr<ContainerImpl>> found{into};
    std::unordered_set<const ContainerImpl*> seen{into.get()};
    for (std::size_t next = 0; next < found.size(); ++next) {
        auto& holders = found[next]->holders;
        // Expired holders are pruned from the submenu's list as they are met.
        std::erase_if(holders, [](const auto& holder) { return holder.expired(); });
        for (const auto& weak : holders) {
            auto holder = weak.lock();
            // seen stops a container reached by two paths from being visited twice.
            if (holder && seen.insert(holder.get()).second) found.push_back(std::move(holder));
        }
    }
    return found;
}

std::string in_quotes(const std::string& id) { return "\"" + id + "\""; }

}  // namespace

// No container receives anything, so this measures the tree as it stands.
MenuExtent measure(const ContainerImpl& container) { return Measurer(nullptr, {}).of(container); }

Status check_insert(const std::shared_ptr<ContainerImpl>& into, std::span<const MenuEntry> entries) {
    const auto above = self_and_above(into);
    std::unordered_set<const ContainerImpl*> above_set;
    for (const auto& container : above) above_set.insert(container.get());
    for (const auto& entry : entries) {
        const Submenu* submenu = entry.as_submenu();
        // A submenu that is into, or any container above it, would end up inside itself.
        if (submenu && above_set.contains(&impl_of(*submenu)))
            return fail("submenu " + in_quotes(entry.id()) + " cannot be put inside itself");
    }
    Measurer measurer(into.get(), entries);
    // Every container above can grow, since it shows the target's entries in each place the target
    // stands; the first one past a bound is named in the error.
    for (const auto& container : above) {
        const MenuExtent extent = measurer.of(*container);
        const std::string who = container == into
                                    ? in_quotes(into->id)
                                    : in_quotes(container->id) + ", which holds " + in_quotes(into->id) + ",";
        if (extent.entries > kMaxMenuEntries)
            return fail(who + " would show more than " + std::to_string(kMaxMenuEntries) +
                        " entries, the most a menu may show (a submenu counts in each place it stands)");
        if (extent.depth > kMaxMenuDepth)
            return fail(who + " would nest submenus " + std::to_string(extent.depth) + " deep, more than the " +
                        std::to_string(kMaxMenuDepth) + " a menu may nest");
    }
    return result::ok_unit;
}

void note_inserted(std::span<const MenuEntry> entries, const std::shared_ptr<ContainerImpl>& holder) {
    // One record per insertion, so a submenu inserted twice into the same container is held twice.
    for (const auto& entry : entries)
        if (const Submenu* submenu = entry.as_submenu())
            ContainerAccess::impl_of(*submenu)->holders.push_back(holder);
}

void note_removed(const MenuEntry& entry, const ContainerImpl& holder) {
    const Submenu* submenu = entry.as_submenu();
    if (!submenu) return;
    auto& holders = ContainerAccess::impl_of(*submenu)->holders;
    auto place = std::find_if(holders.begin(), holders.end(),
                              [&](const auto& weak) { return weak.lock().get() == &holder; });
    if (place != holders.end()) holders.erase(place);
}

}  // namespace shell::detail
