#include "exportordner/gemerkter_ordner.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include "exportordner/pfad_text.hpp"
#include "fehlerzeile.hpp"

namespace quelm::exportordner {

namespace {

// The Unicode White_Space property.
bool ist_leerraum(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// The code point that starts at `i` of valid UTF-8 text, and its length.
char32_t zeichen_ab(std::string_view text, std::size_t i, std::size_t& laenge) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
    if (b(0) < 0x80) return laenge = 1, b(0);
    if (b(0) < 0xE0) return laenge = 2, ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    if (b(0) < 0xF0) return laenge = 3, ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    return laenge = 4, ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
}

// Trims White_Space at both ends of valid UTF-8 text.
std::string_view getrimmt(std::string_view text) {
    std::size_t anfang = 0;
    while (anfang < text.size()) {
        std::size_t laenge;
        if (!ist_leerraum(zeichen_ab(text, anfang, laenge))) break;
        anfang += laenge;
    }
    std::size_t ende = text.size();
    while (ende > anfang) {
        std::size_t start = ende - 1;
        while (start > anfang && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        std::size_t laenge;
        if (!ist_leerraum(zeichen_ab(text, start, laenge))) break;
        ende = start;
    }
    return text.substr(anfang, ende - anfang);
}

bool ist_ordner(const Pfad& pfad) {
    struct stat info {};
    return ::stat(pfad.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Writes `inhalt` as the whole file, in place. 0 or the errno of the failure.
int datei_schreiben(const Pfad& datei, std::string_view inhalt) {
    const int fd = ::open(datei.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return errno;
    int fehler = 0;
    while (!inhalt.empty()) {
        const ssize_t n = ::write(fd, inhalt.data(), inhalt.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            fehler = errno;
            break;
        }
        inhalt.remove_prefix(static_cast<std::size_t>(n));
    }
    if (::close(fd) != 0 && fehler == 0 && errno != EINTR) fehler = errno;
    return fehler;
}

void merkdatei_schreiben(const Pfad& datei, const Pfad& ordner) {
    std::error_code egal;
    std::filesystem::create_directories(datei.parent_path(), egal);  // a failure shows in the write
    if (const int fehler = datei_schreiben(datei, pfad_text(ordner))) {
        fehlerzeile("Export-Ordner nicht gemerkt (" + systemfehler_text(fehler) + ")");
    }
}

}  // namespace

std::optional<Pfad> merkdatei(const shell::AppHandle& app) {
    auto ordner = app.path().app_config_dir();
    if (!ordner) return std::nullopt;
    return *ordner / MERKDATEI_NAME;
}

std::optional<Pfad> merkdatei_lesen(const Pfad& datei) {
    std::ifstream ein(datei, std::ios::binary);
    if (!ein) return std::nullopt;
    std::ostringstream inhalt;
    inhalt << ein.rdbuf();
    if (ein.bad()) return std::nullopt;
    const std::string text = std::move(inhalt).str();
    if (!ist_utf8(text)) return std::nullopt;
    const std::string_view pfad = getrimmt(text);
    if (pfad.empty()) return std::nullopt;
    return Pfad(std::string(pfad));
}

std::optional<Pfad> aktueller_ordner(const shell::AppHandle& app) {
    if (auto* z = zustand(app)) {
        // The lock covers the copy and its one folder test, nothing more.
        auto gemerkt = z->gemerkt.mit([](const std::optional<Pfad>& g) -> std::optional<Pfad> {
            if (g && ist_ordner(*g)) return *g;
            return std::nullopt;
        });
        if (gemerkt) return gemerkt;
    }
    if (auto downloads = app.path().download_dir()) return downloads;
    return app.path().home_dir();
}

void ordner_merken(const shell::AppHandle& app, Pfad ordner) {
    ExportZustand* z = zustand(app);
    std::unique_lock<std::mutex> reihe;
    if (z) reihe = std::unique_lock(z->merken_reihe);

    if (auto datei = merkdatei(app)) merkdatei_schreiben(*datei, ordner);
    if (!z) return;
    // The label first: waiting for the main thread with `gemerkt` locked
    // could stall it on its next folder test.
    (void)z->menue_eintrag.set_text(menue_text(ordner));
    z->gemerkt.mit([&](std::optional<Pfad>& g) { g = std::move(ordner); });
}

std::string menue_text(const std::optional<Pfad>& ordner) {
    std::optional<Pfad> name = ordner ? letzte_komponente(*ordner) : std::nullopt;
    return "Export-Ordner: " + (name ? pfad_text(*name) : std::string("Downloads")) + " …";
}

}  // namespace quelm::exportordner
