// The relay between the page's world and the bridge: requests must arrive
// unchanged with the calling frame's origin, answers must come back from any
// thread, and shell events must reach the page's world intact.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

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
            requests_.push_back(r);
            if (answer_from_thread_) {
                std::thread([reply, text = "re:" + r.request_json] {
                    reply(text);
                    reply("a second answer is ignored");
                }).detach();
            } else {
                reply("re:" + r.request_json);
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

TEST_F(RelayTest, ShellEventsReachThePageUnchanged) {
    const std::string payloads[] = {R"({"event":"a","payload":"x"})", "quote \" backslash \\ newline \n",
                                    "\u2028 «umlaut» ä", std::string("nul\x01 ctl")};
    for (const auto& payload : payloads) {
        std::string script = shell_event_script(payload);
        bool done = false;
        webkit_web_view_evaluate_javascript(
            shown_.view, script.c_str(), -1, kRelayWorld, nullptr, nullptr,
            [](GObject*, GAsyncResult*, gpointer d) { *static_cast<bool*>(d) = true; }, &done);
        ASSERT_TRUE(spin_until([&] { return done; }));
        EXPECT_EQ(evaluate(shown_.view, "shellEvents[shellEvents.length - 1]"), payload);
    }
}

}  // namespace
}  // namespace shell::gtk
