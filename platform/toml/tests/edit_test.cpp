// Editing operations with the exact text they print.
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "flatten.hpp"
#include "toml/toml.hpp"

namespace {

// Printable ASCII with no quote or backslash, so it should print between quotes unchanged, as the
// end of StringsAreWrittenSoTheyReadBack checks.
constexpr std::string_view kUrl = "http://127.0.0.1:8100/mcp";
// The value inserted() writes; kInner spells the same value.
constexpr std::string_view kNew = "new";

// A failed parse records a non-fatal failure and yields an empty Document, so the calling case
// still runs and its text comparison shows the damage.
toml::Document parsed(std::string_view text) {
    auto doc = toml::Document::parse(text);
    EXPECT_TRUE(doc.ok()) << text;
    return doc.ok() ? std::move(doc).value() : toml::Document();
}

// Puts `key = "new"` into the table outer.inner, the way a caller adds an
// entry below a table it may have to create: a missing `outer` becomes an
// implicit table, and an `inner` that is no table gives way to a new one.
std::string inserted(std::string_view text) {
    auto doc = parsed(text);
    toml::Table& root = doc.root();
    // Created only when absent; marking it implicit keeps a [outer] header out of the output,
    // which is why a fresh file prints only [outer.inner].
    if (!root.contains("outer")) {
        root.insert("outer", toml::Item::table());
        root.get("outer")->as_table()->set_implicit(true);
    }
    // get cannot be null here, but as_table is null when outer is a plain value, an array or an
    // array of tables, as ValuesAndArraysOfTablesTakeNoKeys checks.
    toml::Table* outer = root.get("outer")->as_table();
    if (!outer) {
        ADD_FAILURE() << "outer is no table in " << text;
        return "";
    }
    toml::Item* inner = outer->get("inner");
    // Table-like covers header tables, implicit ones, dotted-key tables and inline tables, and
    // each takes the key in its own form, e.g. inside the braces of an inline table.
    if (inner && inner->is_table_like()) {
        inner->as_table()->insert("key", toml::Item::string(kNew));
    } else {
        // Any other inner, such as inner = "old", is replaced by a fresh table; the case "plain
        // value becomes a table" shows the old pair vanishing and [outer.inner] printed after a
        // blank line.
        toml::Item table = toml::Item::table();
        table.as_table()->insert("key", toml::Item::string(kNew));
        outer->insert("inner", std::move(table));
    }
    return doc.print();
}

// Removes outer.inner with everything it holds, where outer is a table.
std::string removed(std::string_view text) {
    auto doc = parsed(text);
    toml::Item* outer = doc.root().get("outer");
    // Nothing is removed when outer is absent or not table-like, such as [[outer]], and the
    // printed text then equals the input, CRLF and trailing spaces included.
    if (outer && outer->is_table_like()) outer->as_table()->remove("inner");
    return doc.print();
}

// For cases whose expected texts are plain literals, so views into the literals suffice.
struct EditCase {
    const char* name;
    std::string_view before;
    std::string_view after;
};

// Text of a newly created [outer.inner] block; where other lines come first, the expected output
// puts one blank line before it.
const std::string kInner = "[outer.inner]\nkey = \"new\"\n";

TEST(InsertNested, PrintsTheTableWhereItBelongs) {
    const std::string e = kInner;
    // std::string members, unlike EditCase, let the expected texts be built by concatenation with
    // kInner.
    const struct {
        const char* name;
        std::string before, after;
    } cases[] = {
        {"fresh file", "", e},
        {"only root keys", "name = \"a\"\n", "name = \"a\"\n\n" + e},
        {"last line without line end", "name = \"a\"", "name = \"a\"\n\n" + e},
        {"file ending in an empty line", "name = \"a\"\n\n", "name = \"a\"\n\n" + e},
        {"comment at the end stays above", "name = \"a\"\n# end\n", "name = \"a\"\n# end\n\n" + e},
        {"byte-order mark dropped", "\xEF\xBB\xBFname = \"a\"\n", "name = \"a\"\n\n" + e},
        {"after another sub-table",
         "[outer.other]\nkey = \"x\"\n",
         "[outer.other]\nkey = \"x\"\n\n" + e},
        {"after the tables under outer, before other tables",
         "[outer.other]\nbefore = \"v\"\n\n[later.one]\nname = \"b\"\n",
         "[outer.other]\nbefore = \"v\"\n\n" + e + "\n[later.one]\nname = \"b\"\n"},
        {"new outer after all tables",
         "[later.one]\nname = \"b\"\n[last]\nk = \"v\"\n",
         "[later.one]\nname = \"b\"\n[last]\nk = \"v\"\n\n" + e},
        {"under an explicit [outer]",
         "[outer]\n\n[other]\nk = 1\n",
         "[outer]\n\n" + e + "\n[other]\nk = 1\n"},
        {"untouched lines keep CRLF",
         "name = \"a\"\r\n[outer.other]\r\nkey = \"x\"\r\n",
         "name = \"a\"\r\n[outer.other]\r\nkey = \"x\"\r\n\n" + e},
        {"dotted outer in the root body",
         "outer.other.key = \"x\"\n\n[later]\na = 1\n",
         "outer.other.key = \"x\"\n\n" + e + "\n[later]\na = 1\n"},
        {"key replaced, other keys stay",
         "[outer.inner]\nbefore = \"v\"\n# old\n  key   =   \"old\"  # old\nafter = 20\n",
         "[outer.inner]\nbefore = \"v\"\nkey = \"new\"\nafter = 20\n"},
        {"key added after the table's keys",
         "[outer.inner]\nbefore = \"v\"\n\n[other]\n",
         "[outer.inner]\nbefore = \"v\"\nkey = \"new\"\n\n[other]\n"},
        {"quoted header",
         "[outer.\"inner\"]\nkey = \"old\"\n",
         "[outer.\"inner\"]\nkey = \"new\"\n"},
        {"dotted key replaced in place",
         "outer.inner.key = \"old\"\nname = \"a\"\n",
         "outer.inner.key = \"new\"\nname = \"a\"\n"},
        {"inline table stays inline",
         "[outer]\ninner = { key = \"old\", enabled = true }\n",
         "[outer]\ninner = { key = \"new\", enabled = true }\n"},
        {"inline table gets the key inside the braces",
         "outer = { inner = { enabled = true } }\n",
         "outer = { inner = { enabled = true, key = \"new\" } }\n"},
        {"new table inside an inline outer is inline",
         "outer = { other = { key = \"x\" } }\n",
         "outer = { other = { key = \"x\" }, inner = { key = \"new\" } }\n"},
        {"empty inline outer",
         "outer = {}\n",
         "outer = { inner = { key = \"new\" } }\n"},
        {"plain value becomes a table",
         "[outer]\ninner = \"old\"\n",
         "[outer]\n\n" + e},
        {"table with sub-table keeps it",
         "[outer.inner.env]\nA = \"1\"\n",
         "[outer.inner]\nkey = \"new\"\n[outer.inner.env]\nA = \"1\"\n"},
    };
    // Each case parses afresh; e.g. "last line without line end" shows the missing line end added
    // before the blank line and header, and "untouched lines keep CRLF" shows only the new text
    // using plain line feeds.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = inserted(c.before);
        EXPECT_EQ(out, c.after);
        // The printed text must parse again, so an edit may not leave a duplicate or misplaced
        // definition behind.
        EXPECT_TRUE(toml::Document::parse(out).ok());
    }
}

