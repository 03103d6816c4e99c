// The access-control data the program carries, checked whole, and the
// access check that follows from it.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "huelle/adresse.hpp"
#include "huelle/app_kontext.hpp"

namespace quelm::huelle {
namespace {

using Liste = std::vector<std::string>;

// Copies a shell::Names range into plain strings, so that EXPECT_EQ can compare it with Liste
// literals and print both sides on failure.
Liste texte(shell::Names namen) { return Liste(namen.begin(), namen.end()); }

// The commands the capability grants, by group, in key order.
const std::map<std::string, Liste>& erlaubt_nach_gruppe() {
    // Group keys are the plugin names, and the empty key holds the program's own four commands,
    // which carry no "plugin:" prefix. The lists hold 4+8+4+5+22+8+1+12+4+28 = 96 commands, the
    // allowed key count checked below. Each list is kept in sorted order, and the hyphenated
    // "allow-" names keep that order, because the default-set test builds its expectation in this
    // order and compares it with a sorted list.
    static const std::map<std::string, Liste> gruppen{
        {"", {"chatapps_eintragen", "chatapps_erkennen", "exportordner_lesen", "exportordner_waehlen"}},
        {"app", {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "shell_version",
                 "supports_multiple_windows", "version"}},
        {"event", {"emit", "emit_to", "listen", "unlisten"}},
        {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
        {"menu", {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup",
                  "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
                  "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon",
                  "set_text", "text"}},
        {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
                  "resolve_directory"}},
        {"resources", {"close"}},
        {"tray", {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template",
                  "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip",
                  "set_visible"}},
        {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
        {"window", {"activity_name", "available_monitors", "current_monitor", "cursor_position", "get_all_windows",
                    "inner_position", "inner_size", "internal_toggle_maximize", "is_always_on_top", "is_closable",
                    "is_decorated", "is_enabled", "is_focused", "is_fullscreen", "is_maximizable", "is_maximized",
                    "is_minimizable", "is_minimized", "is_resizable", "is_visible", "monitor_from_point",
                    "outer_position", "outer_size", "primary_monitor", "scale_factor", "scene_identifier", "theme",
                    "title"}},
    };
    // A function-local static, built once on first use, so the returned reference stays valid for
    // the whole test run.
    return gruppen;
}

// Own commands stay bare, and all others become "plugin:<group>|<command>": for example ("window",
// "title") gives "plugin:window|title". The final sort puts the keys into plain string order, the
// order the allowed table is expected to have.
Liste erwartete_schluessel() {
    Liste schluessel;
    for (const auto& [gruppe, befehle] : erlaubt_nach_gruppe())
        for (const auto& befehl : befehle)
            schluessel.push_back(gruppe.empty() ? befehl : "plugin:" + gruppe + "|" + befehl);
    std::sort(schluessel.begin(), schluessel.end());
    return schluessel;
}

// Turns a command into the spelling used in permission identifiers: "set_icon" becomes "set-icon".
std::string bindestriche(std::string s) {
    std::replace(s.begin(), s.end(), '_', '-');
    return s;
}

// Linear search by exact key. It returns nullptr when the key is absent, which the tests check
// with ASSERT_NE before dereferencing.
const shell::ManifestRow* manifest(std::string_view key) {
    for (const auto& m : zugriffstabellen().manifests)
        if (m.key == key) return &m;
    return nullptr;
}

// The list is in string order: '_' sorts before lower-case letters, so the program's own manifest
// comes first.
TEST(Zugriffstabellen, HoldTheTwelveManifestsInKeyOrder) {
    Liste keys;
    for (const auto& m : zugriffstabellen().manifests) keys.emplace_back(m.key);
    EXPECT_EQ(keys, (Liste{"__app-acl__", "core", "core:app", "core:event", "core:image", "core:menu", "core:path",
                           "core:resources", "core:tray", "core:webview", "core:window", "dialog"}));
}

// Each of the program's four commands gets one allow- and one deny- permission, listed by
// identifier. There is no default set and there are no named sets.
TEST(Zugriffstabellen, TheProgramsManifestHasItsEightPermissionsAndNoSets) {
    const auto* own = manifest("__app-acl__");
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->default_set, nullptr);
    EXPECT_TRUE(own->sets.empty());
    std::vector<std::tuple<std::string, Liste, Liste>> permissions;
    for (const auto& p : own->permissions) permissions.emplace_back(p.identifier, texte(p.allow), texte(p.deny));
    using T = std::tuple<std::string, Liste, Liste>;
    EXPECT_EQ(permissions, (std::vector<T>{
                               T{"allow-chatapps-eintragen", {"chatapps_eintragen"}, {}},
                               T{"allow-chatapps-erkennen", {"chatapps_erkennen"}, {}},
                               T{"allow-exportordner-lesen", {"exportordner_lesen"}, {}},
                               T{"allow-exportordner-waehlen", {"exportordner_waehlen"}, {}},
                               T{"deny-chatapps-eintragen", {}, {"chatapps_eintragen"}},
                               T{"deny-chatapps-erkennen", {}, {"chatapps_erkennen"}},
                               T{"deny-exportordner-lesen", {}, {"exportordner_lesen"}},
                               T{"deny-exportordner-waehlen", {}, {"exportordner_waehlen"}},
                           }));
}

TEST(Zugriffstabellen, ShellManifestsHaveTheirCommandCountsAndDefaultSets) {
    struct Fall {
        const char* key;
        std::size_t befehle;
        std::size_t standard;
    };
    // The first number counts distinct commands and the second the allow- members of the default
    // set. For example, core:window has 78 commands, hence 156 permissions, of which 28 form the
    // default set, matching its 28 entries in erlaubt_nach_gruppe.
    const Fall faelle[] = {{"core:app", 15, 8},  {"core:event", 4, 4},    {"core:image", 5, 5},
                           {"core:menu", 22, 22}, {"core:path", 8, 8},     {"core:resources", 1, 1},
                           {"core:tray", 12, 12}, {"core:webview", 18, 4}, {"core:window", 78, 28}};
    for (const auto& f : faelle) {
        const auto* m = manifest(f.key);
        ASSERT_NE(m, nullptr) << f.key;
        std::set<std::string> befehle;
        for (const auto& p : m->permissions) {
            // One allow- and one deny- permission per command, named after it.
            ASSERT_EQ(p.allow.size() + p.deny.size(), 1u) << p.identifier;
            // The assertion above guarantees exactly one name, taken from whichever list holds it.
            std::string befehl(p.allow.empty() ? p.deny.front() : p.allow.front());
            EXPECT_EQ(p.identifier, (p.allow.empty() ? "deny-" : "allow-") + bindestriche(befehl));
            befehle.insert(befehl);
        }
        EXPECT_EQ(befehle.size(), f.befehle) << f.key;
        // Twice the distinct command count, in line with one allow- and one deny- permission per
        // command.
        EXPECT_EQ(m->permissions.size(), 2 * f.befehle) << f.key;
        ASSERT_NE(m->default_set, nullptr) << f.key;
        Liste standard = texte(m->default_set->members);
        Liste erwartet;
        // substr(5) drops "core:", so "core:webview" becomes "webview", the key into
        // erlaubt_nach_gruppe; at() throws if the group is missing.
        std::string gruppe = std::string(f.key).substr(5);
        for (const auto& befehl : erlaubt_nach_gruppe().at(gruppe)) erwartet.push_back("allow-" + bindestriche(befehl));
        // Only the actual members are sorted, since the expected list is already built in order
        // from the stored lists.
        std::sort(standard.begin(), standard.end());
        EXPECT_EQ(standard, erwartet) << f.key;
    }
}

// core grants nothing itself. Its default set names the nine groups' default sets in a fixed,
// unsorted order, and that order is checked as is.
TEST(Zugriffstabellen, CoreStandsForTheNineGroupDefaultsAndDialogForItsThree) {
    const auto* core = manifest("core");
    ASSERT_NE(core, nullptr);
    EXPECT_TRUE(core->permissions.empty());
    EXPECT_EQ(texte(core->default_set->members),
              (Liste{"core:path:default", "core:event:default", "core:window:default", "core:webview:default",
                     "core:app:default", "core:image:default", "core:resources:default", "core:menu:default",
                     "core:tray:default"}));
    const auto* dialog = manifest("dialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->permissions.size(), 10u);
    EXPECT_EQ(texte(dialog->default_set->members), (Liste{"allow-message", "allow-save", "allow-open"}));
    // Every dialog permission whose identifier contains "ask" or "confirm" must name the "message"
    // command, so those dialogs fall under the same command as a message.
    for (const auto& p : dialog->permissions) {
        if (p.identifier.find("ask") != std::string_view::npos || p.identifier.find("confirm") != std::string_view::npos) {
            EXPECT_EQ(texte(p.allow.empty() ? p.deny : p.allow), Liste{"message"}) << p.identifier;
        }
    }
}

// 96 allowed keys: the 4 own commands plus 92 plugin commands from the nine groups, with none
// denied. Each key carries five entries in a fixed order: local first, then the two configured
// addresses with a trailing wildcard, then the development server on port 8100 under both loopback
// names.
TEST(Zugriffstabellen, AllowNinetySixKeysEachWithTheFiveEntriesInOrder) {
    const auto& tabellen = zugriffstabellen();
    EXPECT_TRUE(tabellen.own_acl);
    EXPECT_TRUE(tabellen.denied.empty());
    Liste schluessel;
    for (const auto& c : tabellen.allowed) schluessel.emplace_back(c.key);
    EXPECT_EQ(schluessel.size(), 96u);
    EXPECT_EQ(schluessel, erwartete_schluessel());

    const std::string beta(ADRESSE_BETA), test(ADRESSE_TEST);
    struct Eintrag {
        bool local;
        std::string remote;
    };
    const std::vector<Eintrag> fuenf{{true, ""},
                                     {false, beta + "*"},
                                     {false, test + "*"},
                                     {false, "http://127.0.0.1:8100/*"},
                                     {false, "http://localhost:8100/*"}};
    for (const auto& c : tabellen.allowed) {
        ASSERT_EQ(c.entries.size(), fuenf.size()) << c.key;
        for (std::size_t i = 0; i < fuenf.size(); ++i) {
            const auto& e = c.entries[i];
            EXPECT_EQ(e.local, fuenf[i].local) << c.key << " #" << i;
            EXPECT_EQ(e.remote, fuenf[i].remote) << c.key << " #" << i;
            // Every entry is limited to the window named "haupt", with no webview list and no
            // scope.
            EXPECT_EQ(texte(e.windows), Liste{"haupt"}) << c.key << " #" << i;
            EXPECT_TRUE(e.webviews.empty()) << c.key << " #" << i;
            EXPECT_TRUE(e.scope.empty()) << c.key << " #" << i;
        }
    }
}

// Both configured addresses must parse as https with the path "/" and round-trip unchanged through
// href(). The entries built as address + "*" therefore cover every path under them.
TEST(Adressen, AreHttpsWithThePathSlash) {
    for (std::string_view text : {ADRESSE_BETA, ADRESSE_TEST}) {
        auto adresse = url::Url::parse(text);
        ASSERT_TRUE(adresse) << text;
        EXPECT_EQ(adresse.value().scheme(), "https");
        EXPECT_EQ(adresse.value().pathname(), "/");
        EXPECT_EQ(adresse.value().href(), text);
    }
    // The preview address is fixed literally, with query "vorschau=1", on the same port 8100 as
    // the development entries.
    EXPECT_EQ(ADRESSE_LOKAL, "http://127.0.0.1:8100/?vorschau=1");
}

class Zugriffspruefung : public ::testing::Test {
protected:
    // The context is built once for the whole suite and shared by every test of the fixture;
    // TearDownTestSuite deletes it.
    static void SetUpTestSuite() { kontext_ = new AppKontext(kontext_erzeugen().value()); }
    static void TearDownTestSuite() { delete kontext_; }

    // Classifies the page address against the configured frontend and passes the same name as both
    // window and webview. A call counts as admitted when admit returns a value.
    static bool zugelassen(const std::string& key, const std::string& fenster, const std::string& seite) {
        auto herkunft = shell::CallOrigin::classify(seite, kontext_->konfiguration.frontend);
        return kontext_->zugriff.admit(key, fenster, fenster, herkunft).has_value();
    }

    static AppKontext* kontext_;
};
AppKontext* Zugriffspruefung::kontext_ = nullptr;

std::string ohne_schraegstrich(std::string_view adresse) {
    std::string s(adresse);
    if (s.ends_with('/')) s.pop_back();
    return s;
}

TEST_F(Zugriffspruefung, AdmitsTheFourCommandsAndTheShellDefaultsOnlyFromTheOwnPagesInHaupt) {
    const std::string beta = ohne_schraegstrich(ADRESSE_BETA);
    const std::string test = ohne_schraegstrich(ADRESSE_TEST);
    // Allowed pages include deep paths, queries and fragments under each configured origin, and
    // port 8100 under both loopback names.
    const Liste erlaubte_seiten{beta, beta + "/irgendwo/tief?x=1#y", test, test + "/a?b", "http://127.0.0.1:8100",
                                "http://127.0.0.1:8100/?vorschau=1", "http://localhost:8100",
                                "http://localhost:8100/seite"};
    const Liste fremde_seiten{"http://127.0.0.1:8101", "http://localhost:8101", "https://127.0.0.1:8100",
                              "http://" + beta.substr(8), "https://evil.example", "https://studio.kalmwerde.ch.evil.example",
                              "null", "about:blank"};
    const Liste erlaubte_befehle{"chatapps_erkennen", "chatapps_eintragen", "exportordner_lesen",
                                 "exportordner_waehlen", "plugin:window|title", "plugin:app|version",
                                 "plugin:event|listen"};
    // Refused are window and webview commands outside the capability, dialog commands, an unknown
    // command, and near-misses differing only in case or a trailing space. Matching is therefore
    // exact.
    const Liste verweigerte_befehle{"plugin:window|close", "plugin:window|set_size", "plugin:window|create",
                                    "plugin:webview|create_webview", "plugin:dialog|open", "plugin:dialog|message",
                                    "chatapps_loeschen", "Chatapps_erkennen", "chatapps_erkennen "};
    for (const auto& seite : erlaubte_seiten) {
        for (const auto& befehl : erlaubte_befehle) {
            EXPECT_TRUE(zugelassen(befehl, "haupt", seite)) << befehl << " @ " << seite;
            // The window name is matched exactly too: "neben" and "Haupt" are both refused.
            EXPECT_FALSE(zugelassen(befehl, "neben", seite)) << befehl << " @ " << seite << " in neben";
            EXPECT_FALSE(zugelassen(befehl, "Haupt", seite)) << befehl << " @ " << seite << " in Haupt";
        }
        for (const auto& befehl : verweigerte_befehle) EXPECT_FALSE(zugelassen(befehl, "haupt", seite)) << befehl;
    }
    for (const auto& seite : fremde_seiten)
        for (const auto& befehl : erlaubte_befehle) EXPECT_FALSE(zugelassen(befehl, "haupt", seite)) << befehl << " @ " << seite;
}

// admit_call takes the calling document's origin and the top-level page separately. In these cases
// a call passes only when both are allowed, though they need not match the same entry; an opaque,
// foreign or empty value on either side refuses it.
TEST_F(Zugriffspruefung, JudgesTheCallingDocumentAndTheTopPageTogether) {
    const std::string beta = ohne_schraegstrich(ADRESSE_BETA);
    struct Fall {
        std::string dokument;  // the calling document's own origin
        std::string seite;     // the top-level page's address
        bool zugelassen;
    };
    const Fall faelle[] = {
        {"http://127.0.0.1:8100", "http://127.0.0.1:8100/?vorschau=1", true},
        {"http://localhost:8100", "http://127.0.0.1:8100/", true},
        {beta, "http://127.0.0.1:8100/", true},  // each passes on its own entry
        {"http://127.0.0.1:8100", beta + "/projekt", true},
        // A sandboxed frame or a page under a sandbox policy: the allowed
        // address, an opaque origin.
        {"null", "http://127.0.0.1:8100/", false},
        {"null", beta + "/", false},
        // An allowed frame inside a foreign page, and the other way round.
        {"http://127.0.0.1:8100", "http://127.0.0.1:18200/", false},
        {"http://127.0.0.1:8100", "https://evil.example/rahmen", false},
        {"http://127.0.0.1:18200", "http://127.0.0.1:8100/", false},
        {"http://127.0.0.1:8100", "about:blank", false},
        {"http://127.0.0.1:8100", "", false},  // no address at all
        {"", "http://127.0.0.1:8100/", false},
    };
    const auto& frontend = kontext_->konfiguration.frontend;
    for (const auto& fall : faelle) {
        for (const char* befehl : {"chatapps_eintragen", "plugin:window|title"}) {
            auto eintraege = kontext_->zugriff.admit_call(befehl, "haupt", "haupt",
                                                          shell::CallOrigin::classify(fall.dokument, frontend),
                                                          shell::CallOrigin::classify(fall.seite, frontend));
            EXPECT_EQ(eintraege.has_value(), fall.zugelassen) << befehl << ": " << fall.dokument << " in " << fall.seite;
        }
    }
}

// Only the beta address, without its slash, classifies as local. The test address and the
// development server classify as remote and can match only the wildcard entries.
TEST_F(Zugriffspruefung, OnlyTheProductionServerCountsAsLocal) {
    using Kind = shell::CallOrigin::Kind;
    const auto& frontend = kontext_->konfiguration.frontend;
    EXPECT_EQ(shell::CallOrigin::classify(ohne_schraegstrich(ADRESSE_BETA), frontend).kind, Kind::local);
    EXPECT_EQ(shell::CallOrigin::classify(ohne_schraegstrich(ADRESSE_TEST), frontend).kind, Kind::remote);
    EXPECT_EQ(shell::CallOrigin::classify("http://127.0.0.1:8100", frontend).kind, Kind::remote);
}

}  // namespace
}  // namespace quelm::huelle
