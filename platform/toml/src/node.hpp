// The document's tree. Each node is one item; besides its meaning it keeps
// how it was written, so that printing reproduces the source:
//  - a key-value pair (a leaf: value, array or inline table) keeps its
//    surrounding text in prefix/lead/suffix and sits in the `body` list of
//    the table whose header (or braces) it is written under;
//  - a standard table keeps its header line and sits in DocState::sections
//    in print order.
// Printing walks these lists, not the tree, which keeps interleaved dotted
// keys and out-of-order tables exactly where they were.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "toml/item.hpp"
#include "toml/table.hpp"

namespace toml::detail {

// Deeper nesting is refused, so that no walk over the tree can exhaust
// the stack.
inline constexpr int kMaxDepth = 100;

enum class TableForm : std::uint8_t {
    Standard,  // root, [header] tables, tables implied by headers, [[array]] elements
    Dotted,    // made by dotted keys; written in the body of `owner`
    Inline,    // { ... }
};

struct DocState;

struct Header {
    std::string prefix;  // comment and blank lines above it, its indentation
    std::string text;    // "[" ... "]" as written
    std::string suffix;  // whitespace, comment and line end after it
};

struct Node {
    explicit Node(Kind k) : kind(k) {}
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    Kind kind;
    TableForm form = TableForm::Standard;
    bool implicit = false;
    Node* parent = nullptr;   // table, array or array of tables holding this node
    DocState* doc = nullptr;  // set on the root only
    std::string key;          // unescaped; empty for array elements

    // Plain values and arrays print `raw`, the value as written.
    std::string raw;
    std::string text;
    std::int64_t integer = 0;
    double floating = 0;
    bool boolean = false;

    // A key-value pair, as written in the body of `owner`. Dotted tables
    // record the owner of the body their keys are written in.
    Node* owner = nullptr;
    std::string prefix;  // lines above and indentation, or the blanks after "{" / ","
    std::string lead;    // the key as written through "=" and the blanks after it
    std::string suffix;  // blanks, comment and line end, or the blanks before "," / "}"

    // Members of tables, elements of arrays and arrays of tables.
    std::vector<std::unique_ptr<Item>> children;
    std::unordered_map<std::string_view, Item*> index;

    // Standard and inline tables: the key-value pairs written in their body.
    std::vector<Node*> body;
    std::string trailer;  // text after the last pair: end of file, or inside "{ }"
    std::optional<Header> header;

    Table table{this};

    bool is_table_like() const { return kind == Kind::Table; }
    bool is_leaf() const { return kind != Kind::ArrayOfTables && (kind != Kind::Table || form == TableForm::Inline); }
    bool is_section() const { return kind == Kind::Table && form == TableForm::Standard; }

    Node* child(std::string_view key) const;
    Node* element(std::size_t i) const;
    // Appends a member (tables) or an element (arrays, arrays of tables).
    Node* add(std::unique_ptr<Node> node);
    // Puts `node` in place of the member `old`, which is destroyed.
    Node* replace(Node* old, std::unique_ptr<Node> node);
    void erase(Node* member);

    static Item wrap(std::unique_ptr<Node> node);
    static Node* of(const Item& item) { return item.node_.get(); }
    static std::unique_ptr<Node> unwrap(Item&& item) { return std::move(item.node_); }
    static Node* of(const Table& t) { return t.node_; }
};

struct DocState {
    DocState() { root.doc = this; }
    Node root{Kind::Table};
    std::vector<Node*> sections;  // every standard table but the root, in print order
    std::size_t source_size = 0;  // to size the printed text up front
};

// The table whose body prints the pairs of `table`.
inline Node* body_owner(Node* table) {
    return table->form == TableForm::Dotted ? table->owner : table;
}

// True when `node` is `ancestor` or lies under it.
bool is_within(const Node* node, const Node* ancestor);
DocState* doc_of(Node* node);

}  // namespace toml::detail
