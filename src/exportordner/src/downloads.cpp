#include "exportordner/downloads.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <system_error>

#include "exportordner/gemerkter_ordner.hpp"
#include "exportordner/pfad_text.hpp"
#include "text/os_error.hpp"
#include "text/utf8.hpp"
#include "text/white_space.hpp"
#include "fehlerzeile.hpp"

namespace quelm::exportordner {

namespace {

std::string download_name(const Pfad& vorschlag) {
    auto komponente = letzte_komponente(vorschlag);
    return komponente ? text::path_text(*komponente) : std::string("export");
}

bool vorhanden(const Pfad& pfad) {
    struct stat info {};
    return ::stat(pfad.c_str(), &info) == 0;
}

std::uint64_t sekunden_seit_epoche() {
    const auto jetzt = std::chrono::system_clock::now().time_since_epoch();
    const auto sekunden = std::chrono::duration_cast<std::chrono::seconds>(jetzt).count();
    return sekunden < 0 ? 0 : static_cast<std::uint64_t>(sekunden);
}

// Moves the finished file beside the taken name. Never over an existing
// file: the free name may have been taken since it was tested, and the
// last, untested candidate may be taken already.
void daneben_ablegen(const LaufenderDownload& download) {
    const Pfad frei = freier_name(download.zieldatei.parent_path(), text::path_text(download.zieldatei.filename()));
    (void)::renameat2(AT_FDCWD, download.zwischendatei.c_str(), AT_FDCWD, frei.c_str(), RENAME_NOREPLACE);
}

}  // namespace

void download_beginnt(const shell::AppHandle& app, std::string_view adresse, Pfad& ziel) {
    ExportZustand* z = zustand(app);
    if (!z) return;  // nowhere to record it, so it is not redirected
    const std::string name = download_name(ziel);
    const auto ordner = aktueller_ordner(app);
    if (!ordner) return;
    const std::uint64_t n = z->zaehler.fetch_add(1, std::memory_order_relaxed);
    LaufenderDownload download{*ordner / ("." + name + "." + std::to_string(n) + ".laeuft"), *ordner / name};
    Pfad zwischendatei = download.zwischendatei;
    z->downloads.mit([&](auto& laufend) { laufend.insert_or_assign(std::string(adresse), std::move(download)); });
    ziel = std::move(zwischendatei);
}

void download_endet(const shell::AppHandle& app, std::string_view adresse, bool erfolg) {
    ExportZustand* z = zustand(app);
    if (!z) return;
    auto download = z->downloads.mit([&](auto& laufend) -> std::optional<LaufenderDownload> {
        auto knoten = laufend.extract(std::string(adresse));
        if (knoten.empty()) return std::nullopt;
        return std::move(knoten.mapped());
    });
    if (!download) return;

    std::error_code fehler;
    if (!erfolg) {
        std::filesystem::remove(download->zwischendatei, fehler);
        return;
    }
    std::filesystem::rename(download->zwischendatei, download->zieldatei, fehler);
    if (!fehler) return;
    fehlerzeile(text::path_text(download->zieldatei) + " nicht ersetzt (" + text::os_error_text(fehler.value()) +
                ") — lege daneben ab.");
    daneben_ablegen(*download);
}

Pfad freier_name(const Pfad& ordner, std::string_view name) {
    const std::size_t punkt = name.rfind('.');
    const bool ohne_endung = punkt == std::string_view::npos || punkt == 0;
    const std::string_view stamm = ohne_endung ? name : name.substr(0, punkt);
    const std::optional<std::string_view> endung =
        ohne_endung ? std::nullopt : std::optional<std::string_view>(name.substr(punkt + 1));
    for (std::uint64_t n = 1; n <= 999; ++n) {
        Pfad kandidat_pfad = kandidat(stamm, endung, ordner, n > 1, n);
        if (!vorhanden(kandidat_pfad)) return kandidat_pfad;
    }
    return kandidat(stamm, endung, ordner, true, sekunden_seit_epoche());
}

Pfad kandidat(std::string_view stamm, std::optional<std::string_view> endung, const Pfad& ordner, bool nummeriert,
              std::uint64_t nummer) {
    std::string name(stamm);
    if (nummeriert) name += " (" + std::to_string(nummer) + ")";
    if (endung) {
        name += '.';
        name.append(*endung);
    }
    return ordner / name;
}

}  // namespace quelm::exportordner
