// Valid TOML 1.0 documents, grouped by rule: each must parse to the values
// shown and print back byte for byte.
#include <string_view>

#include <gtest/gtest.h>

#include "flatten.hpp"
#include "toml/toml.hpp"

namespace {

// One table-driven case: a TOML document and its expected flattened values. The document text
// doubles as the expected output of print(), so each case checks both parsing and the
// byte-for-byte round trip.
struct ValidCase {
    std::string_view toml;
    std::string_view values;  // flattened, see flatten.hpp
};

// Takes the array by reference so N is deduced from the initialiser. Because ASSERT_TRUE returns
// from this function on a parse failure, the first failing document also skips every later case in
// the same array.
template <std::size_t N>
void expect_all_valid(const ValidCase (&cases)[N]) {
    for (const auto& c : cases) {
        // All cases share one loop, so the trace attaches the document text to any failure
        // reported during this iteration.
        SCOPED_TRACE(testing::Message() << "document: " << c.toml);
        auto doc = toml::Document::parse(c.toml);
        ASSERT_TRUE(doc.ok()) << doc.error().line << ":" << doc.error().column << " " << doc.error().message;
        // Flattened form, as the cases show: one "path=type:value" line per leaf, with empty
        // tables as "{}" and empty arrays as "[]".
        EXPECT_EQ(toml_test::flatten(doc->root()), c.values);
        // Printing must reproduce escapes, underscores, comments and spacing exactly as written,
        // not a normalised form.
        EXPECT_EQ(doc->print(), c.toml);
    }
}

TEST(ParseValid, Strings) {
    // Raw-string documents feed TOML escapes to the parser, while the expected text uses C++
    // escapes: TOML "\t" must become a real tab. The CRLF case trims the newline after the opening
    // delimiter, giving "win" plus a CRLF folded to "\n". The line-ending backslash also swallows
    // the trailing spaces after it and the blank line, giving "one two three". Quotes next to the
    // closing delimiter belong to the value.
    const ValidCase cases[] = {
        {R"(s = "tab\tquote\"back\\slash\u00e9\U0001F600")", "s=string:tab\tquote\"back\\slash\u00e9\U0001F600\n"},
        {R"(s = "\b\f\n\r")", "s=string:\b\f\n\r\n"},
        {"s = \"t\tab\"", "s=string:t\tab\n"},
        {"s = 'C:\\path\\\"x\"'", "s=string:C:\\path\\\"x\"\n"},
        {"s = \"\"\"\nline1\nline2\"\"\"", "s=string:line1\nline2\n"},
        {"s = \"\"\"\r\nwin\r\n\"\"\"", "s=string:win\n\n"},
        {"s = \"\"\"one \\\n    two \\   \n\n  three\"\"\"", "s=string:one two three\n"},
        {"s = \"\"\"\"quoted\" and \"\"two\"\"\"\"\"", "s=string:\"quoted\" and \"\"two\"\"\n"},
        {"s = '''\nraw \\n 'single' ''quotes'''''", "s=string:raw \\n 'single' ''quotes''\n"},
        {"s = ''''''", "s=string:\n"},
        {"s = \"\"", "s=string:\n"},
        {"s = \"caf\xC3\xA9 \xE2\x80\x94 \xE6\x97\xA5\"", "s=string:caf\xC3\xA9 \xE2\x80\x94 \xE6\x97\xA5\n"},
    };
    expect_all_valid(cases);
}

TEST(ParseValid, Integers) {
    // Numeric spellings reduce to plain decimal: 0xDEADBEEF is 3735928559, 0o755 is 7*64+5*8+5 =
    // 493, 0b11010110 is 214, and -0 and +0 both give 0. Both ends of the signed 64-bit range must
    // be accepted.
    const ValidCase cases[] = {
        {"a = +99\nb = 42\nc = 0\nd = -17\ne = -0\nf = +0", "a=integer:99\nb=integer:42\nc=integer:0\nd=integer:-17\ne=integer:0\nf=integer:0\n"},
        {"a = 1_000\nb = 5_349_221\nc = 1_2_3_4_5", "a=integer:1000\nb=integer:5349221\nc=integer:12345\n"},
        {"a = 0xDEADBEEF\nb = 0xdead_beef\nc = 0x00ff", "a=integer:3735928559\nb=integer:3735928559\nc=integer:255\n"},
        {"a = 0o01234567\nb = 0o755\nc = 0b11010110\nd = 0b0_1", "a=integer:342391\nb=integer:493\nc=integer:214\nd=integer:1\n"},
        {"max = 9223372036854775807\nmin = -9223372036854775808", "max=integer:9223372036854775807\nmin=integer:-9223372036854775808\n"},
        {"h = 0x7FFFFFFFFFFFFFFF", "h=integer:9223372036854775807\n"},
    };
    expect_all_valid(cases);
}

