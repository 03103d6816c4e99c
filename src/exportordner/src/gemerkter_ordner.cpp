#include "exportordner/gemerkter_ordner.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <system_error>

#include "exportordner/pfad_text.hpp"
#include "os/read_file.hpp"
#include "os/unique_fd.hpp"
#include "os/write_all.hpp"
#include "text/os_error.hpp"
#include "text/utf8.hpp"
#include "text/white_space.hpp"
#include "fehlerzeile.hpp"

namespace quelm::exportordner {

namespace {

bool ist_ordner(const Pfad& pfad) {
    struct stat info {};
    return ::stat(pfad.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Writes `inhalt` as the whole file, in place. 0 or the errno of the failure.
// A named pipe in its place fails at once instead of waiting for a reader.
int datei_schreiben(const Pfad& datei, std::string_view inhalt) {
    os::UniqueFd fd(
        ::open(datei.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666));
    if (!fd.valid()) return errno;
    const auto geschrieben = os::write_all(fd.get(), inhalt);
    const int geschlossen = fd.close();
    if (!geschrieben) return geschrieben.error();
    return geschlossen == EINTR ? 0 : geschlossen;
}

void merkdatei_schreiben(const Pfad& datei, const Pfad& ordner) {
    std::error_code egal;
    std::filesystem::create_directories(datei.parent_path(), egal);  // a failure shows in the write
    if (const int fehler = datei_schreiben(datei, text::path_text(ordner))) {
        fehlerzeile("Export-Ordner nicht gemerkt (" + text::os_error_text(fehler) + ")");
    }
}

// Sets the menu label to the remembered folder, with no lock held while
// this waits for the main thread (where a remember can itself run, and
// would otherwise wait for this one). The folder is read there: the main
// thread runs these in order, so the last shows the last folder however
// remembers interleave.
void beschriftung_nachziehen(const shell::AppHandle& app, ExportZustand& z) {
    (void)app.main_thread().run_sync([&z] {
        const auto gemerkt = z.gemerkt.mit([](const std::optional<Pfad>& g) { return g; });
        (void)z.menue_eintrag.set_text(menue_text(gemerkt));
    });
}

}  // namespace

std::optional<Pfad> merkdatei(const shell::AppHandle& app) {
    auto ordner = app.path().app_config_dir();
    if (!ordner) return std::nullopt;
    return *ordner / MERKDATEI_NAME;
}

std::optional<Pfad> merkdatei_lesen(const Pfad& datei) {
    // Anything but a regular file in its place (a named pipe would block the
    // open, and with it the start, for ever) counts as unreadable.
    const auto inhalt = os::read_regular_file(datei);
    if (!inhalt) return std::nullopt;
    const std::string_view text = inhalt->text();
    if (!text::is_utf8(text)) return std::nullopt;
    const std::string_view pfad = text::trim_white_space(text);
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
    if (!z) {
        if (auto datei = merkdatei(app)) merkdatei_schreiben(*datei, ordner);
        return;
    }
    {
        std::lock_guard reihe(z->merken_reihe);
        if (auto datei = merkdatei(app)) merkdatei_schreiben(*datei, ordner);
        z->gemerkt.mit([&](std::optional<Pfad>& g) { g = std::move(ordner); });
    }
    beschriftung_nachziehen(app, *z);
}

std::string menue_text(const std::optional<Pfad>& ordner) {
    std::optional<Pfad> name = ordner ? letzte_komponente(*ordner) : std::nullopt;
    return "Export-Ordner: " + (name ? text::path_text(*name) : std::string("Downloads")) + " …";
}

}  // namespace quelm::exportordner
