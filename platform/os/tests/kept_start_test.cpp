// The kept start of a stream must be the same however the stream was cut
// into reads, and blanks skipped at its start must not count to the bound.
#include "os/kept_start.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace os {
namespace {

TEST(KeptStart, BlanksAtTheStartDoNotCountAndCutSequencesWaitForTheirRest) {
    struct Case {
        const char* what;
        std::vector<std::string> reads;
        std::size_t limit;
        bool skip;
        std::string kept;
    };
    // The blank is three bytes long, so reads can cut it at either inner border.
    const std::string ideographic_space = "\xE3\x80\x80";
    // Bytes held back at the end of one read are judged only together with the next read, or at
    // finish(). If they turn out not to be a blank, they are kept as they came, even when they
    // never form a valid sequence.
    const Case cases[] = {
        {"blanks then text", {" \n\t\r\n", "Fehler"}, 10, true, "Fehler"},
        {"the bound counts after the blanks", {std::string(100, '\n') + "abcdef"}, 3, true, "abc"},
        {"without skipping the blanks count", {"  abcdef"}, 3, false, "  a"},
        {"only blanks", {" ", "\t", "\n"}, 10, true, ""},
        {"a wide blank cut in three", {"\xE3", "\x80", "\x80x"}, 10, true, "x"},
        {"wide blanks across reads", {ideographic_space + "\xE3\x80", "\x80" + ideographic_space + "y"}, 10, true, "y"},
        {"a cut sequence that turns out to be text", {" \xE3\x80", "z"}, 10, true, "\xE3\x80z"},
        {"a cut sequence when the stream ends", {" \xE3\x80"}, 10, true, "\xE3\x80"},
        {"a stray byte at the end of a read", {" \xFF", "a"}, 10, true, "\xFF" "a"},
        {"no-break space is blank, the byte-order mark is not", {"\xC2\xA0\xEF\xBB\xBFq"}, 10, true, "\xEF\xBB\xBFq"},
        {"blanks after the text stay", {" a", " \n b"}, 10, true, "a \n b"},
        {"nothing kept", {"  abc"}, 0, true, ""},
    };
    // Each case gets a fresh target, so nothing carries over between cases.
    for (const Case& c : cases) {
        std::string target;
        KeptStart kept(target, c.limit, c.skip);
        for (const std::string& read : c.reads) kept.take(read);
        // finish() after the last take() keeps any bytes still held back, as the case with a cut
        // sequence at the stream's end shows.
        kept.finish();
        EXPECT_EQ(target, c.kept) << c.what;
    }
}

}  // namespace
}  // namespace os
