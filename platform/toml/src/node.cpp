/*
 * Keeps each node's members and its key index in step: children owns members in document order,
 * and index maps keys to them for lookup. add, replace and erase update both and set the parent
 * pointers that is_within and doc_of walk.
 */
#include "node.hpp"

#include <algorithm>

namespace toml::detail {

Node* Node::child(std::string_view k) const {
    auto it = index.find(k);
    return it == index.end() ? nullptr : of(*it->second);
}

Node* Node::element(std::size_t i) const { return of(*children[i]); }

Node* Node::add(std::unique_ptr<Node> node) {
    node->parent = this;
    Node* raw = node.get();
    children.push_back(std::make_unique<Item>(wrap(std::move(node))));
    // Only tables index by key; array elements have empty keys and are reached by position.
    if (kind == Kind::Table) index.emplace(raw->key, children.back().get());
    return raw;
}

Node* Node::replace(Node* old, std::unique_ptr<Node> node) {
    auto it = std::find_if(children.begin(), children.end(),
                           [old](const auto& item) { return of(*item) == old; });
    node->parent = this;
    Node* raw = node.get();
    // Index keys are views into the members' own key strings. The old entry must go before the
    // slot is overwritten, which destroys old and its key.
    index.erase(old->key);
    *it = std::make_unique<Item>(wrap(std::move(node)));
    // This runs after the new node owns its key string, so the stored view points at live text.
    index.emplace(raw->key, it->get());
    return raw;
}

void Node::erase(Node* member) {
    // The index entry is erased before the member is destroyed, while its key view is still valid.
    index.erase(member->key);
    std::erase_if(children, [member](const auto& item) { return of(*item) == member; });
}

Item Node::wrap(std::unique_ptr<Node> node) { return Item(std::move(node)); }

bool is_within(const Node* node, const Node* ancestor) {
    for (; node; node = node->parent)
        if (node == ancestor) return true;
    return false;
}

// Only the root carries doc, so a free item's tree yields nullptr.
DocState* doc_of(Node* node) {
    while (node->parent) node = node->parent;
    return node->doc;
}

}  // namespace toml::detail
