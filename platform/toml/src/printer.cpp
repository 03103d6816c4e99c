/*
 * Writes a document back out as text from its parsed tree: first the root table's pairs, then each
 * table in the document's section list, in list order. Each pair is its kept prefix, its key text,
 * its value and its suffix. Values print their raw text, while inline tables are rebuilt from
 * their own pairs. A table with a kept header prints that header with the text around it. A table
 * without one gets a generated header on a fresh line, after an empty line.
 */
#include "printer.hpp"

#include <algorithm>

#include "node.hpp"
#include "render.hpp"

namespace toml::detail {
namespace {

// Lines the editor adds must start on a line of their own, also after a
// last line that had no line end.
void start_line(std::string& out) {
    if (!out.empty() && out.back() != '\n') out += '\n';
}

// True when the text ends in an empty line, with LF or CRLF: "a\n\n" is true, "a\n" is false, and
// a lone "\n" counts as true.
bool ends_with_empty_line(std::string_view out) {
    if (!out.ends_with('\n')) return false;
    out.remove_suffix(1);
    if (out.ends_with('\r')) out.remove_suffix(1);
    return out.empty() || out.ends_with('\n');
}

void print_value(std::string& out, const Node& value);

void print_pair(std::string& out, const Node& pair) {
    out += pair.prefix;
    out += pair.lead;
    print_value(out, pair);
    out += pair.suffix;
}

void print_value(std::string& out, const Node& value) {
    if (value.kind != Kind::Table) {
        out += value.raw;
        return;
    }
    out += '{';
    // Only an empty inline table prints its trailer, which holds the blanks kept between its
    // braces.
    if (value.body.empty()) out += value.trailer;
    for (std::size_t i = 0; i < value.body.size(); ++i) {
        if (i > 0) out += ',';
        print_pair(out, *value.body[i]);
    }
    out += '}';
}

void print_body(std::string& out, const Node& table) {
    for (const Node* pair : table.body) {
        // Parsed pairs already end with their line end in the suffix, so this adds a line feed
        // only after text that lacks one.
        start_line(out);
        print_pair(out, *pair);
    }
    out += table.trailer;
}

bool is_array_element(const Node& table) { return table.parent && table.parent->kind == Kind::ArrayOfTables; }

// Array-of-tables elements carry no key, so they are skipped; an element of [[a.b]] gets the path
// a.b.
std::string header_path(const Node& table) {
    std::vector<std::string_view> keys;
    for (const Node* n = &table; n->parent; n = n->parent)
        if (!is_array_element(*n)) keys.push_back(n->key);
    std::reverse(keys.begin(), keys.end());
    return key_path_text(keys);
}

void print_section(std::string& out, const Node& table) {
    // A table that is only implied by a deeper header prints no header of its own while it has no
    // pairs.
    if (table.implicit && table.body.empty()) {
        out += table.trailer;
        return;
    }
    if (table.header) {
        start_line(out);
        out += table.header->prefix;
        out += table.header->text;
        out += table.header->suffix;
    } else {
        if (!out.empty()) {
            start_line(out);
            // A generated header is set apart by one empty line, unless the text already ends in
            // one.
            if (!ends_with_empty_line(out)) out += '\n';
        }
        const bool element = is_array_element(table);
        out += element ? "[[" : "[";
        out += header_path(table);
        out += element ? "]]\n" : "]\n";
    }
    print_body(out, table);
}

}  // namespace

std::string print_document(const DocState& doc) {
    std::string out;
    out.reserve(doc.source_size + 256);
    print_body(out, doc.root);
    for (const Node* table : doc.sections) print_section(out, *table);
    return out;
}

}  // namespace toml::detail
