// An emit reaches each listener with exactly the text it always had, while
// the payload is serialised once and each web view is handed one message
// for all its listeners.
#include "shell/bridge/event_hub.hpp"

#include <gtest/gtest.h>

#include "shell/bridge/answer.hpp"
#include "support.hpp"

namespace shell {
namespace {

using nlohmann::json;

TEST(EventHub, EachListenerGetsItsOwnTextWhileAllShareOneSerialisedPayload) {
    auto sink = std::make_shared<test::RecordingSink>();
    EventHub hub(sink, PageBudgets{});
    // Listeners of two web views, interleaved, and some that must hear nothing.
    const std::uint64_t a1 = hub.listen(Channel::page, "fertig", "haupt", "haupt").value();
    const std::uint64_t b1 = hub.listen(Channel::page, "fertig", "neben", "neben").value();
    ASSERT_TRUE(hub.listen(Channel::page, "anders", "haupt", "haupt"));
    ASSERT_TRUE(hub.listen(Channel::app, "fertig", "haupt", "haupt"));
    const std::uint64_t a2 = hub.listen(Channel::page, "fertig", "haupt", "haupt").value();
    const std::uint64_t b2 = hub.listen(Channel::page, "fertig", "neben", "neben").value();
    const std::uint64_t a3 = hub.listen(Channel::page, "fertig", "haupt", "haupt").value();
    const json payload = {{"text", "quote \" backslash \\ «ä» \u2028 \x01"},
                          {"bytes", std::string("bad \xff utf-8")},
                          {"list", {1, 2.5, nullptr, true}}};

    EXPECT_EQ(hub.emit(Channel::page, "fertig", payload), 5u);

    // What each listener received before messages were shared: the whole
    // object serialised for it alone.
    const auto old_text = [&](std::uint64_t id) {
        return compact_json({{"event", "fertig"}, {"id", id}, {"payload", payload}});
    };
    ASSERT_EQ(sink->deliveries.size(), 2u);
    const auto& [first_view, first] = sink->deliveries[0];
    const auto& [second_view, second] = sink->deliveries[1];
    EXPECT_EQ(first_view, "haupt");
    EXPECT_EQ(first.listener_ids, (std::vector<std::uint64_t>{a1, a2, a3}));
    EXPECT_EQ(second_view, "neben");
    EXPECT_EQ(second.listener_ids, (std::vector<std::uint64_t>{b1, b2}));
    EXPECT_EQ(first.payload_json.get(), second.payload_json.get()) << "one serialisation for every view";
    for (const auto& [view, message] : sink->deliveries)
        for (std::uint64_t id : message.listener_ids) EXPECT_EQ(message.text_for(id), old_text(id)) << view << id;

    // A target narrows it to one view, with the same texts.
    sink->deliveries.clear();
    EXPECT_EQ(hub.emit(Channel::page, "fertig", payload, "neben"), 2u);
    ASSERT_EQ(sink->deliveries.size(), 1u);
    EXPECT_EQ(sink->deliveries[0].first, "neben");
    EXPECT_EQ(sink->deliveries[0].second.text_for(b2), old_text(b2));

    sink->deliveries.clear();
    EXPECT_EQ(hub.emit(Channel::page, "niemand", payload), 0u);
    EXPECT_TRUE(sink->deliveries.empty());
}

}  // namespace
}  // namespace shell
