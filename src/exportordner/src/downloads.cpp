#include "exportordner/downloads.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <system_error>

#include "exportordner/gemerkter_ordner.hpp"
#include "exportordner/pfad_text.hpp"
#include "text/os_error.hpp"
#include "text/utf8.hpp"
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
// last, untested candidate may be taken already; then the next free name
// is looked for, a few times, before the file is left where it is.
void daneben_ablegen(const LaufenderDownload& download, const Dateisystem& dateisystem) {
    const Pfad ordner = download.zieldatei.parent_path();
    const std::string name = text::path_text(download.zieldatei.filename());
    for (int versuch = 0; versuch < 3; ++versuch) {
        const Pfad frei = freier_name(ordner, name);
        if (verschieben_ohne_ersetzen(download.zwischendatei, frei, dateisystem) != EEXIST) return;
    }
}

// The longest name the folder takes; 255 where it does not say.
std::size_t namensgrenze(const Pfad& ordner) {
    const long grenze = ::pathconf(ordner.c_str(), _PC_NAME_MAX);
    return grenze > static_cast<long>(WEB_ANSICHT_ENDUNG.size()) ? static_cast<std::size_t>(grenze) : 255;
}

// A fresh account often has no Downloads folder, and the web view cannot
// write into a folder that is not there: the download would vanish. Only
// that folder is made; a remembered one is used only when it exists.
bool ordner_bereit(const shell::AppHandle& app, const Pfad& ordner) {
    if (ordner != app.path().download_dir()) return true;
    std::error_code fehler;
    std::filesystem::create_directories(ordner, fehler);
    if (!fehler) return true;
    fehlerzeile("Download-Ordner " + text::path_text(ordner) + " nicht angelegt (" +
                text::os_error_text(fehler.value()) + ")");
    return false;
}

}  // namespace

void download_beginnt(const shell::AppHandle& app, DownloadKennung kennung, Pfad& ziel) {
    ExportZustand* z = zustand(app);
    if (!z) return;  // nowhere to record it, so it is not redirected
    const std::string name = download_name(ziel);
    const auto ordner = aktueller_ordner(app);
    if (!ordner || !ordner_bereit(app, *ordner)) return;
    const std::uint64_t n = z->zaehler.fetch_add(1, std::memory_order_relaxed);
    // The web view writes to the destination with its own ending added.
    const std::size_t platz = namensgrenze(*ordner) - WEB_ANSICHT_ENDUNG.size();
    LaufenderDownload download{*ordner / zwischenname(name, n, platz), *ordner / name};
    Pfad zwischendatei = download.zwischendatei;
    z->downloads.mit([&](auto& laufend) { laufend.insert_or_assign(kennung, std::move(download)); });
    ziel = std::move(zwischendatei);
}

void download_endet(const shell::AppHandle& app, DownloadKennung kennung, bool erfolg,
                    const Dateisystem& dateisystem) {
    ExportZustand* z = zustand(app);
    if (!z) return;
    auto download = z->downloads.mit([&](auto& laufend) -> std::optional<LaufenderDownload> {
        auto knoten = laufend.extract(kennung);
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
    daneben_ablegen(*download, dateisystem);
}

std::string zwischenname(std::string_view name, std::uint64_t n, std::size_t hoechstens) {
    const std::string schluss = "." + std::to_string(n) + ".laeuft";
    const std::size_t platz = hoechstens > schluss.size() + 1 ? hoechstens - schluss.size() - 1 : 0;
    std::size_t laenge = std::min(name.size(), platz);
    // Back to the first byte of a character the cut would split.
    while (laenge > 0 && laenge < name.size() && (static_cast<unsigned char>(name[laenge]) & 0xC0) == 0x80) {
        --laenge;
    }
    return "." + std::string(name.substr(0, laenge)) + schluss;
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
