#include "chatapps/claude_lauf.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <utility>

#include "chatapps/erkennen.hpp"
#include "chatapps/meldungen.hpp"
#include "text/os_error.hpp"
#include "text/utf8.hpp"
#include "text/white_space.hpp"

extern char** environ;

namespace quelm::chatapps {

namespace {

using Uhr = std::chrono::steady_clock;

// How often a running child is looked at while its pipes are quiet.
constexpr auto WARTE_SCHRITT = std::chrono::milliseconds(20);
// How long the pipes may stay open once the child has exited.
constexpr auto NACHLAUF = std::chrono::seconds(2);

class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { schliessen(); }
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            schliessen();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    int get() const { return fd_; }
    bool offen() const { return fd_ >= 0; }
    void schliessen() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

struct Rohr {
    Fd lesen;
    Fd schreiben;
};

result::Result<Rohr, int> rohr_anlegen() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return result::err(errno);
    return Rohr{Fd(fds[0]), Fd(fds[1])};
}

class SpawnAktionen {
public:
    SpawnAktionen() { ok_ = ::posix_spawn_file_actions_init(&aktionen_) == 0; }
    ~SpawnAktionen() {
        if (ok_) ::posix_spawn_file_actions_destroy(&aktionen_);
    }
    SpawnAktionen(const SpawnAktionen&) = delete;
    SpawnAktionen& operator=(const SpawnAktionen&) = delete;
    posix_spawn_file_actions_t* get() { return &aktionen_; }

private:
    posix_spawn_file_actions_t aktionen_{};
    bool ok_ = false;
};

class SpawnAttribute {
public:
    SpawnAttribute() { ok_ = ::posix_spawnattr_init(&attribute_) == 0; }
    ~SpawnAttribute() {
        if (ok_) ::posix_spawnattr_destroy(&attribute_);
    }
    SpawnAttribute(const SpawnAttribute&) = delete;
    SpawnAttribute& operator=(const SpawnAttribute&) = delete;
    posix_spawnattr_t* get() { return &attribute_; }

private:
    posix_spawnattr_t attribute_{};
    bool ok_ = false;
};

std::vector<char*> als_argv(std::vector<std::string>& texte) {
    std::vector<char*> zeiger;
    zeiger.reserve(texte.size() + 1);
    for (std::string& text : texte) zeiger.push_back(text.data());
    zeiger.push_back(nullptr);
    return zeiger;
}

// Starts the child in a process group of its own, so that ending it on a
// timeout also ends whatever it started.
result::Result<pid_t, int> starten(const Kindprozess& kind, Rohr& aus, Rohr& fehler) {
    SpawnAktionen aktionen;
    SpawnAttribute attribute;
    int e = ::posix_spawn_file_actions_addopen(aktionen.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (e == 0) e = ::posix_spawn_file_actions_adddup2(aktionen.get(), aus.schreiben.get(), STDOUT_FILENO);
    if (e == 0) e = ::posix_spawn_file_actions_adddup2(aktionen.get(), fehler.schreiben.get(), STDERR_FILENO);
    if (e == 0) e = ::posix_spawnattr_setpgroup(attribute.get(), 0);
    if (e == 0) e = ::posix_spawnattr_setflags(attribute.get(), POSIX_SPAWN_SETPGROUP);
    if (e != 0) return result::err(e);

    std::vector<std::string> argumente{kind.programm.native()};
    argumente.insert(argumente.end(), kind.argumente.begin(), kind.argumente.end());
    std::vector<std::string> umgebung = kind.umgebung;
    std::vector<char*> argv = als_argv(argumente);
    std::vector<char*> envp = als_argv(umgebung);

    pid_t pid = 0;
    e = ::posix_spawn(&pid, kind.programm.c_str(), aktionen.get(), attribute.get(), argv.data(),
                      envp.data());
    if (e != 0) return result::err(e);
    return pid;
}

// One output stream of the child, read to its end; of its bytes only the
// first `behalten` are kept, so a tool that writes without end cannot fill
// the memory.
struct Strom {
    Fd fd;
    std::string* ziel;
    std::size_t behalten;
};

// Reads what is ready; false with the errno on a failed read.
bool lesen(Strom& strom, int& fehlernummer) {
    std::array<char, 65536> puffer;
    const ssize_t n = ::read(strom.fd.get(), puffer.data(), puffer.size());
    if (n > 0) {
        const std::size_t platz = strom.behalten - std::min(strom.behalten, strom.ziel->size());
        strom.ziel->append(puffer.data(), std::min(platz, static_cast<std::size_t>(n)));
    } else if (n == 0) {
        strom.fd.schliessen();
    } else if (errno != EINTR && errno != EAGAIN) {
        fehlernummer = errno;
        return false;
    }
    return true;
}

int millisekunden_bis(Uhr::time_point bis) {
    const auto rest = std::chrono::ceil<std::chrono::milliseconds>(bis - Uhr::now());
    return static_cast<int>(std::clamp<long long>(rest.count(), 0, 60000));
}

// Waits for the pipes or for `bis` and reads what came; false with the
// errno when that fails.
bool warten_auf(std::array<Strom, 2>& stroeme, Uhr::time_point bis, int& fehlernummer) {
    std::array<pollfd, 2> fds{};
    for (std::size_t i = 0; i < fds.size(); ++i) fds[i] = {stroeme[i].fd.get(), POLLIN, 0};
    if (::poll(fds.data(), fds.size(), millisekunden_bis(bis)) < 0) {
        if (errno == EINTR) return true;
        fehlernummer = errno;
        return false;
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
        if (fds[i].fd >= 0 && fds[i].revents != 0 && !lesen(stroeme[i], fehlernummer)) return false;
    }
    return true;
}

result::Result<int, int> warten(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return result::err(errno);
    }
    return status;
}

// The exit status once the child has ended, without waiting for it.
result::Result<std::optional<int>, int> nachsehen(pid_t pid) {
    for (;;) {
        int status = 0;
        const pid_t fertig = ::waitpid(pid, &status, WNOHANG);
        if (fertig == pid) return std::optional<int>(status);
        if (fertig == 0) return std::optional<int>();
        if (errno != EINTR) return result::err(errno);
    }
}

void beenden(pid_t pid) {
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    (void)warten(pid);
}

std::string frist_text(std::chrono::milliseconds frist) {
    if (frist.count() % 1000 == 0) return std::to_string(frist.count() / 1000) + " s";
    return std::to_string(frist.count()) + " ms";
}

}  // namespace

