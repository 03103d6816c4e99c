// Prints what the bridge's wire costs the program's main thread and memory
// when a page asks for many large answers and reads them slowly, and what
// an emit of a large payload to many listeners costs.
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/bridge/answer.hpp"
#include "shell/bridge/event_hub.hpp"
#include "shell/channel/socket_channel.hpp"
#include "shell/gtk/bridge_relay.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using shell::channel::FlowBounds;
using shell::channel::Frame;
using shell::channel::SocketChannel;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Resident memory in KiB: now, and the peak since the last reset.
long status_kib(const char* field) {
    // Each line that starts with the field (rfind at position 0) is parsed; std::stol skips the
    // spaces after the prefix and stops at the unit, so "VmRSS:   1234 kB" gives 1234.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
    // -1 when no line carries the field.
    return -1;
}
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The longest gap between two runs of a 1 ms timer on the main loop.
struct Stalls {
    // last starts when the Stalls is built, so the first gap also counts the time until the timer
    // first fires.
    Clock::time_point last = Clock::now();
    double longest_ms = 0;
    int over_50ms = 0;
    // The largest count of bytes the channel held but had not yet written, sampled on each tick.
    std::size_t peak_unwritten = 0;
    // Set once the channel is open; while it is null a tick only measures gaps.
    SocketChannel* channel = nullptr;

    // The timer asks for a run every 1 ms, so a gap far above that means the main loop was busy
    // elsewhere, such as writing an answer. Returning G_SOURCE_CONTINUE keeps the timer until
    // g_source_remove.
    static gboolean tick(gpointer data) {
        auto* s = static_cast<Stalls*>(data);
        const double gap = ms_since(s->last);
        s->longest_ms = std::max(s->longest_ms, gap);
        if (gap > 50) ++s->over_50ms;
        s->last = Clock::now();
        if (s->channel) s->peak_unwritten = std::max(s->peak_unwritten, s->channel->unwritten_bytes());
        return G_SOURCE_CONTINUE;
    }
};

// 20 answers of 16,000,000 bytes are 320 MB; at 256 KiB a read the page needs at least 1,221
// reads, each followed by a 1 ms sleep.
constexpr int kAnswers = 20;
constexpr std::size_t kAnswerSize = 16'000'000;

void push_answers(const char* what, FlowBounds bounds) {
    int ends[2];
    // Without a socket pair this measurement prints nothing.
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) return;
    const std::string answer(kAnswerSize, 'A');
    // The baseline is taken after the 16 MB answer string exists, so the printed peak growth
    // leaves that string out.
    const long baseline = status_kib("VmRSS:");
    reset_peak();

    // Set by the page thread and read by the main loop, hence atomic.
    std::atomic<bool> done = false;
    // The page: sends its requests at once, then takes 256 KiB a millisecond.
    std::thread page([fd = ends[1], &done] {
        std::string requests;
        // All twenty request frames, with ids 0 to 19, go into one string and are written at once.
        for (int i = 0; i < kAnswers; ++i)
            shell::channel::append_frame(requests, i, "http://127.0.0.1:8100",
                                         R"({"id":1,"cmd":"plugin:image|rgba","payload":{"rid":1}})");
        (void)!write(fd, requests.data(), requests.size());
        // Header plus body for each answer; reading stops at this total, or earlier when read
        // fails or the other end closes.
        const std::size_t expected = kAnswers * (shell::channel::kFrameHeaderSize + kAnswerSize);
        std::vector<char> buffer(256 * 1024);
        std::size_t got = 0;
        while (got < expected) {
            const ssize_t n = read(fd, buffer.data(), buffer.size());
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
            // The sleep after each read throttles the page, so the socket fills and the channel
            // has to hold the rest.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        done = true;
    });

    Stalls stalls;
    // Each request is answered with its own copy of the 16 MB string; the close handler does
    // nothing, and bounds is the only thing that differs between the two runs.
    auto channel = SocketChannel::open(
        ends[0], [&](SocketChannel& c, Frame f) { c.send(f.id, "", std::string(answer)); }, [](SocketChannel&) {},
        bounds);
    stalls.channel = channel.get();
    // g_timeout_add attaches to the default context, the same one the loop below iterates, so the
    // timer only fires when that loop is free.
    const guint timer = g_timeout_add(1, &Stalls::tick, &stalls);
    // The time runs until the page has read every answer or given up.
    const auto start = Clock::now();
    while (!done) g_main_context_iteration(nullptr, TRUE);
    const double took = ms_since(start);
    // The timer holds a pointer to stalls, so it is removed before stalls goes out of scope.
    g_source_remove(timer);
    page.join();
    channel->close();
    ::close(ends[1]);
    // Peak growth is VmHWM minus the VmRSS baseline in KiB, divided by 1024; peak_unwritten >> 20
    // turns bytes into MiB.
    std::printf("%-28s %8.0f ms  peak +%5ld MiB  unwritten at most %5zu MiB  longest stall %6.1f ms (%d over 50 ms)\n",
                what, took, (status_kib("VmHWM:") - baseline) / 1024, stalls.peak_unwritten >> 20, stalls.longest_ms,
                stalls.over_50ms);
}

