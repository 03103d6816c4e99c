#include "datei_lesen.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <simdjson.h>

#include "text/os_error.hpp"
#include "text/utf8.hpp"

namespace quelm::chatapps {

namespace {

static_assert(LESE_RESERVE >= simdjson::SIMDJSON_PADDING);

class Datei {
public:
    explicit Datei(int fd) : fd_(fd) {}
    ~Datei() {
        if (fd_ >= 0) ::close(fd_);
    }
    Datei(const Datei&) = delete;
    Datei& operator=(const Datei&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

result::Err<Lesefehler> systemfehler(int nummer) {
    return result::err(Lesefehler{nummer == ENOENT, text::os_error_text(nummer)});
}

// Grows the buffer to hold at least `bedarf` bytes plus the reserve.
void vergroessern(std::unique_ptr<char[]>& daten, std::size_t groesse, std::size_t& kapazitaet,
                  std::size_t bedarf) {
    const std::size_t neu = std::max(bedarf + LESE_RESERVE, kapazitaet * 2);
    auto groesser = std::make_unique_for_overwrite<char[]>(neu);
    if (groesse > 0) std::memcpy(groesser.get(), daten.get(), groesse);
    daten = std::move(groesser);
    kapazitaet = neu;
}

}  // namespace

result::Result<Dateiinhalt, Lesefehler> datei_lesen(const std::filesystem::path& pfad) {
    // Non-blocking, so that opening a FIFO returns at once; only a regular
    // file is read, since a FIFO may never end and a device like /dev/zero
    // never does.
    Datei datei(::open(pfad.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (datei.fd() < 0) return systemfehler(errno);

    struct stat info {};
    if (::fstat(datei.fd(), &info) != 0) return systemfehler(errno);
    if (S_ISDIR(info.st_mode)) return systemfehler(EISDIR);
    if (!S_ISREG(info.st_mode)) return result::err(Lesefehler{false, std::string(TEXT_KEINE_DATEI)});
    // The size is a hint only: the file may change while it is read.
    const std::size_t erwartet = static_cast<std::size_t>(info.st_size);

    std::unique_ptr<char[]> daten;
    std::size_t groesse = 0, kapazitaet = 0;
    vergroessern(daten, groesse, kapazitaet, erwartet + 1);
    for (;;) {
        if (kapazitaet - groesse <= LESE_RESERVE) {
            vergroessern(daten, groesse, kapazitaet, groesse + 1);
        }
        const ssize_t n = ::read(datei.fd(), daten.get() + groesse, kapazitaet - LESE_RESERVE - groesse);
        if (n < 0) {
            if (errno == EINTR) continue;
            return systemfehler(errno);
        }
        if (n == 0) break;
        groesse += static_cast<std::size_t>(n);
    }
    std::memset(daten.get() + groesse, 0, LESE_RESERVE);

    if (!simdjson::validate_utf8(daten.get(), groesse)) {
        return result::err(Lesefehler{false, std::string(TEXT_KEIN_UTF8)});
    }
    return Dateiinhalt(std::move(daten), groesse, kapazitaet);
}

Dateiinhalt als_inhalt(std::string_view text) {
    const std::size_t kapazitaet = text.size() + LESE_RESERVE;
    auto daten = std::make_unique<char[]>(kapazitaet);
    if (!text.empty()) std::memcpy(daten.get(), text.data(), text.size());
    return Dateiinhalt(std::move(daten), text.size(), kapazitaet);
}

}  // namespace quelm::chatapps