TEST(ParseValid, Floats) {
    // Floats are flattened in a short form, so 1e06 appears as 1e+06 and 1.0 as 1. -0.0 keeps its
    // sign while every nan spelling flattens to plain nan. Exponents beyond the double range are
    // not errors: 1e-400 becomes 0 and 1e400 becomes inf.
    const ValidCase cases[] = {
        {"a = +1.0\nb = 3.1415\nc = -0.01\nd = 0.0\ne = -0.0", "a=float:1\nb=float:3.1415\nc=float:-0.01\nd=float:0\ne=float:-0\n"},
        {"a = 5e+22\nb = 1e06\nc = -2E-2\nd = 6.626e-34\ne = 0e0", "a=float:5e+22\nb=float:1e+06\nc=float:-0.02\nd=float:6.626e-34\ne=float:0\n"},
        {"a = 224_617.445_991_228\nb = 1e1_0", "a=float:224617.445991228\nb=float:1e+10\n"},
        {"a = inf\nb = +inf\nc = -inf\nd = nan\ne = +nan\nf = -nan", "a=float:inf\nb=float:inf\nc=float:-inf\nd=float:nan\ne=float:nan\nf=float:nan\n"},
        {"tiny = 1e-400\nhuge = 1e400", "tiny=float:0\nhuge=float:inf\n"},
        {"pi = 0.1", "pi=float:0.1\n"},
    };
    expect_all_valid(cases);
}

TEST(ParseValid, DateTimes) {
    // A space or a lower-case 't' or 'z' is accepted and flattened to 'T' and 'Z'. An offset gives
    // "datetime", and its absence gives "datetime-local". Leap days (2000-02-29, 2024-02-29) and
    // the leap second 23:59:60 must parse.
    const ValidCase cases[] = {
        {"a = 1979-05-27T07:32:00Z\nb = 1979-05-27T00:32:00-07:00\nc = 1979-05-27T00:32:00.999999+01:30",
         "a=datetime:1979-05-27T07:32:00Z\nb=datetime:1979-05-27T00:32:00-07:00\nc=datetime:1979-05-27T00:32:00.999999+01:30\n"},
        {"a = 1979-05-27 07:32:00Z\nb = 1979-05-27t07:32:00z", "a=datetime:1979-05-27T07:32:00Z\nb=datetime:1979-05-27T07:32:00Z\n"},
        {"a = 1979-05-27T07:32:00\nb = 1979-05-27 07:32:00.5", "a=datetime-local:1979-05-27T07:32:00\nb=datetime-local:1979-05-27T07:32:00.5\n"},
        {"a = 1979-05-27\nb = 2000-02-29\nc = 2024-02-29 # leap years", "a=date-local:1979-05-27\nb=date-local:2000-02-29\nc=date-local:2024-02-29\n"},
        {"a = 07:32:00\nb = 00:32:00.999999\nc = 23:59:60", "a=time-local:07:32:00\nb=time-local:00:32:00.999999\nc=time-local:23:59:60\n"},
        {"d = [1979-05-27, 07:32:00]", "d[0]=date-local:1979-05-27\nd[1]=time-local:07:32:00\n"},
    };
    expect_all_valid(cases);
}

TEST(ParseValid, BooleansAndArrays) {
    // Covers empty arrays with inner spaces, a trailing comma, mixed element types, and comments
    // and newlines between elements, including a comma on its own line. Nested elements flatten
    // with one index per level, as in m[3][0].
    const ValidCase cases[] = {
        {"t = true\nf = false", "t=bool:true\nf=bool:false\n"},
        {"a = []\nb = [ ]\nc = [1, 2, 3,]", "a=[]\nb=[]\nc[0]=integer:1\nc[1]=integer:2\nc[2]=integer:3\n"},
        {"m = [1, \"two\", 3.0, [true], {k = 1}]",
         "m[0]=integer:1\nm[1]=string:two\nm[2]=float:3\nm[3][0]=bool:true\nm[4].k=integer:1\n"},
        {"a = [\n  1, # one\n  # nothing\n  2\n  ,\n]", "a[0]=integer:1\na[1]=integer:2\n"},
        {"a = [[1, 2], ['a', \"b\"], []]", "a[0][0]=integer:1\na[0][1]=integer:2\na[1][0]=string:a\na[1][1]=string:b\na[2]=[]\n"},
    };
    expect_all_valid(cases);
}

