// What the export folder costs per operation: redirecting and finishing
// downloads (one thread and several at once), the current-folder lookup,
// remembering a folder (main-thread hand-over and file write included),
// the free-name search in its worst case, and a bare main-thread round trip.
//
//   bench-exportordner [downloads per thread, default 5000]
//
// Everything happens below a temporary folder that is removed at the end.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "exportordner/downloads.hpp"
#include "exportordner/gemerkter_ordner.hpp"
#include "exportordner/menue.hpp"
#include "shell/test_app.hpp"

namespace {

namespace fs = std::filesystem;
using Uhr = std::chrono::steady_clock;
using namespace quelm::exportordner;

// Elapsed time divided by anzahl: 50,000 µs over 5000 calls gives 10 µs.
double mikros_je(Uhr::time_point start, std::size_t anzahl) {
    return std::chrono::duration<double, std::micro>(Uhr::now() - start).count() / static_cast<double>(anzahl);
}

void zeile(const char* was, double mikros) { std::printf("%-52s %10.2f µs\n", was, mikros); }

void downloads(const shell::AppHandle& app, int faden, int anzahl) {
    for (int i = 0; i < anzahl; ++i) {
        const std::string name = "d-" + std::to_string(faden) + "-" + std::to_string(i) + ".bin";
        // Ids are faden × anzahl + i, so no two threads share one: with anzahl 5000, thread 0 uses
        // 0 to 4999 and thread 2 uses 10000 to 14999.
        const DownloadKennung kennung = static_cast<DownloadKennung>(faden) * anzahl + i;
        fs::path ziel = name;
        // The byte is written to ziel as it stands after download_beginnt, then the download is
        // reported finished with success.
        download_beginnt(app, kennung, ziel);
        std::ofstream(ziel, std::ios::binary) << 'x';
        download_endet(app, kennung, true);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // atoi gives 0 for a non-numeric argument, so std::max keeps at least one download per thread.
    const int anzahl = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5000;
    // The process id in the name keeps runs that happen at the same time apart.
    const fs::path wurzel = fs::temp_directory_path() / ("bench-exportordner-" + std::to_string(::getpid()));
    fs::create_directories(wurzel / "Downloads");
    {
        // The test app lives in this inner scope, so it is gone before remove_all deletes its
        // folders.
        shell::TestApp test({wurzel, wurzel / "Downloads", wurzel / "config", wurzel / "config/app"});
        // The run only goes on once building the menu succeeds; otherwise it exits with 1.
        if (!menue_bauen(test.app).ok()) return 1;

        auto start = Uhr::now();
        downloads(test.app, 0, anzahl);
        zeile("download begin + file + end, one thread", mikros_je(start, anzahl));

        const int faeden = 4;
        start = Uhr::now();
        std::vector<std::thread> threads;
        // Threads 1 to 4 each run anzahl downloads; the time is divided by all of them, 20,000
        // with the default count.
        for (int t = 1; t <= faeden; ++t) threads.emplace_back(downloads, test.app, t, anzahl);
        for (auto& t : threads) t.join();
        zeile("download begin + file + end, 4 threads (per download)", mikros_je(start, faeden * anzahl));

        start = Uhr::now();
        for (int i = 0; i < anzahl; ++i) (void)aktueller_ordner(test.app);
        zeile("aktueller_ordner (remembered folder unset)", mikros_je(start, anzahl));

        const fs::path gewaehlt = wurzel / "Exporte";
        fs::create_directories(gewaehlt);
        (void)test.app.runtime().spawn([&] { ordner_merken(test.app, gewaehlt); }).join();
        // The folder was remembered once just before through the runtime, so this loop measures
        // the lookup while a remembered folder exists.
        start = Uhr::now();
        for (int i = 0; i < anzahl; ++i) (void)aktueller_ordner(test.app);
        zeile("aktueller_ordner (remembered folder exists)", mikros_je(start, anzahl));

        // A tenth of anzahl, at least one: 500 with the default count.
        const int merken = std::max(1, anzahl / 10);
        start = Uhr::now();
        (void)test.app.runtime()
            .spawn([&] {
                for (int i = 0; i < merken; ++i) ordner_merken(test.app, gewaehlt);
            })
            .join();
        zeile("ordner_merken (file write + label on main thread)", mikros_je(start, merken));

        start = Uhr::now();
        // An empty task leaves only the cost of handing work to the main thread and waiting for
        // it.
        for (int i = 0; i < anzahl; ++i) (void)test.main_thread->run_sync([] {});
        zeile("main-thread round trip (run_sync)", mikros_je(start, anzahl));

        const fs::path voll = wurzel / "voll";
        fs::create_directories(voll);
        std::ofstream(voll / "bericht.pdf") << 'x';
        // bericht.pdf plus bericht (2).pdf to bericht (999).pdf take every candidate name, so
        // freier_name has to run its longest search.
        for (int n = 2; n <= 999; ++n) std::ofstream(voll / ("bericht (" + std::to_string(n) + ").pdf")) << 'x';
        const int suchen = 20;
        start = Uhr::now();
        for (int i = 0; i < suchen; ++i) (void)freier_name(voll, "bericht.pdf");
        zeile("freier_name with all 999 candidates taken", mikros_je(start, suchen));
    }
    fs::remove_all(wurzel);
    return 0;
}
