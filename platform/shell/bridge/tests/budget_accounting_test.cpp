// What a page's calls hold against its document's budget through the
// bridge: calls under way, answers the transport has not handed over yet,
// and listeners; what is refused past it, and what goes with the document.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/bridge/bridge.hpp"
#include "support.hpp"

namespace shell {
namespace {

using nlohmann::json;

// The fixture's budget per web view is 64 << 10 = 65536 bytes, so kBudget / 2 is 32768, and two
// unread 40'000-byte answers cannot both fit.
constexpr std::size_t kBudget = 64 << 10;

// A transport that has not written its replies yet: it keeps them, holds
// and all, until the test lets them go.
class KeptReplies {
public:
    ReplySink sink() {
        // The sink stores each Reply whole, with whatever hold it carries, so an unread answer
        // keeps counting against its page until let_go clears the vector.
        return [this](Reply reply) { replies_.push_back(std::move(reply)); };
    }
    std::size_t count() const { return replies_.size(); }
    // at() throws on an index past the stored replies, so a missing reply fails the test instead
    // of reading out of range.
    json text(std::size_t i) const { return json::parse(replies_.at(i).text); }
    // This is the raw byte length of the reply text, which tests compare with held() to show an
    // unread answer counts exactly its text.
    std::size_t size(std::size_t i) const { return replies_.at(i).text.size(); }
    void let_go() { replies_.clear(); }

private:
    std::vector<Reply> replies_;
};

class BudgetAccountingTest : public ::testing::Test {
protected:
    // Every test starts with kBudget; rebuild may swap in another Bridge, which drops all the
    // budgets the old one kept.
    BudgetAccountingTest() { rebuild(kBudget); }

    // Grants the app's own "keep" and "large" through allow-keep and allow-large, plus the
    // core:event and core:app groups that the plugin listener commands need.
    void rebuild(std::size_t budget) {
        ManifestTable table;
        Manifest own;
        for (const char* c : {"keep", "large"})
            own.permissions[std::string("allow-") + c] = {std::string("allow-") + c, {c}, {}};
        table[kAppManifest] = own;
        table["core:event"] = test::group_manifest({"listen", "unlisten"}, {});
        table["core:app"] = test::group_manifest({"register_listener", "remove_listener"}, {});
        BridgeSetup setup = test::granting_setup(table, nullptr);
        // Page commands are routed to program, so a refused call shows up as program_calls_ not
        // rising.
        setup.commands = [this](PageCall call) { return program(std::move(call)); };
        setup.resource_limits.bytes_per_webview = budget;
        bridge_ = std::make_unique<Bridge>(std::move(setup));
    }

    // "keep" leaves its call under way until the test answers it; "large"
    // answers a text of `size` bytes at once.
    bool program(PageCall call) {
        // Counts only the calls that got past the bridge's checks to the program.
        ++program_calls_;
        if (call.command() == "keep") {
            // Keeping the PageCall keeps its request's bytes held; they return when this and every
            // copy of the call are destroyed.
            kept_.push_back(std::move(call));
            return true;
        }
        if (call.command() == "large") {
            // Answers a JSON string of `size` 'v' characters, so the reply text is size bytes plus
            // quotes and envelope.
            const auto size = std::get<json>(call.payload())["size"].get<std::size_t>();
            call.answer().resolve(compact_json(std::string(size, 'v')));
            return true;
        }
        return false;
    }

    static Caller from(std::string webview = "haupt") {
        // Both the label and the name are the web view's name, with a fixed origin and address, so
        // only the web view differs between callers.
        return {webview, webview, "https://studio.example",
                std::make_shared<test::FixedAddress>(std::string("https://studio.example/")), std::nullopt};
    }

    static std::string request(const std::string& command, const json& payload) {
        // Every request uses id 1, which failed() relies on to match whole error envelopes.
        return compact_json({{"id", 1}, {"cmd", command}, {"payload", payload}});
    }

    json send(const std::string& command, const json& payload, const std::string& webview = "haupt") {
        test::Replies replies;
        bridge_->receive(request(command, payload), from(webview), replies.collect());
        EXPECT_EQ(replies.count(), 1u) << command;
        // When the reply count is wrong, this returns a null json so later comparisons fail
        // instead of indexing past the end.
        return replies.count() == 1 ? replies.all()[0] : json();
    }