// These are the outer values for which inserted() would report a failure, because as_table answers
// null.
TEST(InsertNested, ValuesAndArraysOfTablesTakeNoKeys) {
    const std::string_view cases[] = {
        "outer = \"x\"\n", "outer = 3\n", "outer = []\n", "[[outer]]\nname = \"a\"\n",
    };
    for (const auto text : cases) {
        auto doc = parsed(text);
        toml::Item* outer = doc.root().get("outer");
        ASSERT_NE(outer, nullptr) << text;
        EXPECT_FALSE(outer->is_table_like()) << text;
        EXPECT_EQ(outer->as_table(), nullptr) << text;
    }
}

// A removed table takes its sub-tables, its keys and a comment right above its header; in "root
// keys stay" the blank line before the header goes too, and an explicit [outer] header survives.
TEST(RemoveNested, RemovesTheTableWithEverythingItHolds) {
    const EditCase cases[] = {
        {"only table of an implicit outer", "[outer.inner]\nkey = \"x\"\n", ""},
        {"root keys stay", "name = \"a\"\n\n[outer.inner]\nkey = \"x\"\n", "name = \"a\"\n"},
        {"comment above the header goes with it",
         "[outer.other]\nkey = \"a\"\n\n# the removed table\n[outer.inner]\nkey = \"x\"\n\n[later]\nb = 2\n",
         "[outer.other]\nkey = \"a\"\n\n[later]\nb = 2\n"},
        {"sub-tables go too",
         "[outer.inner]\nkey = \"x\"\n[outer.inner.env]\nA = \"1\"\n[other]\n",
         "[other]\n"},
        {"an own [outer] header stays",
         "[outer]\n[outer.inner]\nkey = \"x\"\n", "[outer]\n"},
        {"first of an inline table",
         "outer = { inner = { key = \"x\" }, other = { key = \"y\" } }\n",
         "outer = { other = { key = \"y\" } }\n"},
        {"last of an inline table",
         "outer = {other = 1, inner = 2}\n", "outer = {other = 1}\n"},
        {"only member of an inline table", "outer = { inner = 2 }\n", "outer = {}\n"},
        {"dotted keys",
         "outer.inner.key = \"x\"\nouter.other.key = \"y\"\nouter.inner.args = []\n",
         "outer.other.key = \"y\"\n"},
        {"dotted keys and a sub-table above them",
         "[outer.inner.env]\nA = \"1\"\n[outer]\ninner.key = \"x\"\nother = 1\n",
         "[outer]\nother = 1\n"},
        {"plain value under the key", "[outer]\ninner = 1 # gone\nother = 2\n", "[outer]\nother = 2\n"},
        {"absent: text unchanged", "# nothing\r\nname = 'a'  \r\n", "# nothing\r\nname = 'a'  \r\n"},
        {"array of tables: untouched", "[[outer]]\ninner = 1\n", "[[outer]]\ninner = 1\n"},
    };
    // Every result must also parse, e.g. removing the only member of an inline table leaves the
    // valid outer = {}.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = removed(c.before);
        EXPECT_EQ(out, c.after);
        EXPECT_TRUE(toml::Document::parse(out).ok());
    }
}

