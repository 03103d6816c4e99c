#include "decoder_server_link.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <optional>
#include <cerrno>
#include <chrono>

#include "decoder_wire.hpp"
#include "os/descriptor_message.hpp"
#include "os/stream_spawn.hpp"

namespace shell::gtk {
namespace {

using Clock = std::chrono::steady_clock;
using decoder_wire::Report;

// How often a wait for the server looks whether the caller gave it up.
constexpr auto STOP_STEP = std::chrono::milliseconds(50);

result::Result<os::StreamEnds, int> packet_pair() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0) return result::err(errno);
    return os::StreamEnds{os::UniqueFd(fds[0]), os::UniqueFd(fds[1])};
}

struct Received {
    Report report;
    os::UniqueFd pidfd;  // with a report that the process started
};

// Waits up to `wait` (without end when negative) for the server's next
// report. None when it has not come; ECONNRESET when the server has gone.
result::Result<std::optional<Received>, int> next_report(int reports, std::chrono::milliseconds wait) {
    pollfd ready{reports, POLLIN, 0};
    const int polled = ::poll(&ready, 1, static_cast<int>(std::max<long long>(wait.count(), -1)));
    if (polled < 0 && errno != EINTR) return result::err(errno);
    if (polled <= 0) return std::optional<Received>();
    Received got;
    auto received = os::receive_message(reports, {reinterpret_cast<std::uint8_t*>(&got.report), sizeof got.report},
                                        1, MSG_DONTWAIT);
    if (!received) {
        if (received.error() == EAGAIN) return std::optional<Received>();
        return result::err(received.error());
    }
    if (received->size == 0) return result::err(ECONNRESET);
    if (received->size != sizeof got.report || received->cut) return result::err(EPROTO);
    if (!received->descriptors.empty()) got.pidfd = std::move(received->descriptors.front());
    return std::optional<Received>(std::move(got));
}

void take_end(const Report& report, os::FilterExit& ended) {
    ended.exited = report.exited != 0;
    ended.status = report.status;
    ended.peak_memory_kib = report.peak_memory_kib;
}

// A picture's process, forked by the server: ended through its pidfd,
// reaped by the server, which reports how it ended.
class ForkedChild final : public os::RunningChild {
public:
    ForkedChild(os::UniqueFd pidfd, int reports) : pidfd_(std::move(pidfd)), reports_(reports) {}

    void end() override { (void)::syscall(SYS_pidfd_send_signal, pidfd_.get(), SIGKILL, nullptr, 0); }

    result::Result<bool, int> reap(std::chrono::milliseconds wait, os::FilterExit& ended) override {
        auto received = next_report(reports_, wait);
        if (!received) return result::err(received.error());
        if (!*received) return false;
        if ((*received)->report.kind != Report::Kind::ended) return result::err(EPROTO);
        take_end((*received)->report, ended);
        return true;
    }

private:
    os::UniqueFd pidfd_;
    int reports_;
};

struct Started {
    os::UniqueFd pidfd;            // of the process; invalid when it ended before it could be handed over
    std::optional<Report> ending;  // then how it ended
};

// The server's first report on a picture: its process's pidfd, or why it
// did not start. Bounded by the picture's deadline and stop token.
result::Result<Started, int> wait_for_start(int reports, Clock::time_point end_by, const std::stop_token& stop) {
    while (Clock::now() < end_by && !stop.stop_requested()) {
        const auto step = std::clamp(std::chrono::ceil<std::chrono::milliseconds>(end_by - Clock::now()),
                                     std::chrono::milliseconds(0), STOP_STEP);
        auto received = next_report(reports, step);
        if (!received) return result::err(received.error());
        if (!*received) continue;
        const Report& report = (*received)->report;
        if (report.kind == Report::Kind::not_started) return result::err(report.error);
        if (report.kind == Report::Kind::ended) return Started{os::UniqueFd(), report};
        if (!(*received)->pidfd.valid()) return result::err(EPROTO);
        return Started{std::move((*received)->pidfd), std::nullopt};
    }
    return result::err(ETIMEDOUT);
}

