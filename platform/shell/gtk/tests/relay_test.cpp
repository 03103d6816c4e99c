// The relay between the page's world and the bridge: requests must arrive
// unchanged with the calling frame's origin, answers must come back from any
// thread, and shell events must reach the page's world intact.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/channel/frames.hpp"
#include "shell/gtk/bridge_relay.hpp"
#include "shell/gtk/gobject_ptr.hpp"
#include "web_view_fixture.hpp"

namespace shell::gtk {
namespace {

using testing::evaluate;
using testing::spin_until;

// The page side as the bridge's page script does it: a request event with a
// string detail, the answer read from the response event.
constexpr const char* kPage = R"HTML(<!doctype html><script>
window.answers = [];
document.addEventListener("quelm-bridge-response", (e) => answers.push(e.detail));
window.shellEvents = [];
document.addEventListener("quelm-bridge-event", (e) => shellEvents.push(e.detail));
function ask(detail) {
  document.dispatchEvent(new CustomEvent("quelm-bridge-request", { detail }));
}
</script>)HTML";

class RelayTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        gtk_init();
        // Before the first web process starts, once for the whole process.
        auto loaded = load_bridge_extension(webkit_web_context_get_default(), bridge_extension_directory());
        ASSERT_TRUE(loaded.ok()) << loaded.error();
    }

    void SetUp() override {
        manager_ = adopt(webkit_user_content_manager_new());
        shown_ = testing::show_view(manager_.get());
        install_bridge_relay(shown_.view, [this](RelayedRequest r, RelayReply reply) {
            // Long requests are answered by their length, which fits a frame.
            std::string echo = r.request_json.size() > 1024 ? std::to_string(r.request_json.size()) : r.request_json;
            requests_.push_back(std::move(r));
            if (keep_until_written_) {
                // More than the socket takes at once: the rest waits in the channel.
                reply(std::string(4 << 20, 'k'), std::move(keep_until_written_));
            } else if (answer_from_thread_) {
                std::thread([reply, text = "re:" + echo] {
                    reply(text, nullptr);
                    reply("a second answer is ignored", nullptr);
                }).detach();
            } else {
                reply("re:" + echo, nullptr);
            }
        });
        ASSERT_TRUE(testing::load_html(shown_.view, kPage, "http://127.0.0.1:8100/seite"));
    }
    void TearDown() override {
        if (shown_.window) gtk_window_destroy(shown_.window);
    }

    size_t answer_count() { return std::stoul(evaluate(shown_.view, "answers.length")); }

    GObjectPtr<WebKitUserContentManager> manager_;
    testing::ShownView shown_{};
    std::vector<RelayedRequest> requests_;
    bool answer_from_thread_ = false;
    std::shared_ptr<int> keep_until_written_;  // handed with the next answer
};

TEST_F(RelayTest, StringRequestsCrossBothWaysWithTheFramesOrigin) {
    struct Case {
        const char* literal;   // JavaScript source of the detail
        std::string expected;  // text the bridge must see
    };
    const Case cases[] = {
        {R"("{\"id\":1,\"cmd\":\"x\"}")", R"({"id":1,"cmd":"x"})"},
        {R"("Grüße — «ok» …")", "Grüße — «ok» …"},
        {R"("")", ""},
        {R"("a\u2028b\"\\\n")", "a\u2028b\"\\\n"},
    };
    for (const auto& c : cases) {
        requests_.clear();
        size_t before = answer_count();
        evaluate(shown_.view, std::string("ask(") + c.literal + "); 0");
        ASSERT_TRUE(spin_until([&] { return answer_count() == before + 1; })) << c.literal;
        ASSERT_EQ(requests_.size(), 1u);
        EXPECT_EQ(requests_[0].request_json, c.expected);
        EXPECT_EQ(requests_[0].origin, "http://127.0.0.1:8100");
        std::string back = evaluate(shown_.view, "answers[answers.length - 1]");
        EXPECT_EQ(back, "re:" + c.expected);
    }
}

