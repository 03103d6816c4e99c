/*
 * Item is a handle that owns one Node. The accessors read the node's fields directly, and the
 * factories build free nodes that Table::insert later adopts. A reader used on another kind
 * returns the node's default field value.
 */
#include "toml/item.hpp"

#include "node.hpp"
#include "render.hpp"
#include "text/utf8.hpp"

namespace toml {

using detail::Node;

Item::Item(std::unique_ptr<Node> node) : node_(std::move(node)) {}
Item::Item(Item&&) noexcept = default;
Item& Item::operator=(Item&&) noexcept = default;
Item::~Item() = default;

Item Item::string(std::string_view text) {
    auto node = std::make_unique<Node>(Kind::String);
    // Invalid bytes are replaced before escaping, so the quoted form in raw stays valid UTF-8 and
    // the printed document reparses; text keeps the decoded value.
    node->text = ::text::lossy_utf8(text);
    node->raw = detail::basic_string_text(node->text);
    return Item(std::move(node));
}

// A new node has Standard form and is not implicit.
Item Item::table() { return Item(std::make_unique<Node>(Kind::Table)); }

Kind Item::kind() const { return node_->kind; }
bool Item::is_table_like() const { return node_->is_table_like(); }
Table* Item::as_table() { return is_table_like() ? &node_->table : nullptr; }
const Table* Item::as_table() const { return is_table_like() ? &node_->table : nullptr; }

std::string_view Item::text() const { return node_->text; }
std::int64_t Item::integer() const { return node_->integer; }
double Item::floating() const { return node_->floating; }
bool Item::boolean() const { return node_->boolean; }

std::size_t Item::size() const {
    // Other kinds report zero elements, so a loop over size() skips them.
    return node_->kind == Kind::Array || node_->kind == Kind::ArrayOfTables ? node_->children.size() : 0;
}

// at() throws std::out_of_range for an index past the end.
const Item& Item::element(std::size_t index) const { return *node_->children.at(index); }

}  // namespace toml
