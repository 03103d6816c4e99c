/*
 * Runs the decoder server: it waits on the control socket and on ended children, and forks one
 * bounded process for each picture request. serve_pictures first sets what every fork inherits:
 * one malloc arena, no core files, the GLib log writer and every loader loaded. Then it blocks
 * SIGCHLD and reads it through a signalfd. PictureServer::start makes a numbered folder, forks,
 * and sends the program the child's pidfd over that request's reports socket. reap_ended and
 * report_end then report each child's exit and peak resident memory and remove its folder; the
 * destructor kills and reaps any still running.
 */
#include "picture_server.hpp"

#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <map>
#include <string>

#include "decoder_wire.hpp"
#include "one_picture.hpp"
#include "os/descriptor_message.hpp"
#include "os/unique_fd.hpp"

namespace shell::gtk {
namespace {

using decoder_wire::Report;

// Every loader module is loaded before the first fork, and the MIME
// database that gdk-pixbuf asks which loader bytes are for, so that no
// picture's process pays for finding and loading them. A loader that is
// begun and closed without bytes has seen no picture.
void load_every_loader() {
    // Guessing the content type of bytes that are no picture loads the MIME database here, once.
    static const guchar kNoPicture[] = "not a picture";
    g_free(g_content_type_guess(nullptr, kNoPicture, sizeof kNoPicture, nullptr));
    GSList* formats = gdk_pixbuf_get_formats();
    for (GSList* at = formats; at; at = at->next) {
        gchar* name = gdk_pixbuf_format_get_name(static_cast<GdkPixbufFormat*>(at->data));
        // Each loader is made and closed without bytes, so its module is loaded but it has decoded
        // nothing.
        if (GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(name, nullptr)) {
            (void)gdk_pixbuf_loader_close(loader, nullptr);
            g_object_unref(loader);
        }
        g_free(name);
    }
    g_slist_free(formats);
}

void send_report(int reports, const Report& report, int descriptor = -1) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&report);
    (void)os::send_message(reports, {bytes, sizeof report},
                           descriptor >= 0 ? std::span<const int>(&descriptor, 1) : std::span<const int>());
}

// What the server keeps of a running picture process, keyed by its pid in running_: where its
// reports go and the folder removed when it ends.
struct Decoding {
    os::UniqueFd reports;
    std::filesystem::path folder;
};

