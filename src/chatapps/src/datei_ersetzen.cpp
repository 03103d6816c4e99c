#include "chatapps/datei_ersetzen.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <system_error>

#include "os/unique_fd.hpp"
#include "os/write_all.hpp"
#include "text/os_error.hpp"
#include "text/utf8.hpp"

namespace quelm::chatapps {

namespace {

std::string meldung(const std::filesystem::path& pfad, std::string_view was, int fehler) {
    return text::path_text(pfad) + " lässt sich nicht " + std::string(was) + " (" +
           text::os_error_text(fehler) + ").";
}

// What the replacement is allowed to be: these files often hold API keys,
// so a rewrite must never make them readable to more users than before.
struct Rechte {
    mode_t modus = 0666;              // a new file's, less the file-creation mask
    std::optional<gid_t> gruppe;      // none for a new file
    bool wie_vorher = false;          // exact bits of the replaced file
};

// The replaced file's bits (through a link: the file whose content is replaced).
// When its state cannot be read, owner-only is the one choice that widens nothing.
Rechte rechte_von(const std::filesystem::path& pfad) {
    struct stat info {};
    if (::stat(pfad.c_str(), &info) == 0) return Rechte{info.st_mode & 0777, info.st_gid, true};
    if (errno == ENOENT) return Rechte{};
    return Rechte{0600, std::nullopt, true};
}

// A new file at `pfad` that is never reached through a link, whatever stood
// there before (a leftover of a failed write, or a link into another folder).
// Until its group is the replaced file's it is readable by the owner alone.
int neu_anlegen(const std::filesystem::path& pfad, const Rechte& rechte) {
    if (::unlink(pfad.c_str()) != 0 && errno != ENOENT) return -errno;
    const mode_t anfang = rechte.wie_vorher ? (rechte.modus & 0700) : rechte.modus;
    const int fd = ::open(pfad.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, anfang);
    return fd >= 0 ? fd : -errno;
}

// The group where the process may give it; group bits meant for another
// group are dropped rather than granted to the process's own.
int rechte_geben(int fd, const Rechte& rechte) {
    if (!rechte.wie_vorher) return 0;
    mode_t modus = rechte.modus;
    if (rechte.gruppe && ::fchown(fd, static_cast<uid_t>(-1), *rechte.gruppe) != 0) {
        struct stat info {};
        if (::fstat(fd, &info) != 0) return errno;
        if (info.st_gid != *rechte.gruppe) modus &= ~static_cast<mode_t>(070);
    }
    return ::fchmod(fd, modus) == 0 ? 0 : errno;
}

// Writes all of `inhalt` to a fresh file at `pfad`: the errno of the first
// failure, else 0.
int ganz_schreiben(const std::filesystem::path& pfad, std::string_view inhalt, const Rechte& rechte) {
    const int roh = neu_anlegen(pfad, rechte);
    if (roh < 0) return -roh;
    os::UniqueFd fd(roh);
    if (const int fehler = rechte_geben(fd.get(), rechte); fehler != 0) return fehler;
    if (const auto geschrieben = os::write_all(fd.get(), inhalt); !geschrieben) {
        return geschrieben.error();
    }
    // Some file systems report a failed write only at close.
    return fd.close();
}

}  // namespace

result::Status<std::string> datei_ersetzen(const std::filesystem::path& pfad,
                                           std::string_view inhalt) {
    const std::filesystem::path ordner = pfad.parent_path();
    if (!ordner.empty()) {
        std::error_code fehler;
        std::filesystem::create_directories(ordner, fehler);
        if (fehler) return result::err(meldung(ordner, "anlegen", fehler.value()));
    }

    std::filesystem::path neu = pfad;
    neu += ".neu";
    if (const int fehler = ganz_schreiben(neu, inhalt, rechte_von(pfad)); fehler != 0) {
        return result::err(meldung(neu, "schreiben", fehler));
    }
    if (::rename(neu.c_str(), pfad.c_str()) != 0) {
        const int fehler = errno;
        ::unlink(neu.c_str());
        return result::err(meldung(pfad, "ersetzen", fehler));
    }
    return result::ok_unit;
}

}  // namespace quelm::chatapps
