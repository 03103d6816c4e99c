/*
 * Starts a program with posix_spawn on given descriptors for standard input and output, and sends
 * standard error to /dev/null. A negative descriptor means /dev/null for that stream. The child
 * runs in a process group of its own, with no blocked signals and every signal at its default
 * action. Errors are the numbers returned by posix_spawn and its setup calls.
 */
#include "os/stream_spawn.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "spawn_settings.hpp"

namespace os {
namespace {

int stream(detail::SpawnActions& actions, int fd, int target, int null_mode) {
    return fd >= 0 ? ::posix_spawn_file_actions_adddup2(actions.get(), fd, target)
                   : ::posix_spawn_file_actions_addopen(actions.get(), target, "/dev/null", null_mode, 0);
}

}  // namespace

result::Result<pid_t, int> spawn_on_streams(const Command& command, int input, int output) {
    detail::SpawnActions actions;
    detail::SpawnAttributes attributes;
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    int e = stream(actions, input, STDIN_FILENO, O_RDONLY);
    if (e == 0) e = stream(actions, output, STDOUT_FILENO, O_WRONLY);
    if (e == 0) e = ::posix_spawn_file_actions_addopen(actions.get(), STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // A group of 0 makes the child lead a new group named by its own pid, so the group can later
    // be signalled as a whole.
    if (e == 0) e = ::posix_spawnattr_setpgroup(attributes.get(), 0);
    if (e == 0) e = ::posix_spawnattr_setsigmask(attributes.get(), &none);
    if (e == 0) e = ::posix_spawnattr_setsigdefault(attributes.get(), &all);
    if (e == 0)
        e = ::posix_spawnattr_setflags(attributes.get(),
                                       POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    if (e != 0) return result::err(e);

    // argv[0] is the program path, followed by the command's own arguments.
    std::vector<std::string> arguments{command.program.native()};
    arguments.insert(arguments.end(), command.arguments.begin(), command.arguments.end());
    std::vector<std::string> environment = command.environment;
    // Both pointer arrays point into arguments and environment, which must stay alive and
    // unchanged until posix_spawn returns.
    std::vector<char*> argv = detail::as_argv(arguments);
    std::vector<char*> envp = detail::as_argv(environment);
    pid_t pid = 0;
    e = ::posix_spawn(&pid, command.program.c_str(), actions.get(), attributes.get(), argv.data(), envp.data());
    if (e != 0) return result::err(e);
    return pid;
}

}  // namespace os