class PictureServer {
public:
    PictureServer(int control, const ServerBounds& bounds, std::filesystem::path folder, sigset_t signal_mask)
        : control_(control), bounds_(bounds), folder_(std::move(folder)), signal_mask_(signal_mask) {}
    // Runs on every return from serve_pictures after the server is built, so children are ended
    // and the folder removed whatever the reason.
    ~PictureServer() {
        end_every_decoding();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    PictureServer(const PictureServer&) = delete;
    PictureServer& operator=(const PictureServer&) = delete;

    // False once the control socket has ended.
    bool take_request();
    void reap_ended();

private:
    void start(const decoder_wire::Request& request, std::vector<os::UniqueFd> descriptors);
    void report_end(pid_t pid, int status, const rusage& usage);
    void end_every_decoding();

    int control_;
    ServerBounds bounds_;
    std::filesystem::path folder_;
    sigset_t signal_mask_;
    // Incremented before each use, so folders are named 1, 2, … and none is reused within one
    // server.
    std::uint64_t started_ = 0;
    std::map<pid_t, Decoding> running_;
};

bool PictureServer::take_request() {
    decoder_wire::Request request;
    auto received = os::receive_message(control_, {reinterpret_cast<std::uint8_t*>(&request), sizeof request},
                                        decoder_wire::descriptor_count, MSG_DONTWAIT);
    // Nothing to read yet is no end; any other receive error ends the server.
    if (!received) return received.error() == EAGAIN || received.error() == EINTR;
    // A message of no bytes is taken as the control socket's end.
    if (received->size == 0) return false;
    // A request that is not whole is dropped: closing its descriptors
    // tells the program so.
    if (received->cut || received->size != sizeof request ||
        received->descriptors.size() != decoder_wire::descriptor_count)
        return true;
    start(request, std::move(received->descriptors));
    return true;
}

void PictureServer::start(const decoder_wire::Request& request, std::vector<os::UniqueFd> descriptors) {
    // Only the reports socket is kept. The other descriptors close when `descriptors` is destroyed
    // at return, leaving them open in the child alone.
    os::UniqueFd reports = std::move(descriptors[decoder_wire::reports]);
    const auto not_started = [&](int error) { send_report(reports.get(), {Report::Kind::not_started, error}); };
    auto folder = folder_ / std::to_string(++started_);
    if (::mkdir(folder.c_str(), 0700) != 0) return not_started(errno);
    const PictureProcess process{descriptors[decoder_wire::input].get(), descriptors[decoder_wire::pixels].get(),
                                 descriptors[decoder_wire::answer].get(), ::getpid(), folder.native(),
                                 signal_mask_};
    const pid_t pid = ::fork();
    // decode_one_picture never returns, so the child never runs the lines below.
    if (pid == 0) decode_one_picture(process, {request.max_pixels, request.encoded_bytes, bounds_.memory_mib, bounds_.cpu_seconds});
    if (pid < 0) {
        // Saved before rmdir, which may set errno itself.
        const int error = errno;
        ::rmdir(folder.c_str());
        return not_started(error);
    }
    // The program ends the process at its deadline through this.
    os::UniqueFd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    // The entry is still added below, so the killed child is reaped by report_end and reported as
    // ended. That is possible because reaping only happens back in the loop.
    if (!pidfd.valid()) ::kill(pid, SIGKILL);  // reaped and reported as ended
    else send_report(reports.get(), {Report::Kind::started}, pidfd.get());
    running_.emplace(pid, Decoding{std::move(reports), std::move(folder)});
}

void PictureServer::report_end(pid_t pid, int status, const rusage& usage) {
    const auto found = running_.find(pid);
    if (found == running_.end()) return;
    const bool exited = WIFEXITED(status);
    // Exited is 1 with the exit status, or 0 with the signal number that ended it.
    send_report(found->second.reports.get(), {Report::Kind::ended, 0, exited ? 1 : 0,
                                              exited ? WEXITSTATUS(status) : WTERMSIG(status), usage.ru_maxrss});
    std::error_code ignored;
    std::filesystem::remove_all(found->second.folder, ignored);
    running_.erase(found);
}

void PictureServer::reap_ended() {
    for (;;) {
        int status = 0;
        rusage usage{};
        // One SIGCHLD may stand for several ended children, so this reaps until none is left (0)
        // or there are no children (-1).
        const pid_t pid = ::wait4(-1, &status, WNOHANG, &usage);
        if (pid <= 0) return;
        report_end(pid, status, usage);
    }
}

void PictureServer::end_every_decoding() {
    // All are killed first, then waited for one by one.
    for (const auto& [pid, decoding] : running_) ::kill(pid, SIGKILL);
    while (!running_.empty()) {
        int status = 0;
        rusage usage{};
        const pid_t pid = ::wait4(-1, &status, 0, &usage);
        // With no children left to wait for, the remaining entries stay unreported.
        if (pid < 0 && errno != EINTR) return;
        if (pid > 0) report_end(pid, status, usage);
    }
}

}  // namespace

int serve_pictures(int control, const ServerBounds& bounds, const std::filesystem::path& folder) {
    // One malloc arena: every thread a loader starts would otherwise reserve
    // an arena of its own, address space that counts against the bound.
    mallopt(M_ARENA_MAX, 1);
    const rlimit no_core{0, 0};
    if (setrlimit(RLIMIT_CORE, &no_core) != 0) return 2;
    answer_out_of_memory_in_log();
    load_every_loader();

    sigset_t ended_children, before;
    sigemptyset(&ended_children);
    sigaddset(&ended_children, SIGCHLD);
    // The mask from before is handed to each child so that it can restore it.
    if (::sigprocmask(SIG_BLOCK, &ended_children, &before) != 0) return 2;
    os::UniqueFd children(::signalfd(-1, &ended_children, SFD_CLOEXEC | SFD_NONBLOCK));
    if (!children.valid()) return 2;

    PictureServer server(control, bounds, folder, before);
    for (;;) {
        // Rebuilt each round, as poll writes into revents.
        std::array<pollfd, 2> fds{pollfd{control, POLLIN, 0}, pollfd{children.get(), POLLIN, 0}};
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            return 1;
        }
        if (fds[1].revents != 0) {
            signalfd_siginfo drained[16];
            // Drained only so that the signalfd stops being readable; wait4 finds the children
            // itself.
            while (::read(children.get(), drained, sizeof drained) > 0) {
            }
            server.reap_ended();
        }
        // Ended children are handled before a new request in the same round.
        if (fds[0].revents != 0 && !server.take_request()) return 0;
    }
}

}  // namespace shell::gtk
