#include "os/child_run.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <utility>

#include "os/kept_start.hpp"
#include "spawn_settings.hpp"
#include "os/unique_fd.hpp"

extern char** environ;

namespace os {

namespace {

using detail::as_argv;
using detail::SpawnActions;
using detail::SpawnAttributes;

using Clock = std::chrono::steady_clock;

// How often a running child is looked at while its pipes are quiet.
constexpr auto POLL_STEP = std::chrono::milliseconds(20);

struct Pipe {
    UniqueFd read;
    UniqueFd write;
};

result::Result<Pipe, int> make_pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return result::err(errno);
    return Pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

// Starts the child in a process group of its own, so that ending it on a
// timeout also ends whatever it started.
result::Result<pid_t, int> start(const Command& command, Pipe& out, Pipe& err) {
    SpawnActions actions;
    SpawnAttributes attributes;
    int e = ::posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (e == 0) e = ::posix_spawn_file_actions_adddup2(actions.get(), out.write.get(), STDOUT_FILENO);
    if (e == 0) e = ::posix_spawn_file_actions_adddup2(actions.get(), err.write.get(), STDERR_FILENO);
    if (e == 0) e = ::posix_spawnattr_setpgroup(attributes.get(), 0);
    if (e == 0) e = ::posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETPGROUP);
    if (e != 0) return result::err(e);

    std::vector<std::string> arguments{command.program.native()};
    arguments.insert(arguments.end(), command.arguments.begin(), command.arguments.end());
    std::vector<std::string> environment = command.environment;
    std::vector<char*> argv = as_argv(arguments);
    std::vector<char*> envp = as_argv(environment);

    pid_t pid = 0;
    e = ::posix_spawn(&pid, command.program.c_str(), actions.get(), attributes.get(), argv.data(),
                      envp.data());
    if (e != 0) return result::err(e);
    return pid;
}

// One output stream of the child, read to its end; of its bytes only the
// start is kept, so a program that writes without end cannot fill the
// memory.
struct Stream {
    UniqueFd fd;
    KeptStart kept;
};

// Reads what is ready; false with the errno on a failed read.
bool read_ready(Stream& stream, int& error_number) {
    std::array<char, 65536> buffer;
    const ssize_t n = ::read(stream.fd.get(), buffer.data(), buffer.size());
    if (n > 0) {
        stream.kept.take(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
    } else if (n == 0) {
        (void)stream.fd.close();
    } else if (errno != EINTR && errno != EAGAIN) {
        error_number = errno;
        return false;
    }
    return true;
}

int milliseconds_until(Clock::time_point until) {
    const auto rest = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
    return static_cast<int>(std::clamp<long long>(rest.count(), 0, 60000));
}

// Waits for the pipes or for `until` and reads what came; false with the
// errno when that fails.
bool wait_for(std::array<Stream, 2>& streams, Clock::time_point until, int& error_number) {
    std::array<pollfd, 2> fds{};
    for (std::size_t i = 0; i < fds.size(); ++i) fds[i] = {streams[i].fd.get(), POLLIN, 0};
    if (::poll(fds.data(), fds.size(), milliseconds_until(until)) < 0) {
        if (errno == EINTR) return true;
        error_number = errno;
        return false;
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
        if (fds[i].fd >= 0 && fds[i].revents != 0 && !read_ready(streams[i], error_number)) return false;
    }
    return true;
}

result::Result<int, int> reap(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return result::err(errno);
    }
    return status;
}

// The exit status once the child has ended, without waiting for it.
result::Result<std::optional<int>, int> look_at(pid_t pid) {
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) return std::optional<int>(status);
        if (done == 0) return std::optional<int>();
        if (errno != EINTR) return result::err(errno);
    }
}

void end_group(pid_t pid) {
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    (void)reap(pid);
}

}  // namespace

Command command_with_own_environment(std::filesystem::path program,
                                     std::vector<std::string> arguments) {
    Command command{std::move(program), std::move(arguments), {}};
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        command.environment.emplace_back(*entry);
    }
    return command;
}

void set_variable(Command& command, std::string_view name, std::string_view value) {
    const std::string prefix = std::string(name) + "=";
    std::erase_if(command.environment, [&](const std::string& e) { return e.starts_with(prefix); });
    command.environment.push_back(prefix + std::string(value));
}

result::Result<ChildExit, int> run_child(const Command& command, std::chrono::milliseconds deadline,
                                         KeepBytes keep) {
    const auto end_by = Clock::now() + deadline;
    auto out = make_pipe();
    if (!out) return result::err(out.error());
    auto err = make_pipe();
    if (!err) return result::err(err.error());

    const auto pid = start(command, *out, *err);
    if (!pid) return result::err(pid.error());
    // Only the child may hold the writing ends, or the reads never end.
    (void)out->write.close();
    (void)err->write.close();

    ChildExit ended;
    std::array<Stream, 2> streams{
        Stream{std::move(out->read), KeptStart(ended.output, keep.output, keep.skip_leading_white_space)},
        Stream{std::move(err->read),
               KeptStart(ended.error_output, keep.error_output, keep.skip_leading_white_space)}};
    const auto open = [&] { return streams[0].fd.valid() || streams[1].fd.valid(); };
    std::optional<int> status;
    Clock::time_point grace_until{};
    int error_number = 0;
    // The child's end and the end of its pipes are both awaited; something
    // it left running may hold the pipes, and after the child's exit that
    // gets a short grace only.
    while (!status || (open() && Clock::now() < grace_until)) {
        if (!status && Clock::now() >= end_by) {
            end_group(*pid);
            ended.timed_out = true;
            return ended;
        }
        const auto until = status ? grace_until : std::min(end_by, Clock::now() + POLL_STEP);
        if (!open()) {
            ::poll(nullptr, 0, milliseconds_until(until));
        } else if (!wait_for(streams, until, error_number)) {
            if (!status) end_group(*pid);
            return result::err(error_number);
        }
        if (!status) {
            const auto done = look_at(*pid);
            if (!done) return result::err(done.error());
            if (*done) {
                status = *done;
                grace_until = std::min(end_by, Clock::now() + PIPE_GRACE);
            }
        }
    }
    for (Stream& stream : streams) stream.kept.finish();
    ended.exited = WIFEXITED(*status);
    ended.status = ended.exited ? WEXITSTATUS(*status) : WTERMSIG(*status);
    return ended;
}

}  // namespace os
