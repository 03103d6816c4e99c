#include "edit.hpp"

#include <algorithm>
#include <optional>
#include <unordered_set>
#include <vector>

#include "node.hpp"
#include "render.hpp"

namespace toml::detail {
namespace {

using NodeSet = std::unordered_set<const Node*>;

void collect(const Node* node, NodeSet& out) {
    out.insert(node);
    for (const auto& child : node->children) collect(Node::of(*child), out);
}

// The key as written in the body of `owner`: dotted from there down.
std::string lead_text(const Node* pair, const Node* owner) {
    std::vector<std::string_view> keys;
    for (const Node* n = pair; n && n != owner; n = n->parent) keys.push_back(n->key);
    std::reverse(keys.begin(), keys.end());
    return key_path_text(keys) + " = ";
}

template <class Pred>
std::optional<std::size_t> first_index(const std::vector<Node*>& list, Pred pred) {
    const auto it = std::find_if(list.begin(), list.end(), pred);
    if (it == list.end()) return std::nullopt;
    return static_cast<std::size_t>(it - list.begin());
}

template <class Pred>
std::optional<std::size_t> last_index(const std::vector<Node*>& list, Pred pred) {
    const auto it = std::find_if(list.rbegin(), list.rend(), pred);
    if (it == list.rend()) return std::nullopt;
    return static_cast<std::size_t>(list.rend() - it) - 1;
}

// Drops the pairs in `gone` from the body of `owner`. Inside braces the
// blanks after "{" and before "}" stay with whatever pair is first or last.
void erase_pairs(Node& owner, const NodeSet& gone) {
    auto& body = owner.body;
    if (body.empty()) return;
    const Node* first = body.front();
    const Node* last = body.back();
    std::erase_if(body, [&](const Node* n) { return gone.count(n) > 0; });
    if (owner.form != TableForm::Inline) return;
    if (body.empty()) {
        owner.trailer.clear();
        return;
    }
    if (gone.count(first)) body.front()->prefix = first->prefix;
    if (gone.count(last)) body.back()->suffix = last->suffix;
}

// Takes `member` of `table`, with everything under it, out of the print lists.
void unlink(Node* table, const Node* member) {
    NodeSet gone;
    collect(member, gone);
    erase_pairs(*body_owner(table), gone);
    if (DocState* doc = doc_of(table))
        std::erase_if(doc->sections, [&](const Node* n) { return gone.count(n) > 0; });
}

// Written inside braces: every member of a created table becomes a pair.
void make_inline(Node* table) {
    table->form = TableForm::Inline;
    table->header.reset();
    table->implicit = false;
    table->trailer.clear();
    table->body.clear();
    for (const auto& child : table->children) {
        Node* member = Node::of(*child);
        if (member->is_section()) make_inline(member);
        if (!member->is_leaf()) continue;
        member->owner = table;
        member->lead = lead_text(member, table);
        member->prefix = " ";
        member->suffix.clear();
        table->body.push_back(member);
    }
    if (!table->body.empty()) table->body.back()->suffix = " ";
}

// Where a new standard table under `table` goes: after the tables already
// under it, else right after the table whose body holds it.
std::size_t section_slot(const DocState& doc, const Node* table) {
    if (auto last = last_index(doc.sections, [&](const Node* s) { return is_within(s, table); }))
        return *last + 1;
    const Node* owner = table->form == TableForm::Dotted ? table->owner : table;
    if (auto at = first_index(doc.sections, [&](const Node* s) { return s == owner; })) return *at + 1;
    return owner->parent ? doc.sections.size() : 0;
}

// A table and the standard tables under it, parents first.
void link_sections(DocState& doc, std::size_t& at, Node* table) {
    doc.sections.insert(doc.sections.begin() + static_cast<std::ptrdiff_t>(at++), table);
    for (const auto& child : table->children) {
        Node* member = Node::of(*child);
        if (member->is_section()) {
            link_sections(doc, at, member);
        } else if (member->kind == Kind::ArrayOfTables) {
            for (const auto& element : member->children) link_sections(doc, at, Node::of(*element));
        }
    }
}

// A new pair of `table`, written in the body of `owner`: after the pairs
// already under `table`, or at `slot` when it takes another item's place.
void link_pair(Node* owner, const Node* table, Node* pair, std::optional<std::size_t> slot) {
    auto& body = owner->body;
    std::size_t at = body.size();
    if (slot) {
        at = *slot;
    } else if (table != owner) {
        if (auto last = last_index(body, [&](const Node* n) { return is_within(n, table); })) at = *last + 1;
    }
    pair->owner = owner;
    pair->lead = lead_text(pair, owner);
    if (owner->form == TableForm::Inline) {
        pair->prefix = " ";
        pair->suffix.clear();
        if (at == body.size()) {
            if (body.empty()) {
                pair->suffix = " ";
                owner->trailer.clear();
            } else {
                std::swap(pair->suffix, body.back()->suffix);
            }
        }
    } else {
        pair->prefix.clear();
        pair->suffix = "\n";
    }
    body.insert(body.begin() + static_cast<std::ptrdiff_t>(at), pair);
}

}  // namespace

void insert_member(Node* table, std::string_view key, std::unique_ptr<Node> item) {
    if (!item) return;
    Node* owner = body_owner(table);
    const bool in_braces = owner->form == TableForm::Inline;
    if (in_braces && item->is_section()) make_inline(item.get());
    item->key = std::string(key);
    Node* old = table->child(key);

    if (old && old->is_leaf() && item->is_leaf()) {
        // A value in place of a value: same spot, written afresh.
        const auto at = std::find(owner->body.begin(), owner->body.end(), old);
        item->prefix = in_braces ? old->prefix : "";
        item->suffix = in_braces ? old->suffix : "\n";
        Node* pair = table->replace(old, std::move(item));
        pair->owner = owner;
        pair->lead = lead_text(pair, owner);
        if (at != owner->body.end()) *at = pair;
        return;
    }

    DocState* doc = doc_of(table);
    std::optional<std::size_t> pair_slot, table_slot;
    if (old) {
        const auto under_old = [old](const Node* n) { return is_within(n, old); };
        pair_slot = first_index(owner->body, under_old);
        if (doc) table_slot = first_index(doc->sections, under_old);
        unlink(table, old);
    }
    Node* added = old ? table->replace(old, std::move(item)) : table->add(std::move(item));
    if (added->is_leaf()) {
        link_pair(owner, table, added, pair_slot);
    } else if (added->is_section() && doc) {
        std::size_t at = table_slot ? *table_slot : section_slot(*doc, table);
        link_sections(*doc, at, added);
    }
}

bool remove_member(Node* table, std::string_view key) {
    Node* old = table->child(key);
    if (!old) return false;
    unlink(table, old);
    table->erase(old);
    return true;
}

}  // namespace toml::detail
