// Editing operations with the exact text they print.
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "flatten.hpp"
#include "toml/toml.hpp"

namespace {

constexpr std::string_view kUrl = "http://127.0.0.1:8100/mcp";

toml::Document parsed(std::string_view text) {
    auto doc = toml::Document::parse(text);
    EXPECT_TRUE(doc.ok()) << text;
    return doc.ok() ? std::move(doc).value() : toml::Document();
}

// The chat-app use: enter `url` under mcp_servers.kalmwerde-studio.
std::string registered(std::string_view text) {
    auto doc = parsed(text);
    toml::Table& root = doc.root();
    if (!root.contains("mcp_servers")) {
        root.insert("mcp_servers", toml::Item::table());
        root.get("mcp_servers")->as_table()->set_implicit(true);
    }
    toml::Table* servers = root.get("mcp_servers")->as_table();
    if (!servers) return "<mcp_servers is no table>";
    toml::Item* entry = servers->get("kalmwerde-studio");
    if (entry && entry->is_table_like()) {
        entry->as_table()->insert("url", toml::Item::string(kUrl));
    } else {
        toml::Item table = toml::Item::table();
        table.as_table()->insert("url", toml::Item::string(kUrl));
        servers->insert("kalmwerde-studio", std::move(table));
    }
    return doc.print();
}

std::string unregistered(std::string_view text) {
    auto doc = parsed(text);
    toml::Item* servers = doc.root().get("mcp_servers");
    if (servers && servers->is_table_like()) servers->as_table()->remove("kalmwerde-studio");
    return doc.print();
}

struct EditCase {
    const char* name;
    std::string_view before;
    std::string_view after;
};

const std::string kEntry = "[mcp_servers.kalmwerde-studio]\nurl = \"http://127.0.0.1:8100/mcp\"\n";

TEST(Register, PrintsTheEntryWhereItBelongs) {
    const std::string e = kEntry;
    const struct {
        const char* name;
        std::string before, after;
    } cases[] = {
        {"fresh file", "", e},
        {"only root keys", "model = \"o3\"\n", "model = \"o3\"\n\n" + e},
        {"last line without line end", "model = \"o3\"", "model = \"o3\"\n\n" + e},
        {"file ending in an empty line", "model = \"o3\"\n\n", "model = \"o3\"\n\n" + e},
        {"comment at the end stays above", "model = \"o3\"\n# Ende\n", "model = \"o3\"\n# Ende\n\n" + e},
        {"byte-order mark dropped", "\xEF\xBB\xBFmodel = \"o3\"\n", "model = \"o3\"\n\n" + e},
        {"after another server",
         "[mcp_servers.other]\nurl = \"x\"\n",
         "[mcp_servers.other]\nurl = \"x\"\n\n" + e},
        {"after the tables under mcp_servers, before other tables",
         "[mcp_servers.other]\ncommand = \"npx\"\n\n[profiles.fast]\nmodel = \"o4\"\n",
         "[mcp_servers.other]\ncommand = \"npx\"\n\n" + e + "\n[profiles.fast]\nmodel = \"o4\"\n"},
        {"new mcp_servers after all tables",
         "[profiles.fast]\nmodel = \"o4\"\n[history]\npersistence = \"none\"\n",
         "[profiles.fast]\nmodel = \"o4\"\n[history]\npersistence = \"none\"\n\n" + e},
        {"under an explicit [mcp_servers]",
         "[mcp_servers]\n\n[other]\nk = 1\n",
         "[mcp_servers]\n\n" + e + "\n[other]\nk = 1\n"},
        {"untouched lines keep CRLF",
         "model = \"o3\"\r\n[mcp_servers.other]\r\nurl = \"x\"\r\n",
         "model = \"o3\"\r\n[mcp_servers.other]\r\nurl = \"x\"\r\n\n" + e},
        {"dotted mcp_servers in the root body",
         "mcp_servers.other.url = \"x\"\n\n[profiles]\na = 1\n",
         "mcp_servers.other.url = \"x\"\n\n" + e + "\n[profiles]\na = 1\n"},
        {"url replaced, other keys stay",
         "[mcp_servers.kalmwerde-studio]\ncommand = \"npx\"\n# alt\n  url   =   \"old\"  # alt\nstartup_timeout_sec = 20\n",
         "[mcp_servers.kalmwerde-studio]\ncommand = \"npx\"\nurl = \"http://127.0.0.1:8100/mcp\"\nstartup_timeout_sec = 20\n"},
        {"url added after the entry's keys",
         "[mcp_servers.kalmwerde-studio]\ncommand = \"npx\"\n\n[other]\n",
         "[mcp_servers.kalmwerde-studio]\ncommand = \"npx\"\nurl = \"http://127.0.0.1:8100/mcp\"\n\n[other]\n"},
        {"quoted header",
         "[mcp_servers.\"kalmwerde-studio\"]\nurl = \"old\"\n",
         "[mcp_servers.\"kalmwerde-studio\"]\nurl = \"http://127.0.0.1:8100/mcp\"\n"},
        {"dotted entry replaced in place",
         "mcp_servers.kalmwerde-studio.url = \"old\"\nmodel = \"o3\"\n",
         "mcp_servers.kalmwerde-studio.url = \"http://127.0.0.1:8100/mcp\"\nmodel = \"o3\"\n"},
        {"inline entry stays inline",
         "[mcp_servers]\nkalmwerde-studio = { url = \"old\", enabled = true }\n",
         "[mcp_servers]\nkalmwerde-studio = { url = \"http://127.0.0.1:8100/mcp\", enabled = true }\n"},
        {"inline entry gets url inside the braces",
         "mcp_servers = { kalmwerde-studio = { enabled = true } }\n",
         "mcp_servers = { kalmwerde-studio = { enabled = true, url = \"http://127.0.0.1:8100/mcp\" } }\n"},
        {"new entry inside an inline mcp_servers is inline",
         "mcp_servers = { other = { url = \"x\" } }\n",
         "mcp_servers = { other = { url = \"x\" }, kalmwerde-studio = { url = \"http://127.0.0.1:8100/mcp\" } }\n"},
        {"empty inline mcp_servers",
         "mcp_servers = {}\n",
         "mcp_servers = { kalmwerde-studio = { url = \"http://127.0.0.1:8100/mcp\" } }\n"},
        {"plain value becomes a table",
         "[mcp_servers]\nkalmwerde-studio = \"alt\"\n",
         "[mcp_servers]\n\n" + e},
        {"table with sub-table keeps it",
         "[mcp_servers.kalmwerde-studio.env]\nA = \"1\"\n",
         "[mcp_servers.kalmwerde-studio]\nurl = \"http://127.0.0.1:8100/mcp\"\n[mcp_servers.kalmwerde-studio.env]\nA = \"1\"\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = registered(c.before);
        EXPECT_EQ(out, c.after);
        EXPECT_TRUE(toml::Document::parse(out).ok());
    }
}

TEST(Register, RefusesWhatIsNoTable) {
    const std::string_view cases[] = {
        "mcp_servers = \"x\"\n", "mcp_servers = 3\n", "mcp_servers = []\n", "[[mcp_servers]]\nname = \"a\"\n",
    };
    for (const auto text : cases) {
        auto doc = parsed(text);
        const toml::Item* servers = doc.root().get("mcp_servers");
        ASSERT_NE(servers, nullptr) << text;
        EXPECT_FALSE(servers->is_table_like()) << text;
        EXPECT_EQ(registered(text), "<mcp_servers is no table>");
    }
}

TEST(Unregister, RemovesTheEntryWithEverythingItHolds) {
    const EditCase cases[] = {
        {"only entry of an implicit mcp_servers", "[mcp_servers.kalmwerde-studio]\nurl = \"x\"\n", ""},
        {"root keys stay", "model = \"o3\"\n\n[mcp_servers.kalmwerde-studio]\nurl = \"x\"\n", "model = \"o3\"\n"},
        {"comment above the header goes with it",
         "[mcp_servers.other]\nurl = \"a\"\n\n# unser Eintrag\n[mcp_servers.kalmwerde-studio]\nurl = \"x\"\n\n[profiles]\nb = 2\n",
         "[mcp_servers.other]\nurl = \"a\"\n\n[profiles]\nb = 2\n"},
        {"sub-tables go too",
         "[mcp_servers.kalmwerde-studio]\nurl = \"x\"\n[mcp_servers.kalmwerde-studio.env]\nA = \"1\"\n[other]\n",
         "[other]\n"},
        {"an own [mcp_servers] header stays",
         "[mcp_servers]\n[mcp_servers.kalmwerde-studio]\nurl = \"x\"\n", "[mcp_servers]\n"},
        {"first of an inline table",
         "mcp_servers = { kalmwerde-studio = { url = \"x\" }, other = { url = \"y\" } }\n",
         "mcp_servers = { other = { url = \"y\" } }\n"},
        {"last of an inline table",
         "mcp_servers = {other = 1, kalmwerde-studio = 2}\n", "mcp_servers = {other = 1}\n"},
        {"only member of an inline table", "mcp_servers = { kalmwerde-studio = 2 }\n", "mcp_servers = {}\n"},
        {"dotted keys",
         "mcp_servers.kalmwerde-studio.url = \"x\"\nmcp_servers.other.url = \"y\"\nmcp_servers.kalmwerde-studio.args = []\n",
         "mcp_servers.other.url = \"y\"\n"},
        {"dotted keys and a sub-table above them",
         "[mcp_servers.kalmwerde-studio.env]\nA = \"1\"\n[mcp_servers]\nkalmwerde-studio.url = \"x\"\nother = 1\n",
         "[mcp_servers]\nother = 1\n"},
        {"plain value under the key", "[mcp_servers]\nkalmwerde-studio = 1 # weg\nother = 2\n", "[mcp_servers]\nother = 2\n"},
        {"absent: text unchanged", "# nichts\r\nmodel = 'o3'  \r\n", "# nichts\r\nmodel = 'o3'  \r\n"},
        {"array of tables: untouched", "[[mcp_servers]]\nkalmwerde-studio = 1\n", "[[mcp_servers]]\nkalmwerde-studio = 1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = unregistered(c.before);
        EXPECT_EQ(out, c.after);
        EXPECT_TRUE(toml::Document::parse(out).ok());
    }
}

TEST(Unregister, RegisteringThenRemovingRestoresTheFile) {
    const std::string_view files[] = {
        "model = \"o3\"\n",
        "[mcp_servers.other]\nurl = \"x\"\n\n[profiles.fast]\nmodel = \"o4\"\n",
        "mcp_servers = { other = 1 }\n",
    };
    for (const auto text : files) EXPECT_EQ(unregistered(registered(text)), text);
}

TEST(Edit, InsertingValues) {
    const struct {
        const char* name;
        std::string_view before;
        const char* table;  // "" for the root
        const char* key;
        std::string_view after;
    } cases[] = {
        {"root pair before the tables", "[a]\nx = 1\n", "", "top", "top = \"v\"\n[a]\nx = 1\n"},
        {"pair after the table's pairs", "[a]\nx = 1\n\n# b\n[b]\n", "a", "y", "[a]\nx = 1\ny = \"v\"\n\n# b\n[b]\n"},
        {"after a last line without line end", "[a]\nx = 1", "a", "y", "[a]\nx = 1\ny = \"v\"\n"},
        {"replaced in place, comment above dropped", "a = 1\n# about b\nb = 2 # old\nc = 3\n", "", "b", "a = 1\nb = \"v\"\nc = 3\n"},
        {"replaced last line gets a line end", "a = 1", "", "a", "a = \"v\"\n"},
        {"dotted table grows beside its keys", "a.x = 1\nb = 2\n", "a", "y", "a.x = 1\na.y = \"v\"\nb = 2\n"},
        {"implicit table gains a header", "[a.b]\nc = 1\n", "a", "k", "[a]\nk = \"v\"\n[a.b]\nc = 1\n"},
        {"key that needs quotes", "", "", "a b", "\"a b\" = \"v\"\n"},
        {"value replaces a table and its sub-tables", "x = 1\n[t]\ny = 2\n[t.u]\n[z]\n", "", "t", "x = 1\nt = \"v\"\n[z]\n"},
        {"table defined by dotted keys after its sub-table", "[x.a.z]\n[x]\na.p = 1\n[y]\n", "x.a", "q",
         "[x.a.z]\n[x]\na.p = 1\na.q = \"v\"\n[y]\n"},
        {"value in a dotted table inside braces", "i = { a.b = 1, c = 2 }\n", "i", "a", "i = { a = \"v\", c = 2 }\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = parsed(c.before);
        toml::Table* table = &doc.root();
        if (*c.table) {
            for (std::string_view path = c.table; !path.empty();) {
                const auto dot = path.find('.');
                table = table->get(path.substr(0, dot))->as_table();
                path = dot == std::string_view::npos ? "" : path.substr(dot + 1);
            }
        }
        table->insert(c.key, toml::Item::string("v"));
        EXPECT_EQ(doc.print(), c.after);
        EXPECT_TRUE(toml::Document::parse(doc.print()).ok());
    }
}

TEST(Edit, CreatedTablesAndImplicitness) {
    {
        auto doc = parsed("x = 1\n");
        doc.root().insert("t", toml::Item::table());
        EXPECT_EQ(doc.print(), "x = 1\n\n[t]\n") << "a created table prints its header even when empty";
        doc.root().get("t")->as_table()->set_implicit(true);
        EXPECT_EQ(doc.print(), "x = 1\n");
    }
    {
        auto doc = parsed("[a.b]\nc = 1\n");
        doc.root().get("a")->as_table()->set_implicit(false);
        EXPECT_EQ(doc.print(), "[a]\n[a.b]\nc = 1\n");
    }
    {
        // An implicit table vanishes with its last child and comes back with a pair.
        auto doc = parsed("");
        doc.root().insert("p", toml::Item::table());
        toml::Table* p = doc.root().get("p")->as_table();
        p->set_implicit(true);
        p->insert("q", toml::Item::table());
        p->get("q")->as_table()->insert("k", toml::Item::string("v"));
        EXPECT_EQ(doc.print(), "[p.q]\nk = \"v\"\n");
        EXPECT_TRUE(p->remove("q"));
        EXPECT_EQ(doc.print(), "");
        p->insert("own", toml::Item::string("w"));
        EXPECT_EQ(doc.print(), "[p]\nown = \"w\"\n");
    }
    {
        // Tables built before they are inserted keep their nesting.
        auto doc = parsed("[z]\n");
        toml::Item outer = toml::Item::table();
        outer.as_table()->insert("k", toml::Item::string("1"));
        toml::Item inner = toml::Item::table();
        inner.as_table()->insert("j", toml::Item::string("2"));
        outer.as_table()->insert("in", std::move(inner));
        doc.root().insert("out", std::move(outer));
        EXPECT_EQ(doc.print(), "[z]\n\n[out]\nk = \"1\"\n\n[out.in]\nj = \"2\"\n");
    }
}

TEST(Edit, LookupComparesUnquotedKeys) {
    auto doc = parsed("\"a\\u0062\" = 1\n'lit' = 2\n[\"t\"]\nx.\"y\" = 3\n");
    const toml::Table& root = doc.root();
    EXPECT_TRUE(root.contains("ab"));
    EXPECT_TRUE(root.contains("lit"));
    EXPECT_FALSE(root.contains("\"lit\""));
    EXPECT_FALSE(root.contains("AB"));
    const toml::Table* x = root.get("t")->as_table()->get("x")->as_table();
    ASSERT_NE(x, nullptr);
    EXPECT_TRUE(x->contains("y"));
    EXPECT_FALSE(doc.root().remove("missing"));
}

TEST(Edit, TableLikeItems) {
    auto doc = parsed("v = 1\narr = [{}]\nd.e = 1\ni = {}\n[s]\n[im.p]\n[[aot]]\n");
    const struct {
        const char* key;
        bool table_like;
    } cases[] = {{"v", false}, {"arr", false}, {"d", true}, {"i", true}, {"s", true}, {"im", true}, {"aot", false}};
    for (const auto& c : cases) {
        toml::Item* item = doc.root().get(c.key);
        ASSERT_NE(item, nullptr) << c.key;
        EXPECT_EQ(item->is_table_like(), c.table_like) << c.key;
        EXPECT_EQ(item->as_table() != nullptr, c.table_like) << c.key;
    }
}

TEST(Edit, StringsAreWrittenSoTheyReadBack) {
    const struct {
        std::string_view given, read_back;
    } cases[] = {
        {"plain", "plain"},
        {"quote \" backslash \\ newline \n tab \t", "quote \" backslash \\ newline \n tab \t"},
        {std::string_view("nul \0 del \x7F bell \x07", 16), std::string_view("nul \0 del \x7F bell \x07", 16)},
        {"umlaut \xC3\xA4 dash \xE2\x80\x94", "umlaut \xC3\xA4 dash \xE2\x80\x94"},
        {"bad \xFF byte", "bad \xEF\xBF\xBD byte"},
        {"a\xE2\x82z", "a\xEF\xBF\xBDz"},  // one U+FFFD for a cut-off sequence
        {"\xE0\x80\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // overlong: each byte on its own
    };
    for (const auto& c : cases) {
        auto doc = parsed("");
        doc.root().insert("s", toml::Item::string(c.given));
        const std::string printed = doc.print();
        auto again = toml::Document::parse(printed);
        ASSERT_TRUE(again.ok()) << printed;
        EXPECT_EQ(again->root().get("s")->text(), c.read_back) << printed;
    }
    auto doc = parsed("");
    doc.root().insert("url", toml::Item::string(kUrl));
    EXPECT_EQ(doc.print(), "url = \"http://127.0.0.1:8100/mcp\"\n") << "default form: basic string, text unchanged";
}

}  // namespace
