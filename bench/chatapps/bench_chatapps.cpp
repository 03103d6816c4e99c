// How long detection takes, and how much memory it needs, on a home folder
// whose ~/.claude.json is very large; beside it the cost of only reading
// that file and of reading it plus a full validating simdjson parse, and
// detection on the same file holding one lone surrogate escape, which the
// strict reader decides.
//
//   bench-chatapps [size in MB, default 200]
//
// Each measurement runs in a fresh process of this program, so that its
// peak memory is its own.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <simdjson.h>

#include "chatapps/erkennen.hpp"
#include "claude_json_erzeugen.hpp"

namespace {

namespace fs = std::filesystem;
using Uhr = std::chrono::steady_clock;

constexpr int LAEUFE = 3;  // runs per process
constexpr int RUNDEN = 3;  // processes per measurement

struct Puffer {
    std::unique_ptr<char[]> daten;
    std::size_t groesse = 0;
};

Puffer einlesen(const fs::path& pfad) {
    const int fd = ::open(pfad.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot open " + pfad.string());
    const std::size_t groesse = fs::file_size(pfad);
    Puffer puffer{std::make_unique_for_overwrite<char[]>(groesse + simdjson::SIMDJSON_PADDING), 0};
    while (puffer.groesse < groesse) {
        const ssize_t n = ::read(fd, puffer.daten.get() + puffer.groesse, groesse - puffer.groesse);
        if (n <= 0) break;
        puffer.groesse += static_cast<std::size_t>(n);
    }
    ::close(fd);
    std::fill_n(puffer.daten.get() + puffer.groesse, simdjson::SIMDJSON_PADDING, '\0');
    return puffer;
}

quelm::chatapps::Umgebung leere_wurzeln(const fs::path& home) {
    quelm::chatapps::Umgebung umgebung;
    umgebung.programme = home / "Applications-system";
    umgebung.homebrew_bin = home / "homebrew-bin";
    umgebung.lokal_bin = home / "local-bin";
    return umgebung;
}

// One measurement, in this process: the best of several runs, in seconds.
double messen(const std::string& art, const fs::path& home) {
    const fs::path datei = home / ".claude.json";
    const shell::FixedPathResolver pfade({home, {}, {}, {}});
    const auto umgebung = leere_wurzeln(home);
    double beste = 1e9;
    for (int lauf = 0; lauf < LAEUFE; ++lauf) {
        const auto start = Uhr::now();
        if (art == "lesen") {
            const Puffer puffer = einlesen(datei);
            if (puffer.groesse == 0) throw std::runtime_error("empty file");
        } else if (art == "simdjson") {
            const Puffer puffer = einlesen(datei);
            simdjson::dom::parser parser;
            simdjson::dom::element wurzel;
            const auto fehler =
                parser.parse(reinterpret_cast<const std::uint8_t*>(puffer.daten.get()), puffer.groesse, false)
                    .get(wurzel);
            if (fehler != simdjson::SUCCESS) throw std::runtime_error(simdjson::error_message(fehler));
        } else if (art == "erkennen") {
            const auto liste = quelm::chatapps::alle_erkennen(pfade, umgebung);
            if (!liste[1].eingetragen) throw std::runtime_error("entry not detected");
        } else {
            throw std::runtime_error("unknown measurement " + art);
        }
        beste = std::min(beste, std::chrono::duration<double>(Uhr::now() - start).count());
    }
    return beste;
}

long spitze_kib() {
    rusage nutzung{};
    ::getrusage(RUSAGE_SELF, &nutzung);
    return nutzung.ru_maxrss;
}

struct Ergebnis {
    double sekunden = 0;
    double spitze_mib = 0;
};

Ergebnis im_eigenen_prozess(const std::string& art, const fs::path& home) {
    const std::string befehl = "'" + fs::read_symlink("/proc/self/exe").string() + "' --messen " +
                               art + " '" + home.string() + "'";
    FILE* kind = ::popen(befehl.c_str(), "r");
    if (kind == nullptr) throw std::runtime_error("cannot start " + befehl);
    Ergebnis ergebnis;
    long kib = 0;
    const int gelesen = std::fscanf(kind, "%lf %ld", &ergebnis.sekunden, &kib);
    if (::pclose(kind) != 0 || gelesen != 2) throw std::runtime_error("measurement failed: " + art);
    ergebnis.spitze_mib = static_cast<double>(kib) / 1024.0;
    return ergebnis;
}

// A temporary home folder, removed however the run ends. /var/tmp rather
// than /tmp, which may be memory.
class Arbeitsordner {
public:
    Arbeitsordner() {
        const char* tmp = std::getenv("TMPDIR");
        std::string vorlage = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/var/tmp") +
                              "/bench-chatapps-XXXXXX";
        if (::mkdtemp(vorlage.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        pfad_ = vorlage;
    }
    ~Arbeitsordner() {
        std::error_code fehler;
        fs::remove_all(pfad_, fehler);
    }
    Arbeitsordner(const Arbeitsordner&) = delete;
    Arbeitsordner& operator=(const Arbeitsordner&) = delete;
    const fs::path& pfad() const { return pfad_; }

private:
    fs::path pfad_;
};

// The same file with one escaped surrogate outside a pair at its start, as
// JavaScript tools write a string cut inside an emoji: simdjson refuses it,
// so detection takes the strict reader.
void mit_halbem_emoji(const fs::path& von, const fs::path& nach) {
    std::ifstream ein(von, std::ios::binary);
    std::ofstream aus(nach, std::ios::binary | std::ios::trunc);
    char erstes = 0;
    if (!ein.get(erstes) || erstes != '{') throw std::runtime_error("the file does not start with {");
    aus << "{\"cut\":\"\\ud83d\",";
    aus << ein.rdbuf();
    if (!aus) throw std::runtime_error("cannot write " + nach.string());
}

}  // namespace

int main(int argc, char** argv) try {
    if (argc == 4 && std::string(argv[1]) == "--messen") {
        const double sekunden = messen(argv[2], argv[3]);
        std::printf("%.6f %ld\n", sekunden, spitze_kib());
        return 0;
    }
    const std::size_t mb = argc > 1 ? std::stoul(argv[1]) : 200;
    const Arbeitsordner ordner;
    const fs::path& home = ordner.pfad();
    const std::size_t groesse = quelm::bench::claude_json_erzeugen(home / ".claude.json", mb << 20);
    const double datei_mib = static_cast<double>(groesse) / (1 << 20);
    std::printf("~/.claude.json: %.1f MiB; best of %d rounds x %d runs, each round in a fresh process\n\n",
                datei_mib, RUNDEN, LAEUFE);
    std::printf("%-34s %10s %10s %12s %10s\n", "measurement", "seconds", "MiB/s", "peak MiB", "peak/file");

    // Rounds interleave the three, so that a change in the machine's load
    // falls on all of them alike.
    const Arbeitsordner zweites;
    fs::create_directories(zweites.pfad());
    mit_halbem_emoji(home / ".claude.json", zweites.pfad() / ".claude.json");
    Ergebnis lesen{1e9, 0}, simd{1e9, 0}, erkennen{1e9, 0}, streng{1e9, 0};
    const auto besser = [](Ergebnis& bisher, const Ergebnis& neu) {
        bisher.sekunden = std::min(bisher.sekunden, neu.sekunden);
        bisher.spitze_mib = std::max(bisher.spitze_mib, neu.spitze_mib);
    };
    for (int runde = 0; runde < RUNDEN; ++runde) {
        besser(lesen, im_eigenen_prozess("lesen", home));
        besser(simd, im_eigenen_prozess("simdjson", home));
        besser(erkennen, im_eigenen_prozess("erkennen", home));
        besser(streng, im_eigenen_prozess("erkennen", zweites.pfad()));
    }
    const auto zeile = [&](const char* name, const Ergebnis& e) {
        std::printf("%-34s %10.3f %10.0f %12.1f %10.2f\n", name, e.sekunden, datei_mib / e.sekunden,
                    e.spitze_mib, e.spitze_mib / datei_mib);
    };
    zeile("read the file only", lesen);
    zeile("read + simdjson DOM parse (ref.)", simd);
    zeile("alle_erkennen", erkennen);
    zeile("alle_erkennen, one lone surrogate", streng);
    std::printf("\nalle_erkennen / simdjson reference: %.2fx time (goal <= 1.25), %.2fx file size peak (goal <= 2.5)\n",
                erkennen.sekunden / simd.sekunden, erkennen.spitze_mib / datei_mib);
    return 0;
} catch (const std::exception& fehler) {
    std::fprintf(stderr, "bench-chatapps: %s\n", fehler.what());
    return 1;
}
