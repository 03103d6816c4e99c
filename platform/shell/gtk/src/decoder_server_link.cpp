#include "decoder_server_link.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <optional>

#include "decoder_wire.hpp"
#include "os/descriptor_message.hpp"
#include "os/stream_spawn.hpp"

namespace shell::gtk {
namespace {

using decoder_wire::Report;
using Clock = std::chrono::steady_clock;

// The server only forks and reaps: one that has told nothing of a
// picture's process for this long, when it is to end, is stuck, and is
// ended in turn, so that no deadline rests on it.
constexpr std::chrono::seconds kServerReports{10};

std::chrono::milliseconds until(Clock::time_point by) {
    return std::max(std::chrono::duration_cast<std::chrono::milliseconds>(by - Clock::now()),
                    std::chrono::milliseconds(0));
}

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

// A picture's process, forked by the server, which reports its start
// (with its pidfd, through which it is ended) and later how it ended.
// The picture's bytes go out before the start is reported: the reports
// are taken as they come.
class ForkedChild final : public os::RunningChild {
public:
    explicit ForkedChild(int reports) : reports_(reports) {}

    bool started() const { return pidfd_.valid(); }

    void end() override {
        // It cannot be ended before its pidfd has come.
        const auto by = Clock::now() + kServerReports;
        while (!pidfd_.valid() && !ending_ && error_ == 0) {
            if (Clock::now() >= by) error_ = ETIMEDOUT;
            else take(next_report(reports_, until(by)));
        }
        if (pidfd_.valid()) (void)::syscall(SYS_pidfd_send_signal, pidfd_.get(), SIGKILL, nullptr, 0);
    }

    result::Result<bool, int> reap(std::chrono::milliseconds wait, os::FilterExit& ended) override {
        // The start's report may come first, the end's after it. Waiting
        // without end is waiting for the server, which gets kServerReports.
        const bool for_the_end = wait.count() < 0;
        const auto by = Clock::now() + (for_the_end ? std::chrono::milliseconds(kServerReports) : wait);
        while (!ending_ && error_ == 0 && take(next_report(reports_, until(by)))) {
        }
        if (error_ == 0 && !ending_ && for_the_end) error_ = ETIMEDOUT;
        if (error_ != 0) return result::err(error_);
        if (!ending_) return false;
        take_end(*ending_, ended);
        return true;
    }

private:
    // Whether a report came (or the server has gone).
    bool take(result::Result<std::optional<Received>, int> received) {
        if (!received) {
            error_ = received.error();
        } else if (*received) {
            const Report& report = (*received)->report;
            if (report.kind == Report::Kind::started) pidfd_ = std::move((*received)->pidfd);
            if (report.kind == Report::Kind::not_started) error_ = report.error != 0 ? report.error : EPROTO;
            if (report.kind == Report::Kind::ended) ending_ = report;
        }
        return !received || *received;
    }

    int reports_;
    os::UniqueFd pidfd_;
    std::optional<Report> ending_;
    int error_ = 0;  // the server's, or that it has gone
};

// The answer line, if it has come; `flags` MSG_PEEK leaves it there.
std::string answer_line(int answer, int flags = 0) {
    std::string line(decoder_wire::kMaxAnswerLine, '\0');
    const ssize_t n = ::recv(answer, line.data(), line.size(), MSG_DONTWAIT | flags);
    line.resize(static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
    return line;
}

// The pixels' size, which a picture's process answers before it writes
// them; 0 before that, and for an answer that is no picture.
std::size_t pixel_bytes(int answer) {
    const auto said = decoder_wire::read_answer(answer_line(answer, MSG_PEEK));
    if (said.kind != decoder_wire::Answer::Kind::picture) return 0;
    return said.width * said.height * 4;
}

// The temporary folder that a command's environment names.
std::string temporary_folder(const os::Command& command) {
    for (const std::string& entry : command.environment)
        if (entry.starts_with("TMPDIR=") && entry.size() > 7) return entry.substr(7);
    return "/tmp";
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
    // The server removes its folder itself, unless it was killed.
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
    folder_.clear();
}

void DecoderServerLink::end_stuck_server() {
    const std::lock_guard lock(mutex_);
    // Its pictures' processes end with it; the next picture starts another.
    if (pid_ > 0) ::kill(pid_, SIGKILL);
    forget_server();
}

result::Status<int> DecoderServerLink::start_server() {
    auto control = packet_pair();
    if (!control) return result::err(control.error());
    std::string folder = temporary_folder(server_) + "/quelm-image-decoder-XXXXXX";
    if (!::mkdtemp(folder.data())) return result::err(errno);
    os::Command command = server_;
    command.arguments.push_back(folder);
    auto pid = os::spawn_on_streams(command, control->theirs.get(), -1);
    if (!pid) {
        ::rmdir(folder.c_str());
        return result::err(pid.error());
    }
    control_ = std::move(control->ours);
    pid_ = *pid;
    folder_ = folder;
    return result::ok_unit;
}

result::Status<int> DecoderServerLink::hand_over(const decoder_wire::Request& request,
                                                 std::span<const int> descriptors) {
    const std::span<const std::uint8_t> bytes{reinterpret_cast<const std::uint8_t*>(&request), sizeof request};
    const std::lock_guard lock(mutex_);
    // A server that has died is started again, once for this request.
    for (int attempt = 0;; ++attempt) {
        if (!control_.valid()) {
            if (auto started = start_server(); !started) return started;
        }
        auto sent = os::send_message(control_.get(), bytes, descriptors);
        if (sent || (sent.error() != EPIPE && sent.error() != ECONNRESET)) return sent;
        forget_server();
        if (attempt > 0) return result::err(ECONNRESET);
    }
}

result::Result<PictureRun, int> DecoderServerLink::decode(std::span<const std::uint8_t> encoded,
                                                          std::uint64_t max_pixels, os::FilterBounds bounds,
                                                          std::stop_token stop) {
    // A server that died with the request unread is found dead by the
    // next one, which starts it again.
    auto run = decode_once(encoded, max_pixels, bounds, stop);
    if (run || run.error() != ECONNRESET) return run;
    return decode_once(encoded, max_pixels, bounds, stop);
}

result::Result<PictureRun, int> DecoderServerLink::decode_once(std::span<const std::uint8_t> encoded,
                                                               std::uint64_t max_pixels, os::FilterBounds bounds,
                                                               std::stop_token stop) {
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
        if (auto handed = hand_over({max_pixels, encoded.size()}, theirs); !handed) return result::err(handed.error());
        // Only the picture's process may hold its ends, or its output never ends.
        (void)input->theirs.close();
        (void)pixels->theirs.close();
        (void)answer->theirs.close();
        (void)reports->theirs.close();
    }
    ForkedChild child(reports->ours.get());
    auto ended = os::exchange_with_child(child, std::move(input->ours), std::move(pixels->ours), encoded,
                                         bounds, std::move(stop), [&] { return pixel_bytes(answer->ours.get()); });
    if (!ended && ended.error() == ETIMEDOUT) end_stuck_server();
    if (!ended) return result::err(ended.error() == ECONNRESET && child.started() ? EIO : ended.error());
    return PictureRun{std::move(*ended), answer_line(answer->ours.get())};
}

}  // namespace shell::gtk
