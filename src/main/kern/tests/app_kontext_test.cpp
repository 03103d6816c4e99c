/*
 * Checks the record kontext_erzeugen builds: its product constants, the package kind the build was
 * configured with, the order and placement of the page scripts, and the shape of the embedded
 * window icon. Most tests call value() directly and rely on the build succeeding, which the first
 * test asserts with the error shown. The counts of manifests and allowed entries pin the generated
 * tables, so any change to them shows up here.
 */
#include "huelle/app_kontext.hpp"

#include <gtest/gtest.h>

#include "huelle/adresse.hpp"
#include "shell/bridge/page_scripts.hpp"

namespace quelm::huelle {
namespace {

TEST(KontextErzeugen, CarriesTheProductDataAndPackageInformation) {
    auto kontext = kontext_erzeugen();
    ASSERT_TRUE(kontext) << kontext.error();
    const AppKonfiguration& k = kontext.value().konfiguration;
    EXPECT_EQ(k.produktname, "Quelm");
    EXPECT_EQ(k.version, "0.1.0");
    EXPECT_EQ(k.kennung, "ch.morvantel.studio");
    EXPECT_EQ(k.frontend.href(), ADRESSE_BETA);
    // The beta address carries neither an explicit port nor a query.
    EXPECT_FALSE(k.frontend.port_number());
    EXPECT_FALSE(k.frontend.query());
    EXPECT_EQ(k.symbole, (std::vector<std::string>{"icons/icon.icns", "icons/icon.png"}));
    EXPECT_TRUE(k.globale_schnittstelle);
    EXPECT_FALSE(k.sicherheitsrichtlinie);
    EXPECT_FALSE(k.prototyp_einfrieren);
    EXPECT_TRUE(k.fenster.empty());

    const PaketInfo& p = kontext.value().paket;
    EXPECT_EQ(p.name, "Quelm");
    EXPECT_EQ(p.version, (SemVer{0, 1, 0, {}, {}}));
    EXPECT_EQ(p.autoren, "");
    EXPECT_EQ(p.beschreibung, "Kalmwerde Studio — die App-Hülle (Spec #583)");
    EXPECT_EQ(p.paketname, "kalmwerde-studio-app-huelle");
    EXPECT_TRUE(kontext.value().assets.empty());
    EXPECT_EQ(kontext.value().manifeste.size(), 12u);
    EXPECT_EQ(kontext.value().zugriff.allowed_count(), 96u);

    shell::AppInfo info = app_info(kontext.value());
    EXPECT_EQ(info.name, "Quelm");
    EXPECT_EQ(info.version, "0.1.0");
    EXPECT_EQ(info.identifier, "ch.morvantel.studio");
}

// The package kind comes from the build's setting and nowhere else: this
// test is built with the same QUELM_PAKETART as the program.
TEST(KontextErzeugen, CarriesThePackageKindTheBuildWasConfiguredWith) {
    auto kontext = kontext_erzeugen();
    ASSERT_TRUE(kontext) << kontext.error();
    // QUELM_TEST_PAKETART comes from the build as a string literal; empty means a build without a
    // package kind.
    const std::string gebaut = QUELM_TEST_PAKETART;
    if (gebaut.empty()) {
        EXPECT_EQ(kontext.value().paket.paketart, std::nullopt);
    } else {
        EXPECT_EQ(kontext.value().paket.paketart, gebaut);
    }
}

TEST(AppInfo, TellsThePagePackageKindOnlyForThePackagesBuild) {
    struct Fall {
        const char* was;
        std::optional<std::string> paketart;
    };
    const Fall faelle[] = {{"the .deb's build", "deb"}, {"any other build", std::nullopt}};
    auto kontext = kontext_erzeugen().value();
    for (const Fall& fall : faelle) {
        // Only this field changes between cases, so app_info must pass it on as it is.
        kontext.paket.paketart = fall.paketart;
        EXPECT_EQ(app_info(kontext).bundle_type, fall.paketart) << fall.was;
    }
}

TEST(KontextErzeugen, PutsThePageInterfaceBeforeItsDialogMember) {
    auto kontext = kontext_erzeugen().value();
    const auto& skripte = kontext.seitenskripte;
    EXPECT_EQ(skripte[0].data(), shell::page_interface_script().data());  // referred to, not copied
    EXPECT_EQ(skripte[1].data(), shell::dialog_page_script().data());
    EXPECT_NE(skripte[0].find("Object.defineProperty(window, \"quelm\""), std::string_view::npos);
    EXPECT_NE(skripte[1].find("Object.defineProperty(quelm, \"dialog\""), std::string_view::npos);
    EXPECT_NE(skripte[1].find("plugin:dialog|open"), std::string_view::npos);
    EXPECT_EQ(skripte[0].data()[skripte[0].size()], '\0');  // usable as a C string
}

TEST(FensterSymbol, IsARoundedSquareOfRawRgbaInPlace) {
    FensterSymbol symbol = kontext_erzeugen().value().symbol;
    EXPECT_EQ(symbol.breite, 512u);
    EXPECT_EQ(symbol.hoehe, 512u);
    ASSERT_EQ(symbol.rgba.size(), 512u * 512u * 4u);
    // The same data pointer as a fresh fenster_symbol() shows that the record views the embedded
    // bytes rather than holding a copy.
    EXPECT_EQ(symbol.rgba.data(), fenster_symbol().rgba.data());
    // Alpha is the fourth byte of each pixel, in row order: for (256, 5) that is (5 × 512 + 256) ×
    // 4 + 3 = 11267.
    auto alpha = [&](std::size_t x, std::size_t y) { return symbol.rgba[(y * 512 + x) * 4 + 3]; };
    // Corners and border transparent, the middle and the straight edges' insides opaque.
    for (auto [x, y] : {std::pair{0, 0}, {511, 0}, {0, 511}, {511, 511}, {30, 30}, {256, 5}})
        EXPECT_EQ(alpha(x, y), 0) << x << "," << y;
    for (auto [x, y] : {std::pair{256, 256}, {256, 40}, {40, 256}, {140, 140}})
        EXPECT_EQ(alpha(x, y), 255) << x << "," << y;
    std::size_t teilweise = 0;
    // The loop starts at the first alpha byte, steps one pixel at a time, and counts alpha values
    // strictly between 0 and 255.
    for (std::size_t i = 3; i < symbol.rgba.size(); i += 4) teilweise += symbol.rgba[i] != 0 && symbol.rgba[i] != 255;
    EXPECT_GT(teilweise, 500u);  // soft edges all round
}

}  // namespace
}  // namespace quelm::huelle
