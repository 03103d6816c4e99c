// The German texts that detection shows as hints and registration answers
// as errors.
#pragma once

#include <string>
#include <string_view>

namespace quelm::chatapps {

inline constexpr std::string_view TEXT_NPX_FEHLT =
    "Claude Desktop braucht Node (npx) für den Eintrag — nicht gefunden.";
inline constexpr std::string_view TEXT_CLAUDE_FEHLT = "Claude Code (Befehl claude) nicht gefunden.";
inline constexpr std::string_view TEXT_CHATGPT =
    "ChatGPT nimmt Werkzeuge nur im Konto an — die Adresse steht unter «Technik anzeigen», "
    "dort als Connector eintragen.";

std::string meldung_kein_zuhause();
std::string meldung_npx_fehlt();
std::string meldung_claude_fehlt();
std::string meldung_claude_startet_nicht(std::string_view fehler);

}  // namespace quelm::chatapps
