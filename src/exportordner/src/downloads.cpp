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

// The stem and extension of a file name, split at its last dot unless
// that is the first character.
struct Namensteile {
    std::string_view stamm;
    std::optional<std::string_view> endung;
};

Namensteile namensteile(std::string_view name) {
    const std::size_t punkt = name.rfind('.');
    if (punkt == std::string_view::npos || punkt == 0) return {name, std::nullopt};
    return {name.substr(0, punkt), name.substr(punkt + 1)};
}

// The longest name the folder takes; 255 where it does not say.
std::size_t namensgrenze(const Pfad& ordner) {
    const long grenze = ::pathconf(ordner.c_str(), _PC_NAME_MAX);
    return grenze > static_cast<long>(WEB_ANSICHT_ENDUNG.size()) ? static_cast<std::size_t>(grenze) : 255;
}

// The longest start of valid UTF-8 `text` of at most `hoechstens` bytes
// that splits no character.
std::string_view anfang(std::string_view text, std::size_t hoechstens) {
    std::size_t laenge = std::min(text.size(), hoechstens);
    while (laenge > 0 && laenge < text.size() && (static_cast<unsigned char>(text[laenge]) & 0xC0) == 0x80) {
        --laenge;
    }
    return text.substr(0, laenge);
}

std::size_t platz_neben(std::size_t grenze, std::size_t belegt) { return grenze > belegt ? grenze - belegt : 0; }

// A free candidate and its number; none for the time-stamped name, which
// is not tested and has no next.
struct FreierKandidat {
    Pfad pfad;
    std::optional<std::uint64_t> nummer;
};

FreierKandidat freier_kandidat(const Pfad& ordner, std::string_view name, std::uint64_t ab) {
    const auto [stamm, endung] = namensteile(name);
    const std::size_t grenze = namensgrenze(ordner);
    for (std::uint64_t n = ab; n <= 999; ++n) {
        Pfad pfad = kandidat(stamm, endung, ordner, n > 1, n, grenze);
        if (!vorhanden(pfad)) return {std::move(pfad), n};
    }
    return {kandidat(stamm, endung, ordner, true, sekunden_seit_epoche(), grenze), std::nullopt};
}

// Moves the finished file beside the taken name. Never over an existing
// entry: a free name may have been taken since it was tested, and a
// dangling link counts as free though its name is taken; then the search
// goes on with the next candidate. Only when the untested time-stamped
// name is taken too does the file stay where it is.
void daneben_ablegen(const LaufenderDownload& download, const Dateisystem& dateisystem) {
    const Pfad ordner = download.zieldatei.parent_path();
    const std::string name = text::path_text(download.zieldatei.filename());
    std::uint64_t ab = 1;
    while (true) {
        const FreierKandidat frei = freier_kandidat(ordner, name, ab);
        if (verschieben_ohne_ersetzen(download.zwischendatei, frei.pfad, dateisystem) != EEXIST) return;
        if (!frei.nummer) return;
        ab = *frei.nummer + 1;
    }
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
    const std::size_t grenze = namensgrenze(*ordner);
    const auto [stamm, endung] = namensteile(name);
    // The web view writes to the destination with its own ending added.
    LaufenderDownload download{*ordner / zwischenname(name, n, grenze - WEB_ANSICHT_ENDUNG.size()),
                               kandidat(stamm, endung, *ordner, false, 1, grenze)};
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
    return "." + std::string(anfang(name, platz_neben(hoechstens, schluss.size() + 1))) + schluss;
}

Pfad freier_name(const Pfad& ordner, std::string_view name) { return freier_kandidat(ordner, name, 1).pfad; }

Pfad kandidat(std::string_view stamm, std::optional<std::string_view> endung, const Pfad& ordner, bool nummeriert,
              std::uint64_t nummer, std::size_t hoechstens) {
    const std::string zahl = nummeriert ? " (" + std::to_string(nummer) + ")" : "";
    const std::string schluss = endung ? "." + std::string(*endung) : "";
    const std::string_view kopf = anfang(stamm, platz_neben(hoechstens, zahl.size() + schluss.size()));
    if (kopf.empty() && !stamm.empty()) {
        // An extension too long to keep whole: the name is cut as one.
        const std::string ganz = std::string(stamm) + schluss;
        return ordner / (std::string(anfang(ganz, platz_neben(hoechstens, zahl.size()))) + zahl);
    }
    return ordner / (std::string(kopf) + zahl + schluss);
}

}  // namespace quelm::exportordner