Kindprozess kind_vorbereiten(std::filesystem::path programm, std::vector<std::string> argumente) {
    Kindprozess kind{std::move(programm), std::move(argumente), {}};
    for (char** eintrag = environ; eintrag != nullptr && *eintrag != nullptr; ++eintrag) {
        kind.umgebung.emplace_back(*eintrag);
    }
    return kind;
}

void suchpfad_setzen(Kindprozess& kind, std::string_view suchpfad) {
    std::erase_if(kind.umgebung, [](const std::string& e) { return e.starts_with("PATH="); });
    kind.umgebung.push_back("PATH=" + std::string(suchpfad));
}

std::string suchpfad(const std::optional<std::filesystem::path>& home, const Umgebung& umgebung) {
    std::string text = text::path_text(umgebung.homebrew_bin) + ":" + text::path_text(umgebung.lokal_bin);
    if (home) {
        text += ":" + text::path_text(*home / ".local/node/bin");
        text += ":" + text::path_text(*home / ".local/bin");
    }
    const char* eigener = std::getenv("PATH");
    const std::string_view eigen = eigener != nullptr && text::is_utf8(eigener) ? eigener : "";
    return text + ":" + std::string(eigen);
}

result::Result<Prozessende, std::string> prozess_ausfuehren(const Kindprozess& kind,
                                                            std::chrono::milliseconds frist,
                                                            Behalten behalten) {
    const auto schluss = Uhr::now() + frist;
    auto aus = rohr_anlegen();
    if (!aus) return result::err(text::os_error_text(aus.error()));
    auto fehler = rohr_anlegen();
    if (!fehler) return result::err(text::os_error_text(fehler.error()));

    const auto pid = starten(kind, *aus, *fehler);
    if (!pid) return result::err(text::os_error_text(pid.error()));
    // Only the child may hold the writing ends, or the reads never end.
    aus->schreiben.schliessen();
    fehler->schreiben.schliessen();

    Prozessende ende;
    std::array<Strom, 2> stroeme{
        Strom{std::move(aus->lesen), &ende.ausgabe, behalten.ausgabe},
        Strom{std::move(fehler->lesen), &ende.fehlerausgabe, behalten.fehlerausgabe}};
    const auto offen = [&] { return stroeme[0].fd.offen() || stroeme[1].fd.offen(); };
    std::optional<int> status;
    Uhr::time_point gnade_bis{};
    int fehlernummer = 0;
    // The child's end and the end of its pipes are both awaited; something
    // it left running may hold the pipes, and after the child's exit that
    // gets a short grace only.
    while (!status || (offen() && Uhr::now() < gnade_bis)) {
        if (!status && Uhr::now() >= schluss) {
            beenden(*pid);
            ende.frist_um = true;
            return ende;
        }
        const auto bis = status ? gnade_bis : std::min(schluss, Uhr::now() + WARTE_SCHRITT);
        if (!offen()) {
            ::poll(nullptr, 0, millisekunden_bis(bis));
        } else if (!warten_auf(stroeme, bis, fehlernummer)) {
            if (!status) beenden(*pid);
            return result::err(text::os_error_text(fehlernummer));
        }
        if (!status) {
            const auto fertig = nachsehen(*pid);
            if (!fertig) return result::err(text::os_error_text(fertig.error()));
            if (*fertig) {
                status = *fertig;
                gnade_bis = std::min(schluss, Uhr::now() + NACHLAUF);
            }
        }
    }
    ende.normal = WIFEXITED(*status);
    ende.status = ende.normal ? WEXITSTATUS(*status) : WTERMSIG(*status);
    return ende;
}

