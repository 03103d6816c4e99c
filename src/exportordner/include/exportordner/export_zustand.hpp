// The export state: the one piece of shared mutable state of the export
// folder. It is registered once with the application's state registry and
// lives as long as the application.
//
// Lock rules: each lock of a field is held for one lookup or update only
// (for `gemerkt` also the one folder test that follows its copy), never
// while a file is touched or another lock is held; the counter needs no
// lock. `merken_reihe` alone spans a memory-file write and the update of
// `gemerkt`; no lock is ever held while waiting for the main thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "shell/menu.hpp"

namespace quelm::exportordner {

using Pfad = std::filesystem::path;

// A value reachable only with its lock held.
template <class T>
class Gesperrt {
public:
    explicit Gesperrt(T wert = T{}) : wert_(std::move(wert)) {}

    template <class F>
    decltype(auto) mit(F&& f) {
        std::lock_guard sperre(sperre_);
        return std::forward<F>(f)(wert_);
    }

private:
    std::mutex sperre_;
    T wert_;
};

// Tells one download from every other of the run, also from those of the
// same address (a double click on a link starts two).
using DownloadKennung = std::uint64_t;

// One redirected download in flight.
struct LaufenderDownload {
    Pfad zwischendatei;  // the hidden file the web view writes into
    Pfad zieldatei;      // the file under the download's own name

    friend bool operator==(const LaufenderDownload&, const LaufenderDownload&) = default;
};

struct ExportZustand {
    ExportZustand(shell::MenuItem eintrag, std::optional<Pfad> ordner)
        : menue_eintrag(std::move(eintrag)), gemerkt(std::move(ordner)) {}

    // The export-folder entry of the application menu.
    const shell::MenuItem menue_eintrag;
    // The folder chosen last in this run, else the one of the memory file.
    Gesperrt<std::optional<Pfad>> gemerkt;
    // Downloads in flight, by their id.
    Gesperrt<std::map<DownloadKennung, LaufenderDownload>> downloads;
    // Numbers the temporary download names; starts at 0 in every run.
    std::atomic<std::uint64_t> zaehler{0};
    // Serialises the memory file and `gemerkt` of whole remembers so that
    // two choices at the same moment cannot leave the file naming one
    // folder and the state another. Held for nothing else, and never while
    // waiting for the main thread: a remember can run there too.
    std::mutex merken_reihe;
};

// The registered export state, or nullptr before the menu was built.
ExportZustand* zustand(const shell::AppHandle& app);

}  // namespace quelm::exportordner
