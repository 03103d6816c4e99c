// Several threads use the export state at once, as the main thread, the
// dialog threads and the runtime's workers do in the program.
#include <atomic>
#include <chrono>
#include <future>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "exportordner/downloads.hpp"
#include "exportordner/export_ordner.hpp"
#include "exportordner/gemerkter_ordner.hpp"
#include "exportordner/menue.hpp"
#include "testumgebung.hpp"

namespace quelm::exportordner {
namespace {

namespace fs = std::filesystem;
using test::lesen;
using test::schreiben;

class Nebenlaeufig : public test::Testumgebung {};

TEST_F(Nebenlaeufig, RememberingAndDownloadingAtOnceLosesNothing) {
    ASSERT_TRUE(menue_bauen(app()).ok());
    constexpr int MERKER = 4, WAHLEN = 25, LADER = 4, DOWNLOADS = 50;
    std::vector<fs::path> ordnerliste;
    for (int i = 0; i < 5; ++i) ordnerliste.push_back(ordner("ziel-" + std::to_string(i)));

    std::vector<std::thread> threads;
    for (int t = 0; t < MERKER; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < WAHLEN; ++i) {
                ordner_merken(app(), ordnerliste[(t + i) % ordnerliste.size()]);
                const ExportOrdner info = ordner_info(app());
                EXPECT_FALSE(info.pfad.empty());
            }
        });
    }
    std::mutex gesehen_sperre;
    std::set<fs::path> zwischendateien;
    std::vector<fs::path> zieldateien;
    for (int t = 0; t < LADER; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < DOWNLOADS; ++i) {
                const std::string name = "d-" + std::to_string(t) + "-" + std::to_string(i) + ".txt";
                const DownloadKennung kennung = t * DOWNLOADS + i;
                fs::path ziel = name;
                download_beginnt(app(), kennung, ziel);
                schreiben(ziel, name);
                {
                    std::lock_guard sperre(gesehen_sperre);
                    zwischendateien.insert(ziel);
                    zieldateien.push_back(ziel.parent_path() / name);
                }
                download_endet(app(), kennung, i % 10 != 0);  // every tenth fails
            }
        });
    }
    for (auto& thread : threads) thread.join();

    ExportZustand* z = zustand(app());
    EXPECT_EQ(z->zaehler.load(), std::uint64_t{LADER * DOWNLOADS});
    EXPECT_EQ(zwischendateien.size(), std::size_t{LADER * DOWNLOADS});  // every temporary name unique
    EXPECT_TRUE(z->downloads.mit([](auto& d) { return d.empty(); }));
    int fertig = 0;
    for (const auto& datei : zieldateien) {
        const std::string name = datei.filename().native();
        const bool gescheitert = std::stoi(name.substr(name.rfind('-') + 1)) % 10 == 0;
        if (gescheitert) {
            EXPECT_FALSE(fs::exists(datei)) << datei;
        } else {
            EXPECT_EQ(lesen(datei), name);
            ++fertig;
        }
    }
    EXPECT_EQ(fertig, LADER * DOWNLOADS * 9 / 10);
    for (const auto& zwischen : zwischendateien) EXPECT_FALSE(fs::exists(zwischen)) << zwischen;

    // Whole remembers do not interleave: file, label and state agree.
    const auto gemerkt = z->gemerkt.mit([](auto& g) { return g; });
    ASSERT_TRUE(gemerkt.has_value());
    EXPECT_EQ(lesen(merkdatei_pfad()), gemerkt->native());
    EXPECT_EQ(z->menue_eintrag.text(), menue_text(gemerkt));
    EXPECT_EQ(stderr_text(), "");
}

TEST_F(Nebenlaeufig, DialogsFromMenuAndPageAtOnce) {
    ASSERT_TRUE(menue_bauen(app()).ok());
    const fs::path a = ordner("a"), b = ordner("b");
    constexpr int RUNDEN = 20;
    for (int i = 0; i < RUNDEN; ++i) {
        test_app().picker->queue_answer(shell::PickedEntry::from_path(i % 2 ? a : b));
        test_app().picker->queue_answer(shell::PickedEntry::from_path(i % 2 ? b : a));
    }
    std::vector<shell::JoinHandle<ExportOrdner>> antworten;
    for (int i = 0; i < RUNDEN; ++i) {
        menue_klick(app(), {"export-ordner"});
        antworten.push_back(app().runtime().spawn([app = app()] { return exportordner_waehlen(app); }));
    }
    for (auto& antwort : antworten) {
        auto info = antwort.join();
        ASSERT_TRUE(info.ok());
        EXPECT_TRUE(info->name == "a" || info->name == "b") << info->name;
    }
    app().dialog().wait_for_callbacks();
    // A request made while a panel is open shares it, so there are at most
    // as many panels as requests.
    const std::size_t panels = test_app().picker->requests().size();
    EXPECT_GE(panels, 1u);
    EXPECT_LE(panels, std::size_t{2 * RUNDEN});
    const auto gemerkt = zustand(app())->gemerkt.mit([](auto& g) { return g; });
    ASSERT_TRUE(gemerkt.has_value());
    EXPECT_EQ(lesen(merkdatei_pfad()), gemerkt->native());
    EXPECT_EQ(zustand(app())->menue_eintrag.text(), menue_text(gemerkt));
}

// When the dialog facility cannot start a thread it delivers the choice
// on the main thread, so a remember runs there while another one, on a
// worker, may be about to hand its label change to the main thread.
TEST_F(Nebenlaeufig, ARememberOnTheMainThreadBesideOneOnAWorker) {
    ASSERT_TRUE(menue_bauen(app()).ok());
    const fs::path a = ordner("a"), b = ordner("b");
    std::promise<void> tor;
    std::shared_future<void> offen = tor.get_future().share();
    // The main thread is busy until the worker has written its choice,
    // then takes the fallback's path with the other choice. A worker that
    // never writes fails the test after the bound instead of hanging it.
    bool a_geschrieben = false;
    ASSERT_TRUE(app().main_thread().post([&, offen] {
        offen.wait();
        const auto frist = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!(a_geschrieben = lesen(merkdatei_pfad()) == a.native())) {
            if (std::chrono::steady_clock::now() > frist) return;
            std::this_thread::yield();
        }
        ordner_gewaehlt(app(), shell::PickedEntry::from_path(b));
    }).ok());
    auto arbeiter = app().runtime().spawn([&] { ordner_merken(app(), a); });
    tor.set_value();
    ASSERT_TRUE(arbeiter.join().ok());
    ASSERT_TRUE(test_app().main_thread->drain().ok());
    ASSERT_TRUE(a_geschrieben) << "the worker's choice never reached the memory file";

    const auto gemerkt = zustand(app())->gemerkt.mit([](auto& g) { return g; });
    EXPECT_EQ(gemerkt, b);
    EXPECT_EQ(lesen(merkdatei_pfad()), b.native());
    EXPECT_EQ(zustand(app())->menue_eintrag.text(), "Export-Ordner: b …");
    int beschriftungen = 0;
    for (const auto& aenderung : test_app().observer->changes()) {
        if (aenderung.what != shell::RecordingMenuObserver::Change::What::Text) continue;
        EXPECT_TRUE(aenderung.on_main_thread);
        ++beschriftungen;
    }
    EXPECT_EQ(beschriftungen, 2);
}

}  // namespace
}  // namespace quelm::exportordner
