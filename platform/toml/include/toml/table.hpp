#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "toml/item.hpp"

namespace toml {

// A handle onto a table-like item inside a document (or inside a free
// item). Keys are compared after unquoting and unescaping, byte for byte.
// Handles and item pointers stay valid until their item is removed or
// replaced.
class Table {
public:
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    bool contains(std::string_view key) const;
    Item* get(std::string_view key);              // nullptr when absent
    const Item* get(std::string_view key) const;

    // Keys in the order the document defines them.
    std::vector<std::string_view> keys() const;

    // Puts `item` under `key`. An existing item under that key is replaced in
    // its place; a new one goes after the key-value lines of this table, and a
    // new standard table after the tables already under this table. Inside an
    // inline table a standard table becomes an inline table.
    void insert(std::string_view key, Item item);

    // Removes the key with everything it holds: its lines, the headers of the
    // tables under it and the comments that belong to them. False when absent.
    bool remove(std::string_view key);

    // An implicit table prints no header of its own while it holds no
    // key-value pairs directly.
    void set_implicit(bool implicit);
    bool is_implicit() const;

private:
    friend struct detail::Node;
    explicit Table(detail::Node* node) : node_(node) {}

    detail::Node* node_;
};

}  // namespace toml