    std::size_t held(const std::string& webview = "haupt") const {
        // A web view that never sent anything reads 0, as the check for "neben" shows.
        return bridge_->resources().budgets().held(webview);
    }

    std::string refusal(const std::string& command) const {
        // This is the exact refusal text, "Command <name>: <budget message>.", so tests can
        // compare whole envelopes.
        return "Command " + command + ": " + bridge_->resources().budgets().budget_exceeded_message() + ".";
    }

    static json failed(json error) { return {{"id", 1}, {"ok", false}, {"error", std::move(error)}}; }

    std::unique_ptr<Bridge> bridge_;
    test::Replies replies_;  // outlives the kept calls, which answer when they go
    std::vector<PageCall> kept_;
    int program_calls_ = 0;
};

TEST_F(BudgetAccountingTest, ACallUnderWayHoldsItsRequestUntilAnsweredAndLetGo) {
    // Raw bytes take less parsed than their base64: the request's size counts.
    const std::string text =
        R"({"id":1,"cmd":"keep","bytes":")" + encode_base64(std::vector<std::uint8_t>(7'500, 7)) + R"("})";
    test::Replies replies;
    bridge_->receive(text, from(), replies.collect());
    ASSERT_EQ(kept_.size(), 1u);
    // The hold is the whole request text, including the base64 field outside the payload, not the
    // smaller parsed bytes.
    EXPECT_EQ(held(), text.size());
    EXPECT_EQ(held("neben"), 0u) << "another web view's document holds nothing of it";

    // The copy shares the hold, so clearing kept_ drops only one owner of it.
    PageCall copy = kept_.front();
    kept_.clear();
    EXPECT_EQ(held(), text.size()) << "a copy of the call still holds its arguments";
    copy.answer().resolve("null");
    EXPECT_EQ(replies.count(), 1u);
    // Resolving alone releases nothing; the bytes stay held until the last PageCall owning them is
    // destroyed.
    EXPECT_EQ(held(), text.size()) << "answered, but the handler still keeps the call";
    { PageCall gone = std::move(copy); }
    EXPECT_EQ(held(), 0u);
}

TEST_F(BudgetAccountingTest, ACallPastTheBudgetIsRefusedBeforeItsPayloadIsParsed) {
    // Past the budget on its own, with a payload that is no JSON at all: a
    // parse would answer "malformed".
    const std::string broken = R"({"id":1,"cmd":"keep","payload":[)" + std::string(kBudget, '[');
    // The text is longer than 65536 bytes on its own, so the size check refuses it before any
    // parse could call it malformed, and program never runs.
    bridge_->receive(broken, from(), replies_.collect());
    ASSERT_EQ(replies_.count(), 1u);
    EXPECT_EQ(replies_.all()[0], failed(refusal("keep")));
    EXPECT_EQ(program_calls_, 0);

    // Past it beside the calls the page has under way; fits once they went.
    const std::string half = request("keep", {{"text", std::string(kBudget / 2, 't')}});
    // half carries a 32768-byte string plus envelope, so a second one beside it passes 65536; once
    // kept_ drops the first, the same text fits again.
    bridge_->receive(half, from(), replies_.collect());
    ASSERT_EQ(kept_.size(), 1u);
    EXPECT_EQ(send("keep", {{"text", std::string(kBudget / 2, 't')}}), failed(refusal("keep")));
    EXPECT_EQ(kept_.size(), 1u);
    kept_.clear();
    bridge_->receive(half, from(), replies_.collect());
    EXPECT_EQ(kept_.size(), 1u);
    // This only asks for at least half.size(), because other holds may still be counted beside it.
    EXPECT_GE(held(), half.size());
}

TEST_F(BudgetAccountingTest, ACallOfManySmallValuesHoldsWhatItsParseMade) {
    // Two bytes of text for each number, each a json cell of 16 once parsed.
    const std::string small = request("keep", json::array_t(1000, 0));
    bridge_->receive(small, from(), replies_.collect());
    ASSERT_EQ(kept_.size(), 1u);
    // 1000 zeros take about 2000 bytes of text but 1000 json cells once parsed, so the hold
    // reflects the parse cost.
    EXPECT_GE(held(), 1000 * sizeof(json));
    EXPECT_GT(held(), 4 * small.size());
    kept_.clear();
    EXPECT_EQ(held(), 0u);

    // 16384 zeros make about 32768 bytes of text, under the budget, but 16384 parsed json cells of
    // 16 bytes are 262144, so the parsed size is what refuses it.
    const std::string wide = request("keep", json::array_t(kBudget / 4, 0));
    ASSERT_LT(wide.size(), kBudget);
    bridge_->receive(wide, from(), replies_.collect());
    EXPECT_EQ(replies_.all().back(), failed(refusal("keep")));
    EXPECT_EQ(program_calls_, 1) << "only the small call reached the program";
    EXPECT_EQ(held(), 0u);
}

TEST_F(BudgetAccountingTest, AnAnswerHoldsUntilTheTransportLetsGoOfIt) {
    KeptReplies transport;
    bridge_->receive(request("large", {{"size", 20'000}}), from(), transport.sink());
    ASSERT_EQ(transport.count(), 1u);
    EXPECT_EQ(transport.text(0)["value"], std::string(20'000, 'v'));
    // The call finished synchronously; only the Reply kept by the transport still holds its text.
    EXPECT_EQ(held(), transport.size(0)) << "the call has gone; its unread answer holds";
    transport.let_go();
    EXPECT_EQ(held(), 0u);
}

TEST_F(BudgetAccountingTest, AnAnswerPastTheBudgetGoesAsTheBudgetsErrorUnderItsId) {
    KeptReplies transport;
    bridge_->receive(request("large", {{"size", 40'000}}), from(), transport.sink());
    // The first answer, still held, leaves less than 40'000 bytes free, so the second is replaced
    // by the budget error under id 1.
    bridge_->receive(request("large", {{"size", 40'000}}), from(), transport.sink());
    ASSERT_EQ(transport.count(), 2u);
    EXPECT_EQ(transport.text(0)["ok"], true);
    EXPECT_EQ(transport.text(1), failed(refusal("large"))) << "the first answer, unread, holds most of the budget";
    EXPECT_EQ(held(), transport.size(0)) << "the refusal holds nothing";

    transport.let_go();
    // A single answer of 65536 'v's exceeds the budget even with nothing held.
    EXPECT_EQ(send("large", {{"size", kBudget}}), failed(refusal("large"))) << "larger than the whole budget";
    EXPECT_EQ(send("large", {{"size", 40'000}})["ok"], true);
}

TEST_F(BudgetAccountingTest, ALateAnswerOfAGoneDocumentHoldsNothingOfTheNextOne) {
    KeptReplies old_transport;
    bridge_->receive(request("keep", json::object()), from(), old_transport.sink());
    ASSERT_EQ(kept_.size(), 1u);
    // Forgetting the web view drops every hold for "haupt", including the kept call's request.
    bridge_->forget_webview("haupt");
    EXPECT_EQ(held(), 0u);

    // Resolving a call whose document has gone sends a "page has gone" error to the old transport
    // and charges nothing to the new document.
    kept_.front().answer().resolve(compact_json(std::string(kBudget / 2, 'v')));
    kept_.clear();
    ASSERT_EQ(old_transport.count(), 1u);
    EXPECT_EQ(old_transport.text(0), failed("Command keep: the page that asked for it has gone."));
    EXPECT_EQ(held(), 0u);
    KeptReplies transport;
    // This is only 200 bytes short of the whole budget, so it passes only if nothing from the old
    // document is still counted.
    bridge_->receive(request("large", {{"size", kBudget - 200}}), from(), transport.sink());
    EXPECT_EQ(transport.text(0)["ok"], true) << "the new document has its whole budget";
}

TEST_F(BudgetAccountingTest, AListenerHoldsItsNameUntilItStopsOrItsDocumentGoes) {
    struct Case {
        std::string listen, stop;
    };
    const Case cases[] = {{"plugin:event|listen", "plugin:event|unlisten"},
                          {"plugin:app|register_listener", "plugin:app|remove_listener"}};
    for (const auto& c : cases) {
        const std::string name(100, 'e');
        const json first = send(c.listen, {{"event", name}});
        ASSERT_EQ(first["ok"], true) << c.listen << first;
        // Each listener holds its name's bytes plus kListenerOverheadBytes: 100 + overhead here,
        // then 104 + 2 × overhead after the 4-byte name.
        EXPECT_EQ(held(), name.size() + kListenerOverheadBytes) << c.listen;
        ASSERT_EQ(send(c.listen, {{"event", "kurz"}})["ok"], true);
        EXPECT_EQ(held(), name.size() + 4 + 2 * kListenerOverheadBytes) << c.listen;
        // Stopping takes the name and the id the listen call returned as its value, and leaves
        // only the short listener: 4 + overhead.
        EXPECT_EQ(send(c.stop, {{"event", name}, {"id", first["value"]}})["ok"], true);
        EXPECT_EQ(held(), 4 + kListenerOverheadBytes) << c.listen;
        // Forgetting the web view releases the rest, so the next case starts again from 0.
        bridge_->forget_webview("haupt");
        EXPECT_EQ(held(), 0u) << c.listen;
    }
}

TEST_F(BudgetAccountingTest, AnEventNameHasABoundedLength) {
    for (const char* command : {"plugin:event|listen", "plugin:app|register_listener"}) {
        EXPECT_EQ(send(command, {{"event", std::string(kMaxEventNameBytes, 'e')}})["ok"], true) << command;
        // The refusal text shows kMaxEventNameBytes is 256: a name that long is accepted, one byte
        // more is refused.
        EXPECT_EQ(send(command, {{"event", std::string(kMaxEventNameBytes + 1, 'e')}}),
                  failed("Command " + std::string(command) + ": the event name has 257 bytes; at most 256 are allowed."));
    }
    EXPECT_EQ(held(), 2 * (kMaxEventNameBytes + kListenerOverheadBytes)) << "a refused name holds nothing";
}

TEST_F(BudgetAccountingTest, AWebViewHasABoundedNumberOfListenersUntilItsDocumentGoes) {
    // The default budget is large enough that the listener count, not bytes, stops the filling;
    // the refusal text shows the limit is 1024.
    rebuild(PageBudgets::kDefaultBytesPerPage);
    auto fill = [&](const std::string& webview) {
        for (std::size_t i = 0; i < kMaxListenersPerWebview; ++i) {
            // Both commands alternate and count toward the same limit; fill returns the index of
            // the first refusal.
            const char* command = i % 2 ? "plugin:event|listen" : "plugin:app|register_listener";
            if (send(command, {{"event", "e" + std::to_string(i)}}, webview)["ok"] != true) return i;
        }
        return kMaxListenersPerWebview;
    };
    const json too_many = failed("Command plugin:event|listen: a page may have at most 1024 listeners; stop some first.");
    EXPECT_EQ(fill("haupt"), kMaxListenersPerWebview);
    EXPECT_EQ(send("plugin:event|listen", {{"event", "one-more"}}), too_many);
    EXPECT_EQ(fill("neben"), kMaxListenersPerWebview) << "each web view has its own";
    bridge_->forget_webview("haupt");
    EXPECT_EQ(fill("haupt"), kMaxListenersPerWebview) << "the next document starts afresh";
}

TEST_F(BudgetAccountingTest, ListenersPastTheBudgetAreRefused) {
    std::size_t made = 0;
    json last;
    const std::string name(kMaxEventNameBytes, 'e');
    // The loop stops one past the count limit so it cannot run forever if the byte budget never
    // refused.
    while (made <= kMaxListenersPerWebview && (last = send("plugin:event|listen", {{"event", name}}))["ok"] == true)
        ++made;
    EXPECT_EQ(last, failed(refusal("plugin:event|listen")));
    EXPECT_LT(made, kMaxListenersPerWebview);
    // Each 256-byte name costs 256 + overhead out of 65536; one fewer is allowed because the
    // listen call under way is held too.
    EXPECT_GE(made, kBudget / (name.size() + kListenerOverheadBytes) - 1) << "beside the call under way";
}

}  // namespace
}  // namespace shell