TEST_F(RelayTest, EveryNewDocumentGetsTheRelayWithItsOwnOrigin) {
    const char* origins[] = {"http://localhost:8100", "https://studio.kalmwerde.ch", "http://127.0.0.1:8100"};
    for (const char* origin : origins) {
        ASSERT_TRUE(testing::load_html(shown_.view, kPage, std::string(origin) + "/andere"));
        requests_.clear();
        evaluate(shown_.view, "ask('wer'); 0");
        ASSERT_TRUE(spin_until([&] { return answer_count() == 1; })) << origin;
        ASSERT_EQ(requests_.size(), 1u);
        EXPECT_EQ(requests_[0].origin, origin);
    }
}

TEST_F(RelayTest, FramesReportTheirDocumentsOwnOrigin) {
    // Each frame asks with its name; a sandboxed document has an opaque
    // origin whatever its address, a written or srcdoc frame its creator's.
    evaluate(shown_.view, R"JS(
      const frame = (attributes) => {
        const f = document.createElement("iframe");
        Object.assign(f, attributes);
        document.body.append(f);
        return f;
      };
      const script = (name) => "<script>document.dispatchEvent(new CustomEvent('quelm-bridge-request', " +
                               "{ detail: '" + name + "' }))</scr" + "ipt>";
      frame({ srcdoc: script("srcdoc") });
      frame({ sandbox: "allow-scripts", srcdoc: script("sandboxed") });
      const blank = frame({});
      blank.contentDocument.open();
      blank.contentDocument.write("<p>written</p>");
      blank.contentDocument.close();
      // document.open() took the relay's listener; it is back once the
      // writing task is over.
      setTimeout(() => blank.contentDocument.dispatchEvent(
          new blank.contentWindow.CustomEvent("quelm-bridge-request", { detail: "written" })), 0);
      const empty = frame({});
      empty.contentDocument.dispatchEvent(new empty.contentWindow.CustomEvent("quelm-bridge-request",
                                                                              { detail: "empty" }));
      0)JS");
    ASSERT_TRUE(spin_until([&] { return requests_.size() == 4; })) << [&] {
        std::string seen;
        for (const auto& r : requests_) seen += r.request_json + " from " + r.origin + "; ";
        return seen;
    }();
    std::map<std::string, std::string> origins;
    for (const auto& r : requests_) {
        origins[r.request_json] = r.origin;
        EXPECT_EQ(r.top_origin, "http://127.0.0.1:8100") << r.request_json;
    }
    EXPECT_EQ(origins, (std::map<std::string, std::string>{
                           {"srcdoc", "http://127.0.0.1:8100"},
                           {"sandboxed", "null"},
                           {"written", "http://127.0.0.1:8100"},
                           {"empty", "http://127.0.0.1:8100"},
                       }));
}

TEST_F(RelayTest, RequestsBeyondTheLimitAreAnsweredWithoutReachingTheProgram) {
    struct Case {
        const char* request;  // JavaScript expression
        bool delivered;
        const char* reply;    // when not delivered
    };
    const std::string limit = std::to_string(channel::kMaxFrameField);
    const std::string refusal = "Request too large: the bridge takes at most " + limit + " bytes";
    const Case cases[] = {
        {"'x'.repeat(LIMIT)", true, nullptr},
        {"'x'.repeat(LIMIT + 1)", false, "null"},
        // Short in characters, long in bytes.
        {R"('\u00e4'.repeat(LIMIT / 2 + 1))", false, "null"},
        {R"('{"id":7,"cmd":"x","payload":"' + 'x'.repeat(LIMIT) + '"}')", false, "7"},
    };
    for (const auto& c : cases) {
        requests_.clear();
        size_t before = answer_count();
        std::string expression = c.request;
        for (auto at = expression.find("LIMIT"); at != std::string::npos; at = expression.find("LIMIT"))
            expression.replace(at, 5, limit);
        evaluate(shown_.view, "ask(" + expression + "); 0");
        ASSERT_TRUE(spin_until([&] { return answer_count() == before + 1; })) << c.request;
        EXPECT_EQ(requests_.size(), c.delivered ? 1u : 0u) << c.request;
        if (c.delivered) {
            EXPECT_EQ(evaluate(shown_.view, "answers[answers.length - 1]"), "re:" + limit);
            continue;
        }
        auto reply = nlohmann::json::parse(evaluate(shown_.view, "answers[answers.length - 1]"));
        EXPECT_EQ(reply, nlohmann::json::parse(std::string(R"({"id":)") + c.reply + R"(,"ok":false,"error":")" +
                                               refusal + R"("})"))
            << c.request;
    }
}

