// Every accepted text prints back to itself, and the edits the chat-app
// code makes always leave a valid document.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "toml/toml.hpp"

namespace {

// Aborting makes the fuzzer report the input as a crash.
void check(bool condition) {
    if (!condition) std::abort();
}

// Adds a string under a table entry, checks that the printed document reparses with that value,
// then removes the entry and checks that the result still parses.
void edit_and_reparse(toml::Document& doc) {
    toml::Table& root = doc.root();
    if (!root.contains("mcp_servers")) {
        root.insert("mcp_servers", toml::Item::table());
        // Marked implicit, the new table prints no header of its own while it holds no direct
        // pairs.
        root.get("mcp_servers")->as_table()->set_implicit(true);
    }
    toml::Table* servers = root.get("mcp_servers")->as_table();
    if (!servers) return;
    toml::Item* entry = servers->get("kalmwerde-studio");
    // A non-table value under that key is replaced by a fresh table.
    if (!entry || !entry->is_table_like()) {
        servers->insert("kalmwerde-studio", toml::Item::table());
        entry = servers->get("kalmwerde-studio");
    }
    entry->as_table()->insert("url", toml::Item::string("http://127.0.0.1:8100/mcp"));
    const std::string entered = doc.print();
    auto again = toml::Document::parse(entered);
    check(again.ok());
    const toml::Item* url = again->root().get("mcp_servers")->as_table()->get("kalmwerde-studio")->as_table()->get("url");
    check(url && url->text() == "http://127.0.0.1:8100/mcp");

    // Removal works on the edited original, so a table the input itself defined can also be
    // deleted.
    root.get("mcp_servers")->as_table()->remove("kalmwerde-studio");
    auto removed = toml::Document::parse(doc.print());
    check(removed.ok());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto doc = toml::Document::parse(text);
    if (!doc) return 0;
    // parse skips a leading byte-order mark and print never writes one, so the comparison is made
    // against the text without it.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    check(doc->print() == text);
    edit_and_reparse(*doc);
    return 0;
}