// For name = "a", inserted() adds a blank line and an [outer.inner] block under an implicit outer;
// removal must take that blank line too, and the emptied implicit outer prints nothing, so the
// input comes back unchanged.
TEST(RemoveNested, InsertingThenRemovingRestoresTheText) {
    const std::string_view files[] = {
        "name = \"a\"\n",
        "[outer.other]\nkey = \"x\"\n\n[later.one]\nname = \"b\"\n",
        "outer = { other = 1 }\n",
    };
    for (const auto text : files) EXPECT_EQ(removed(inserted(text)), text);
}

// Inserts key = "v" into a table reached from the root and compares the whole printed text,
// covering where new pairs go and how replaced ones keep their place.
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
            // Splits the path at dots and descends one get per segment: "x.a" first takes x, then
            // a, and npos on the last segment empties the path; segments are used as written, with
            // no unquoting.
            for (std::string_view path = c.table; !path.empty();) {
                const auto dot = path.find('.');
                table = table->get(path.substr(0, dot))->as_table();
                path = dot == std::string_view::npos ? "" : path.substr(dot + 1);
            }
        }
        // Inserting an existing key replaces the pair in place, dropping its trailing comment and
        // the comment right above it, as in "replaced in place, comment above dropped".
        table->insert(c.key, toml::Item::string("v"));
        EXPECT_EQ(doc.print(), c.after);
        EXPECT_TRUE(toml::Document::parse(doc.print()).ok());
    }
}

// Checks how the implicit flag decides whether a table prints a header of its own.
TEST(Edit, CreatedTablesAndImplicitness) {
    {
        auto doc = parsed("x = 1\n");
        doc.root().insert("t", toml::Item::table());
        // A table made by Item::table() is explicit, so even empty it prints [t] after a blank
        // line.
        EXPECT_EQ(doc.print(), "x = 1\n\n[t]\n") << "a created table prints its header even when empty";
        // Once implicit, an empty table has nothing to print and its header disappears.
        doc.root().get("t")->as_table()->set_implicit(true);
        EXPECT_EQ(doc.print(), "x = 1\n");
    }
    {
        auto doc = parsed("[a.b]\nc = 1\n");
        // Making the implicit a of [a.b] explicit adds a bare [a] header just above its sub-table.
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
        // remove answers true for a present key; with q gone, implicit p has no members and the
        // document prints empty.
        EXPECT_TRUE(p->remove("q"));
        EXPECT_EQ(doc.print(), "");
        // A plain pair needs a place to live, so p prints its own [p] header again while still
        // marked implicit.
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
        // A table built apart from any document keeps both levels once inserted: [out] with k,
        // then [out.in] with j, each after a blank line.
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
    // "t" comes from a quoted header and x from the dotted key x."y", so dotted keys also build
    // tables that get can walk.
    const toml::Table* x = root.get("t")->as_table()->get("x")->as_table();
    ASSERT_NE(x, nullptr);
    EXPECT_TRUE(x->contains("y"));
    // Removing an absent key answers false.
    EXPECT_FALSE(doc.root().remove("missing"));
}

TEST(Edit, TableLikeItems) {
    // Table-like means a table in any form: dotted d, inline i, header s and implicit im; a plain
    // value, an array holding a table and an array of tables are not.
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
    // Each value is printed, parsed back and compared, so the escapes basic_string_text writes
    // must read back exactly, e.g. a newline written as \n; a byte such as 0xFF is expected back
    // as U+FFFD.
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
    // Without a chosen style the value prints as a basic string with its text copied as given.
    EXPECT_EQ(doc.print(), "url = \"http://127.0.0.1:8100/mcp\"\n") << "default form: basic string, text unchanged";
}

}  // namespace