TEST(ParseValid, Keys) {
    const ValidCase cases[] = {
        {"bare_key-1 = 1\n1234 = 2\n\"quoted key\" = 3\n'lit\\key' = 4\n\"\" = 5\n\"\\u0061b\" = 6",
         "bare_key-1=integer:1\n1234=integer:2\nquoted key=integer:3\nlit\\key=integer:4\n=integer:5\nab=integer:6\n"},
        {"a . b . \"c d\" = 1\na.e = 2", "a.b.c d=integer:1\na.e=integer:2\n"},
        {"3.14159 = \"pi\"", "3.14159=string:pi\n"},
        {"x.y = 1\nz = 2\nx.w = 3", "x.y=integer:1\nx.w=integer:3\nz=integer:2\n"},
        {"true = 1\ninf = 2\n-- = 3", "true=integer:1\ninf=integer:2\n--=integer:3\n"},
    };
    expect_all_valid(cases);
}

TEST(ParseValid, Tables) {
    // [x] after [x.y.z] is allowed because x was only created implicitly. An empty header table
    // flattens to "a={}". [p.d] attaches to the latest [[p]] element, giving p[0].d, and [[p.v]]
    // starts an array inside p[1].
    const ValidCase cases[] = {
        {"[a]\n[b]\nc = 1", "a={}\nb.c=integer:1\n"},
        {"[x.y.z]\nk = 1\n[x]\nj = 2", "x.y.z.k=integer:1\nx.j=integer:2\n"},
        {"[ a . \"b\" ]  # comment\nk = 1", "a.b.k=integer:1\n"},
        {"[fruit]\napple.color = \"red\"\n[fruit.apple.texture]\nsmooth = true",
         "fruit.apple.color=string:red\nfruit.apple.texture.smooth=bool:true\n"},
        {"[[p]]\nn = 1\n[p.d]\nw = 2\n[[p]]\n[[p.v]]\nx = 3",
         "p[0].n=integer:1\np[0].d.w=integer:2\np[1].v[0].x=integer:3\n"},
        {"t = {}\nu = { a = 1, b.c = 2 , d = {e = 3} }", "t={}\nu.a=integer:1\nu.b.c=integer:2\nu.d.e=integer:3\n"},
        {"  [indented]\n\tk = 1", "indented.k=integer:1\n"},
        {"a.b = 1\n[a.c]\nd = 2", "a.b=integer:1\na.c.d=integer:2\n"},
        {"[x.a.z]\n[x]\na.p = 1\na.q = 2\n[x.a.w]", "x.a.z={}\nx.a.p=integer:1\nx.a.q=integer:2\nx.a.w={}\n"},
        {"i = { s = \"\"\"multi\nline\"\"\", arr = [\n1,\n2] }", "i.s=string:multi\nline\ni.arr[0]=integer:1\ni.arr[1]=integer:2\n"},
    };
    expect_all_valid(cases);
}

TEST(ParseValid, WhitespaceCommentsAndByteOrderMark) {
    // Documents holding nothing but whitespace or comments flatten to nothing; a comment may
    // follow a value with no space before '#'.
    const ValidCase cases[] = {
        {"", ""},
        {"\n\n  \t\n", ""},
        {"# only a comment", ""},
        {"\r\n# crlf\r\na = 1\r\n", "a=integer:1\n"},
        {"a=1#tight", "a=integer:1\n"},
        {"# comment with \t tab and \xC3\xA4 umlaut\na = 1", "a=integer:1\n"},
    };
    expect_all_valid(cases);

    // Kept out of the table because print() drops the byte order mark, so the output intentionally
    // differs from the input.
    auto with_bom = toml::Document::parse("\xEF\xBB\xBF" "a = 1\n");
    ASSERT_TRUE(with_bom.ok());
    EXPECT_EQ(with_bom->print(), "a = 1\n");
}

TEST(ParseValid, DeepNestingWithinTheLimit) {
    // Builds a value of 90 nested arrays, "a = [[[...]]]". Only parse success is checked here, not
    // the printed form.
    std::string deep = "a = " + std::string(90, '[') + std::string(90, ']');
    EXPECT_TRUE(toml::Document::parse(deep).ok());
}

}  // namespace
