// The built-in configuration: everything the window shell needs to know
// about the application, assembled once at start into one record.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "huelle/semver.hpp"
#include "result/result.hpp"
#include "shell/bridge/access_list.hpp"
#include "shell/bridge/acl_tables.hpp"
#include "shell/bridge/app_group.hpp"
#include "url/url.hpp"

namespace quelm::huelle {

// The application's settings. Those after the bundle icons keep the window
// shell's defaults; they are written out so that nothing is left implicit.
struct AppKonfiguration {
    std::string produktname;
    std::string version;
    std::string kennung;  // the bundle identifier; also names the configuration folder
    url::Url frontend;    // pages with its scheme, host and port are the application's own
    bool globale_schnittstelle = true;  // the page interface scripts go into every page
    bool buendeln = true;
    std::vector<std::string> symbole{};  // bundle icons, in order

    std::optional<url::Url> entwicklungsadresse{};  // none: the address is chosen at run time
    std::vector<std::string> fenster{};             // none declared: the program builds "haupt"
    std::optional<std::string> sicherheitsrichtlinie{};  // no content security policy is added
    bool prototyp_einfrieren = false;               // no prototype-freezing script
    bool asset_protokoll = false;                   // local files are not reachable by URL
    bool bruecken_isolation = false;                // pages talk to the bridge directly
    std::map<std::string, std::string> antwort_kopfzeilen{};  // no extra response headers
    std::vector<std::string> faehigkeiten{};        // none named: every built-in capability holds
    bool statussymbol = false;                      // no tray icon
    std::map<std::string, std::string> plugin_einstellungen{};  // none
};

struct PaketInfo {
    std::string name;
    SemVer version;
    std::string autoren;
    std::string beschreibung;
    std::string paketname;
    std::optional<std::string> paketart{};  // "deb" in the package's build; none otherwise
};

// The default window icon: raw RGBA rows, in the program's read-only data.
struct FensterSymbol {
    std::uint32_t breite = 0;
    std::uint32_t hoehe = 0;
    std::span<const std::uint8_t> rgba;
};

// Files packaged into the program for its pages: none, every page comes
// from a server.
using AssetSatz = std::map<std::string, std::span<const std::uint8_t>>;

struct AppKontext {
    AppKonfiguration konfiguration;
    PaketInfo paket;
    FensterSymbol symbol;
    AssetSatz assets;
    // In the order in which they go into every page.
    std::array<std::string_view, 2> seitenskripte;
    // The permission manifests and the access list built from them.
    std::span<const shell::ManifestRow> manifeste;
    shell::AccessList zugriff;
};

// Builds the record. Every step parses fixed text (the front-end address,
// the version, the access list's patterns); a failure is returned as its
// English description and means the program cannot start.
result::Result<AppKontext, std::string> kontext_erzeugen(AssetSatz assets = {});

// What the shell's app commands tell the page.
shell::AppInfo app_info(const AppKontext& kontext);

// The generated access-control tables (from config/ and the shell's
// manifests).
const shell::AclTables& zugriffstabellen();

// The embedded default window icon.
FensterSymbol fenster_symbol();

}  // namespace quelm::huelle
