// The five supported chat apps, each once: what the page shows of it, how it
// is detected and how its entry is changed.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "chatapps/chatapp.hpp"
#include "chatapps/erkennen.hpp"
#include "chatapps/umgebung.hpp"
#include "result/result.hpp"

namespace quelm::chatapps {

// What detection found out about one app.
struct Befund {
    bool gefunden = false;
    bool eingetragen = false;
    std::string hinweis;
};

struct AppArt {
    std::string_view id;
    std::string_view name;
    Weg weg;
    Befund (*erkennen)(const std::optional<Pfad>& home, const Umgebung& umgebung);
    // Enters `adresse`, or removes the entry when none; errors are German messages.
    result::Status<std::string> (*aendern)(const std::optional<Pfad>& home,
                                           const std::optional<std::string>& adresse,
                                           const Umgebung& umgebung);
};

// In the order the page lists them.
extern const std::array<AppArt, 5> APPS;

// The app of that id, or none.
const AppArt* app_art(std::string_view id);

}  // namespace quelm::chatapps
