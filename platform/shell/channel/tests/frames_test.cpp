// The bridge's frames must come back whole and unchanged however the byte
// stream is cut, and a broken peer must not make the reader grow unbounded.
#include <gtest/gtest.h>

#include <cstring>

#include "shell/channel/frames.hpp"

namespace shell::channel {
namespace {

// Joins the frames into one stream with append_frame. EXPECT_TRUE marks any sample the encoder
// refuses, because a refused frame appends nothing and the stream would then be short.
std::string encoded(const std::vector<Frame>& frames) {
    std::string out;
    for (const auto& f : frames) EXPECT_TRUE(append_frame(out, f.id, f.origin, f.body));
    return out;
}

void expect_same(const std::vector<Frame>& got, const std::vector<Frame>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].id, want[i].id);
        EXPECT_EQ(got[i].origin, want[i].origin);
        EXPECT_EQ(got[i].body, want[i].body);
    }
}

// The samples cover empty fields, the largest 32-bit id, a body with an embedded NUL (its length
// is given explicitly so the bytes after the NUL are kept) and a 70000-byte body, longer than
// 65535 bytes.
const std::vector<Frame> kSample = {
    {1, "http://127.0.0.1:8100", R"({"cmd":"exportordner_lesen"})"},
    {2, "", ""},
    {0xffffffffu, "null", std::string("nul\0inside «ä» \u2028", 20)},
    {7, "https://studio.kalmwerde.ch", std::string(70000, 'x')},
};

TEST(FrameReader, FramesSurviveEverySplitOfTheStream) {
    const std::string stream = encoded(kSample);
    // 11, 12 and 13 straddle the 12-byte header that the hand-built headers below also use. 1 and
    // 3 cut inside every field. stream.size() feeds the whole stream in one call.
    for (size_t cut : {size_t{1}, size_t{3}, size_t{11}, size_t{12}, size_t{13}, size_t{4096}, stream.size()}) {
        FrameReader reader;
        std::vector<Frame> got;
        // substr clamps at the end, so the last piece may be shorter than the cut: with cut 4096,
        // the final piece is whatever remains.
        for (size_t at = 0; at < stream.size(); at += cut) {
            ASSERT_TRUE(reader.feed(std::string_view(stream).substr(at, cut), got)) << cut;
        }
        expect_same(got, kSample);
    }
}

TEST(FrameReader, AnIncompleteFrameWaitsForItsRest) {
    const std::string stream = encoded({kSample[0]});
    FrameReader reader;
    std::vector<Frame> got;
    // Every byte but the last: feed still succeeds, but nothing may be emitted until the final
    // byte completes the frame.
    ASSERT_TRUE(reader.feed(std::string_view(stream).substr(0, stream.size() - 1), got));
    EXPECT_TRUE(got.empty());
    ASSERT_TRUE(reader.feed(std::string_view(stream).substr(stream.size() - 1), got));
    expect_same(got, {kSample[0]});
}

TEST(FrameReader, AFieldBeyondTheLimitBreaksTheStreamForGood) {
    // A 12-byte header in host byte order whose third word is one beyond kMaxFrameField. The
    // reader refuses it from the header alone, without waiting for a body.
    std::uint32_t header[3] = {5, 0, static_cast<std::uint32_t>(kMaxFrameField + 1)};
    std::string stream(reinterpret_cast<const char*>(header), sizeof header);
    FrameReader reader;
    std::vector<Frame> got;
    EXPECT_FALSE(reader.feed(stream, got));
    // The next input is a valid frame, yet the reader still refuses it and emits nothing.
    EXPECT_FALSE(reader.feed(encoded({kSample[1]}), got)) << "a broken stream stays broken";
    EXPECT_TRUE(got.empty());
}

TEST(AppendFrame, RefusesAFieldBeyondTheLimitAndAppendsNothing) {
    std::string out = "before";
    std::string huge(kMaxFrameField + 1, 'a');
    // Each field is tried on its own against the limit, and `out` must keep its earlier contents
    // untouched.
    EXPECT_FALSE(append_frame(out, 1, huge, ""));
    EXPECT_FALSE(append_frame(out, 1, "", huge));
    EXPECT_EQ(out, "before");
}

}  // namespace
}  // namespace shell::channel
