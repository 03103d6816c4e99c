// Real-looking configuration files print back byte for byte, with LF and
// with CRLF line ends.
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "toml/toml.hpp"

namespace {

// Mixes quote styles, spacing around '=', indented tables, comments inside an array, a quoted
// table key and a non-ASCII character. It has no final line end.
constexpr std::string_view kCodexConfig = R"(# Codex configuration
model = "o3"   # the default model
approval_policy = 'on-request'
model_reasoning_effort="high"

  # profiles, indented on purpose
  [profiles.fast]
  model = "o4-mini"
  sandbox = { mode = "read-only" , network = false }

[mcp_servers.github]
command = "npx"
args = [
    "-y",  # yes to everything
    "@modelcontextprotocol/server-github",
]
env = {GITHUB_TOKEN = "…"}
startup_timeout_sec = 2_0

[mcp_servers."kalmwerde-studio"]
url = "http://127.0.0.1:8100/mcp"

[shell_environment_policy]
inherit = "core"
exclude = ["AWS_*",'AZURE_*' ]
# trailing comment without line end)";

// Covers a multi-line basic string with a line-ending backslash, a literal multi-line string,
// dotted keys under [dependencies], [bin.metadata] attaching to the last [[bin]], and a
// literal-quoted key in a header.
constexpr std::string_view kProjectFile = R"([package]
name = "quelm-helper"
version = "0.1.0"
authors = ["Ada <ada@example.org>"]
description = """
A helper \
    that does things.
"""
license = '''MIT OR
Apache-2.0'''

[dependencies]
serde = { version = "1.0", features = ["derive"] }
toml.version = "0.8"
toml.default-features = false
tokio.version = "1"

[[bin]]
name = "first"
path = "src/first.rs"

[[bin]]
name = "second"
[bin.metadata]
level = 3

[target.'cfg(unix)'.dependencies]
libc = "0.2"
)";

// Numbers and dates in spellings that differ from their flattened values, so printing must keep
// the source text rather than reformat values.
constexpr std::string_view kNumbersAndDates = R"(int = +1_000
hex = 0xDEAD_beef
oct = 0o755
bin = 0b1010
flt = [ 1.0, -3.5e-3, 6.02E+23, inf, -nan, 1_0.0_1 ]
when = 1979-05-27 07:32:00.999-07:00
local = 1979-05-27T07:32:00
day = 2024-02-29
time = 07:32:00
nested = [ [ 1, 2 ], [ "a", 'b' ], [ { x = 1 }, { y.z = 2 } ] ]
"quoted . key" = true
a . b . 'c' = false
empty = {   }
)";

// Tables defined out of order: [x] after [x.y.z], dotted a.p and a.q split by b, then [x.a.r]
// extending the dotted table. Arrays of tables get sub-tables and nested arrays.
constexpr std::string_view kOutOfOrderTables = R"([x.y.z]
deep = 1
[x]
top = 2
a.p = 1
b = 2
a.q = 3
[x.a.r]
s = 4

[[fruits]]
name = "apple"
[fruits.physical]
color = "red"
[[fruits.varieties]]
name = "red delicious"
[[fruits]]
name = "banana"
)";

// Puts '\r' before every '\n'. A text that already held "\r\n" would get "\r\r\n", but the
// constants here hold none. The final line of kCodexConfig has no line end, so it stays without
// one.
std::string with_crlf(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

TEST(Reprint, UntouchedDocumentsKeepEveryByte) {
    const std::string_view files[] = {kCodexConfig, kProjectFile, kNumbersAndDates, kOutOfOrderTables};
    for (const auto file : files) {
        // Each file is checked twice, as written and with CRLF line ends.
        for (const std::string& text : {std::string(file), with_crlf(file)}) {
            auto doc = toml::Document::parse(text);
            ASSERT_TRUE(doc.ok()) << doc.error().line << ":" << doc.error().column << " " << doc.error().message
                                  << "\n" << text;
            EXPECT_EQ(doc->print(), text);
        }
    }
}

// Inserting under an existing key replaces its value. Only that line may change in the output, so
// comments, indentation and the other tables must survive the edit. "mcp_servers" exists only
// implicitly, through the [mcp_servers.github] header. The quoted key is looked up by its unquoted
// name.
TEST(Reprint, EditingOneEntryLeavesTheRestAlone) {
    auto doc = toml::Document::parse(kCodexConfig);
    ASSERT_TRUE(doc.ok());
    toml::Table* servers = doc->root().get("mcp_servers")->as_table();
    servers->get("kalmwerde-studio")->as_table()->insert("url", toml::Item::string("https://example.org/mcp"));
    std::string expected(kCodexConfig);
    const std::string old_line = "url = \"http://127.0.0.1:8100/mcp\"";
    // find gives the first occurrence; the URL line occurs only once in kCodexConfig.
    expected.replace(expected.find(old_line), old_line.size(), "url = \"https://example.org/mcp\"");
    EXPECT_EQ(doc->print(), expected);
}

}  // namespace