result::Status<std::string> claude_auswerten(const Prozessende& ende) {
    if (ende.normal && ende.status == 0) return result::ok_unit;
    const std::string text = text::lossy_utf8(ende.fehlerausgabe);
    const std::string_view kurz = text::first_scalars(text::trim_white_space(text), 200);
    if (kurz.empty()) return result::err(std::string("Claude Code meldet einen Fehler ohne Text."));
    return result::err("Claude Code meldet: " + std::string(kurz));
}

std::vector<std::string> claude_argumente(const std::optional<std::string>& adresse) {
    const std::string name(SERVER_SCHLUESSEL);
    if (adresse) return {"mcp", "add", "--transport", "http", "--scope", "user", name, *adresse};
    return {"mcp", "remove", "--scope", "user", name};
}

result::Status<std::string> claude_ausfuehren(const std::filesystem::path& claude,
                                              const std::optional<std::string>& adresse,
                                              const std::optional<std::filesystem::path>& home,
                                              const Umgebung& umgebung) {
    Kindprozess kind = kind_vorbereiten(claude, claude_argumente(adresse));
    suchpfad_setzen(kind, suchpfad(home, umgebung));
    // Standard output is never looked at; of standard error only a short
    // text is shown.
    auto ende = prozess_ausfuehren(kind, umgebung.claude_frist, Behalten{0, FEHLERTEXT_MAX});
    if (!ende) return result::err(meldung_claude_startet_nicht(ende.error()));
    if (ende->frist_um) {
        return result::err("Claude Code lief länger als " + frist_text(umgebung.claude_frist) +
                           " und wurde beendet.");
    }
    return claude_auswerten(*ende);
}

}  // namespace quelm::chatapps
