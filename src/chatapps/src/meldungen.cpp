/*
 * Builds the user-facing messages for a missing home folder, a missing npx or Claude Code, and a
 * Claude Code that failed to start.
 */
#include "chatapps/meldungen.hpp"

namespace quelm::chatapps {

std::string meldung_kein_zuhause() { return "kein Zuhause gefunden — nichts geändert."; }
std::string meldung_npx_fehlt() { return std::string(TEXT_NPX_FEHLT); }
std::string meldung_claude_fehlt() { return std::string(TEXT_CLAUDE_FEHLT); }

std::string meldung_claude_startet_nicht(std::string_view fehler) {
    return "Claude Code liess sich nicht starten (" + std::string(fehler) + ").";
}

}  // namespace quelm::chatapps
