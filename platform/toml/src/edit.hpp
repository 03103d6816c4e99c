#pragma once

#include <memory>
#include <string_view>

namespace toml::detail {

struct Node;

// The editing operations behind Table::insert and Table::remove; they keep
// the print lists of node.hpp in step with the tree.
void insert_member(Node* table, std::string_view key, std::unique_ptr<Node> item);
bool remove_member(Node* table, std::string_view key);

}  // namespace toml::detail
