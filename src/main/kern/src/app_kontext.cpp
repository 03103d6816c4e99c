/*
 * Assembles the application record from the product constants: the configuration, the package
 * information with its parsed version, the access list built from the generated tables, the
 * embedded window icon and the two page scripts. The parsing steps run in that order, and the
 * first failure ends the build with its prefixed description. The window icon's bytes lie between
 * two externally defined symbols and are viewed in place, not copied.
 */
#include "huelle/app_kontext.hpp"

#include "huelle/adresse.hpp"
#include "huelle/produkt_daten.hpp"
#include "shell/bridge/page_scripts.hpp"

// These mark the start and end of the icon's raw RGBA bytes. Their difference is the byte count:
// 512 × 512 × 4 = 1048576 for the square icon.
extern "C" const char quelm_fenster_symbol_begin[];
extern "C" const char quelm_fenster_symbol_end[];

namespace quelm::huelle {
namespace {

constexpr std::uint32_t SYMBOL_SEITE = 512;

result::Result<AppKonfiguration, std::string> konfiguration() {
    // The front end here is always the beta address, not the one --adresse chooses at run time.
    auto frontend = url::Url::parse(ADRESSE_BETA);
    if (!frontend) return result::err("front-end address: " + frontend.error().description);
    // Only the first four fields are set here; every later field keeps the default declared in
    // AppKonfiguration.
    AppKonfiguration k{std::string(produkt::PRODUKTNAME), std::string(produkt::VERSION),
                       std::string(produkt::KENNUNG), std::move(frontend).value()};
    for (std::string_view symbol : produkt::SYMBOLE) k.symbole.emplace_back(symbol);
    return k;
}

result::Result<PaketInfo, std::string> paket_info() {
    auto version = SemVer::parse(produkt::VERSION);
    if (!version) return result::err("version \"" + std::string(produkt::VERSION) + "\": " + version.error());
    PaketInfo paket{std::string(produkt::PRODUKTNAME), std::move(version).value(), std::string(produkt::AUTOREN),
                    std::string(produkt::BESCHREIBUNG), std::string(produkt::PAKETNAME)};
    // An empty build setting means no package kind, not an empty one.
    if (!produkt::PAKETART.empty()) paket.paketart = std::string(produkt::PAKETART);
    return paket;
}

}  // namespace

FensterSymbol fenster_symbol() {
    const auto* anfang = reinterpret_cast<const std::uint8_t*>(quelm_fenster_symbol_begin);
    const auto* ende = reinterpret_cast<const std::uint8_t*>(quelm_fenster_symbol_end);
    return {SYMBOL_SEITE, SYMBOL_SEITE, {anfang, static_cast<std::size_t>(ende - anfang)}};
}

result::Result<AppKontext, std::string> kontext_erzeugen(AssetSatz assets) {
    auto k = konfiguration();
    if (!k) return result::err(std::move(k).error());
    auto paket = paket_info();
    if (!paket) return result::err(std::move(paket).error());
    const shell::AclTables& tabellen = zugriffstabellen();
    auto zugriff = shell::AccessList::build(tabellen);
    if (!zugriff) return result::err("access list: " + zugriff.error());
    // manifeste views the tables' manifests, so it stays valid only as long as the object
    // zugriffstabellen returns. The page scripts are likewise held as views.
    return AppKontext{std::move(k).value(),
                      std::move(paket).value(),
                      fenster_symbol(),
                      std::move(assets),
                      {shell::page_interface_script(), shell::dialog_page_script()},
                      tabellen.manifests,
                      std::move(zugriff).value()};
}

shell::AppInfo app_info(const AppKontext& kontext) {
    // The package kind passes through unchanged, so the page sees one only in a build configured
    // with it.
    return {kontext.paket.name, kontext.paket.version.text(), kontext.konfiguration.kennung, kontext.paket.paketart,
            true};
}

}  // namespace quelm::huelle
