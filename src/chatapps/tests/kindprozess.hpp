// Running part of a test in a forked child: to change what only a process
// may change for itself (resource limits), or to drop root's privileges so
// that permission bits apply (CI runs the tests as root). The child's
// failed assertions are reported as failures of the calling test.
#pragma once

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "os/write_all.hpp"

namespace quelm::chatapps::test {

struct Benutzer {
    uid_t uid;
    gid_t gid;
};

// The unprivileged user to drop to: "nobody", when the system has one.
inline std::optional<Benutzer> niemand() {
    const passwd* eintrag = ::getpwnam("nobody");
    if (eintrag == nullptr || eintrag->pw_uid == 0) return std::nullopt;
    return Benutzer{eintrag->pw_uid, eintrag->pw_gid};
}

namespace detail {

// In the child: runs `fall` and writes one line per failed assertion.
[[noreturn]] inline void im_kind(int fd, const std::optional<Benutzer>& als,
                                 const std::function<void()>& fall) {
    if (als && (::setgroups(0, nullptr) != 0 || ::setresgid(als->gid, als->gid, als->gid) != 0 ||
                ::setresuid(als->uid, als->uid, als->uid) != 0)) {
        (void)os::write_all(fd, "could not drop privileges\n");
        ::_exit(1);
    }
    testing::TestPartResultArray ergebnisse;
    {
        testing::ScopedFakeTestPartResultReporter abfangen(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &ergebnisse);
        fall();
    }
    std::string bericht;
    for (int i = 0; i < ergebnisse.size(); ++i) {
        const testing::TestPartResult& e = ergebnisse.GetTestPartResult(i);
        if (!e.failed()) continue;
        std::string zeile = std::string(e.file_name() ? e.file_name() : "?") + ":" +
                            std::to_string(e.line_number()) + ": " + e.message();
        for (char& c : zeile) {
            if (c == '\n') c = '\t';
        }
        bericht += zeile + "\n";
    }
    (void)os::write_all(fd, bericht);
    // No exit handlers: they belong to the parent's test run.
    ::_exit(0);
}

}  // namespace detail

// Runs `fall` in a forked child, as `als` when given, and reports its
// failures here. The child's own assertions cannot end the parent's test.
inline void im_kindprozess(const std::optional<Benutzer>& als, const std::function<void()>& fall) {
    int rohr[2];
    ASSERT_EQ(::pipe(rohr), 0);
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(rohr[0]);
        detail::im_kind(rohr[1], als, fall);
    }
    ::close(rohr[1]);
    std::string bericht;
    char puffer[4096];
    for (;;) {
        const ssize_t n = ::read(rohr[0], puffer, sizeof puffer);
        if (n > 0) {
            bericht.append(puffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(rohr[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the child ended with status " << status << ": " << bericht;
    std::size_t anfang = 0;
    while (anfang < bericht.size()) {
        const std::size_t ende = bericht.find('\n', anfang);
        ADD_FAILURE() << "in the child: " << bericht.substr(anfang, ende - anfang);
        anfang = ende == std::string::npos ? bericht.size() : ende + 1;
    }
}

// Runs `fall` where permission bits bind: directly for an ordinary user,
// for root in a child that has become "nobody". Skips (with the reason)
// only where root has no such user to become.
#define QUELM_OHNE_VORRECHTE(fall)                                                         \
    do {                                                                                   \
        if (::geteuid() != 0) {                                                            \
            (fall)();                                                                      \
        } else if (const auto benutzer = ::quelm::chatapps::test::niemand()) {             \
            ::quelm::chatapps::test::im_kindprozess(benutzer, (fall));                     \
        } else {                                                                           \
            GTEST_SKIP() << "running as root, and there is no user nobody to drop to";     \
        }                                                                                  \
    } while (false)

}  // namespace quelm::chatapps::test
