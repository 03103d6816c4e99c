/*
 * Each Table is a view of the node behind node_: lookups go through its index from key to Item,
 * keys() reads the key of each child in the order of children, and insert and remove hand the edit
 * to detail helpers.
 */
#include "toml/table.hpp"

#include "edit.hpp"
#include "node.hpp"

namespace toml {

bool Table::contains(std::string_view key) const { return node_->index.count(key) > 0; }

Item* Table::get(std::string_view key) {
    const auto it = node_->index.find(key);
    return it == node_->index.end() ? nullptr : it->second;
}

const Item* Table::get(std::string_view key) const {
    const auto it = node_->index.find(key);
    return it == node_->index.end() ? nullptr : it->second;
}

std::vector<std::string_view> Table::keys() const {
    std::vector<std::string_view> keys;
    keys.reserve(node_->children.size());
    for (const auto& child : node_->children) keys.emplace_back(detail::Node::of(*child)->key);
    return keys;
}

void Table::insert(std::string_view key, Item item) {
    detail::insert_member(node_, key, detail::Node::unwrap(std::move(item)));
}

bool Table::remove(std::string_view key) { return detail::remove_member(node_, key); }

// Only sets the flag; whether the table gets a header of its own is settled when the document is
// printed.
void Table::set_implicit(bool implicit) { node_->implicit = implicit; }
bool Table::is_implicit() const { return node_->implicit; }

}  // namespace toml