// Builds what the GTK sink builds for each web view, and keeps nothing.
class ScriptSink final : public shell::EventSink {
public:
    void deliver(std::string_view, shell::EventMessage message) override {
        const auto after = message.after_id();
        // Only the script's length is added, so the cost of building it is counted without any web
        // view.
        bytes += shell::gtk::shell_events_script(message.before_id(), message.listener_ids, after).size();
    }
    std::size_t bytes = 0;
};

nlohmann::json large_payload() {
    // Text as pages send it: mostly plain, with quotes, backslashes and
    // line breaks now and then.
    std::string text;
    while (text.size() < 15'000'000) text += "Kalmwerde \"Studio\" Projekt: Zeile mit Umlauten äöü\\n und mehr Text\n";
    // The sentence repeats until the text reaches 15,000,000 bytes, so it ends just past that
    // size.
    return {{"text", text}};
}

void emit_to(const char* what, const nlohmann::json& payload, int views, int per_view) {
    auto sink = std::make_shared<ScriptSink>();
    shell::EventHub hub(sink, shell::PageBudgets{});
    for (int v = 0; v < views; ++v)
        for (int l = 0; l < per_view; ++l)
            if (!hub.listen(shell::Channel::page, "gross", "view" + std::to_string(v), "w")) std::abort();
    // Only the emit is timed; registering the listeners is not.
    const auto start = Clock::now();
    const std::size_t listeners = hub.emit(shell::Channel::page, "gross", payload);
    std::printf("%-40s %8.1f ms  (%zu listeners, %zu MiB of script)\n", what, ms_since(start), listeners,
                sink->bytes >> 20);
}

void encode_pixels() {
    // 2000 × 1500 × 4 = 12,000,000 bytes, all of the same value.
    const std::vector<std::uint8_t> pixels(2000 * 1500 * 4, 0x5a);
    std::size_t size = 0;
    const auto start = Clock::now();
    constexpr int kRounds = 20;
    for (int i = 0; i < kRounds; ++i)
        shell::Answer("1", "plugin:image|rgba", [&](std::string reply) { size = reply.size(); }).resolve_bytes(pixels);
    // each is milliseconds per reply, and pixels.size() / each / 1000 gives MB/s: 12,000,000 bytes
    // in 10 ms is 1,200 MB/s.
    const double each = ms_since(start) / kRounds;
    std::printf("%-40s %8.1f ms  (%zu bytes of reply, %.0f MB/s)\n", "rgba answer of 2000 x 1500 pixels", each, size,
                pixels.size() / each / 1000);
}

}  // namespace

int main() {
    std::printf("%d answers of %zu bytes to a page that reads 256 KiB a millisecond:\n", kAnswers, kAnswerSize);
    // The same load runs twice, first with kAnswerBounds and then with a default FlowBounds, so
    // the peak and unwritten columns show what the bound changes.
    push_answers("bounded (kAnswerBounds)", shell::channel::kAnswerBounds);
    push_answers("without a bound", FlowBounds{});
    std::printf("\nemit of a 15 MB payload:\n");
    // Built once and shared by all three emits, so building it is never timed.
    const nlohmann::json payload = large_payload();
    // 100 listeners in one view, 10 in each of 10 views, then one in each of 10 views: comparing
    // the lines separates the cost per listener from the cost per view.
    emit_to("to 100 listeners in one web view", payload, 1, 100);
    emit_to("to 100 listeners in 10 web views", payload, 10, 10);
    emit_to("to 10 listeners in 10 web views", payload, 10, 1);
    std::printf("\n");
    encode_pixels();
}
