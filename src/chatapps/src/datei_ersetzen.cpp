#include "chatapps/datei_ersetzen.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "text/os_error.hpp"
#include "text/utf8.hpp"

namespace quelm::chatapps {

namespace {

std::string meldung(const std::filesystem::path& pfad, std::string_view was, int fehler) {
    return text::path_text(pfad) + " lässt sich nicht " + std::string(was) + " (" +
           text::os_error_text(fehler) + ").";
}

// Writes all of `inhalt`; the errno of the first failure, else 0.
int ganz_schreiben(const std::filesystem::path& pfad, std::string_view inhalt) {
    const int fd = ::open(pfad.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return errno;
    int fehler = 0;
    while (!inhalt.empty()) {
        const ssize_t n = ::write(fd, inhalt.data(), inhalt.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            fehler = errno;
            break;
        }
        inhalt.remove_prefix(static_cast<std::size_t>(n));
    }
    // Some file systems report a failed write only at close.
    if (::close(fd) != 0 && fehler == 0) fehler = errno;
    return fehler;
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
    if (const int fehler = ganz_schreiben(neu, inhalt); fehler != 0) {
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