std::string answer_line(int answer) {
    std::string line(decoder_wire::kMaxAnswerLine, '\0');
    const ssize_t n = ::recv(answer, line.data(), line.size(), MSG_DONTWAIT);
    line.resize(static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
    return line;
}

}  // namespace

DecoderServerLink::DecoderServerLink(os::Command server) : server_(std::move(server)) {}

DecoderServerLink::~DecoderServerLink() {
    const std::lock_guard lock(mutex_);
    forget_server();
}

void DecoderServerLink::forget_server() {
    (void)control_.close();
    if (pid_ > 0) {
        // Without its control socket the server ends its pictures and itself.
        while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    pid_ = 0;
}

result::Status<int> DecoderServerLink::start_server() {
    auto control = packet_pair();
    if (!control) return result::err(control.error());
    auto pid = os::spawn_on_streams(server_, control->theirs.get(), -1);
    if (!pid) return result::err(pid.error());
    control_ = std::move(control->ours);
    pid_ = *pid;
    return result::ok_unit;
}

result::Status<int> DecoderServerLink::hand_over(std::uint64_t max_pixels, std::span<const int> descriptors) {
    const decoder_wire::Request request{max_pixels};
    const std::span<const std::uint8_t> bytes{reinterpret_cast<const std::uint8_t*>(&request), sizeof request};
    const std::lock_guard lock(mutex_);
    // A server that has died is started again, once for this picture.
    for (int attempt = 0;; ++attempt) {
        if (!control_.valid()) {
            if (auto started = start_server(); !started) return started;
        }
        auto sent = os::send_message(control_.get(), bytes, descriptors);
        if (sent || attempt > 0 || (sent.error() != EPIPE && sent.error() != ECONNRESET)) return sent;
        forget_server();
    }
}

result::Result<PictureRun, int> DecoderServerLink::decode(std::span<const std::uint8_t> encoded,
                                                          std::uint64_t max_pixels, os::FilterBounds bounds,
                                                          std::stop_token stop) {
    const auto end_by = Clock::now() + bounds.deadline;
    auto input = os::input_socket();
    if (!input) return result::err(input.error());
    auto pixels = os::output_pipe();
    if (!pixels) return result::err(pixels.error());
    auto answer = packet_pair();
    if (!answer) return result::err(answer.error());
    auto reports = packet_pair();
    if (!reports) return result::err(reports.error());
    {
        std::array<int, decoder_wire::descriptor_count> theirs{};
        theirs[decoder_wire::input] = input->theirs.get();
        theirs[decoder_wire::pixels] = pixels->theirs.get();
        theirs[decoder_wire::answer] = answer->theirs.get();
        theirs[decoder_wire::reports] = reports->theirs.get();
        if (auto handed = hand_over(max_pixels, theirs); !handed) return result::err(handed.error());
        // Only the picture's process may hold its ends, or its output never ends.
        (void)input->theirs.close();
        (void)pixels->theirs.close();
        (void)answer->theirs.close();
        (void)reports->theirs.close();
    }
    PictureRun run;
    auto started = wait_for_start(reports->ours.get(), end_by, stop);
    if (!started) {
        if (started.error() != ETIMEDOUT) return result::err(started.error());
        run.ended.timed_out = Clock::now() >= end_by;
        run.ended.stopped = !run.ended.timed_out;
        return run;
    }
    if (started->ending) {
        take_end(*started->ending, run.ended);
        return run;
    }
    ForkedChild child(std::move(started->pidfd), reports->ours.get());
    const auto rest = std::chrono::ceil<std::chrono::milliseconds>(end_by - Clock::now());
    auto ended = os::exchange_with_child(child, std::move(input->ours), std::move(pixels->ours), encoded,
                                         {std::max(rest, std::chrono::milliseconds(0)), bounds.max_output},
                                         std::move(stop));
    if (!ended) return result::err(ended.error());
    run.ended = std::move(*ended);
    run.answer = answer_line(answer->ours.get());
    return run;
}

}  // namespace shell::gtk