TEST_F(RelayTest, NonStringDetailsAreNotForwarded) {
    evaluate(shown_.view, "ask({cmd: 'x'}); ask(42); ask(null); ask(); 0");
    // A string request behind them proves the others were processed first.
    evaluate(shown_.view, "ask('last'); 0");
    ASSERT_TRUE(spin_until([&] { return answer_count() == 1; }));
    ASSERT_EQ(requests_.size(), 1u);
    EXPECT_EQ(requests_[0].request_json, "last");
}

TEST_F(RelayTest, AnswersFromOtherThreadsArrive) {
    answer_from_thread_ = true;
    evaluate(shown_.view, "for (let i = 0; i < 20; i++) ask('n' + i); 0");
    ASSERT_TRUE(spin_until([&] { return answer_count() == 20; }));
    std::vector<std::string> expected;
    for (int i = 0; i < 20; ++i) expected.push_back("re:n" + std::to_string(i));
    std::sort(expected.begin(), expected.end());
    std::string joined;
    for (const auto& e : expected) joined += (joined.empty() ? "" : ",") + e;
    EXPECT_EQ(evaluate(shown_.view, "answers.slice().sort().join(',')"), joined);
}

// What an answer keeps (a budget, for instance) stays kept while the
// answer waits to be written, and is let go of once it has gone.
TEST_F(RelayTest, WhatAnAnswerKeepsIsKeptUntilTheAnswerIsWritten) {
    keep_until_written_ = std::make_shared<int>(1);
    std::weak_ptr<int> kept = keep_until_written_;
    evaluate(shown_.view, "ask('behalten'); 0");
    ASSERT_TRUE(spin_until([&] { return !requests_.empty(); }));
    EXPECT_FALSE(kept.expired()) << "let go of before the answer was written";
    ASSERT_TRUE(spin_until([&] { return answer_count() == 1; }));
    EXPECT_EQ(evaluate(shown_.view, "answers[0].length"), std::to_string(4 << 20));
    ASSERT_TRUE(spin_until([&] { return kept.expired(); }));
}

TEST_F(RelayTest, OneScriptDispatchesAnEventToEachListenerWithItsOwnText) {
    // The payload's text as it is, escapes of JSON and raw characters that
    // a JavaScript literal must escape alike.
    const std::string payload =
        "{\"t\":\"quote \\\" backslash \\\\ \u2028 \u00e4\\n\"} raw \" \\ \n \r \t \x01 \x1f «umlaut»";
    const std::string_view after[] = {",\"payload\":", payload, "}"};
    const std::uint64_t ids[] = {3, 9007199254740993u, 12};
    const std::string script = shell_events_script(R"({"event":"fertig","id":)", ids, after);
    bool done = false;
    webkit_web_view_evaluate_javascript(
        shown_.view, script.c_str(), -1, kRelayWorld, nullptr, nullptr,
        [](GObject*, GAsyncResult*, gpointer d) { *static_cast<bool*>(d) = true; }, &done);
    ASSERT_TRUE(spin_until([&] { return done; }));
    const std::size_t count = std::stoul(evaluate(shown_.view, "shellEvents.length"));
    ASSERT_GE(count, 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(evaluate(shown_.view, "shellEvents[" + std::to_string(count - 3 + i) + "]"),
                  R"({"event":"fertig","id":)" + std::to_string(ids[i]) + ",\"payload\":" + payload + "}");
    }
}

}  // namespace
}  // namespace shell::gtk
