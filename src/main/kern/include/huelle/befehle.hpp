// The program's page commands and their dispatch: the command handler the
// bridge hands every admitted call of a command outside "plugin:".
#pragma once

#include <string_view>

#include "chatapps/umgebung.hpp"
#include "shell/bridge/page_call.hpp"

namespace quelm::huelle {

inline constexpr std::string_view CHATAPPS_ERKENNEN = "chatapps_erkennen";
inline constexpr std::string_view CHATAPPS_EINTRAGEN = "chatapps_eintragen";
inline constexpr std::string_view EXPORTORDNER_LESEN = "exportordner_lesen";
inline constexpr std::string_view EXPORTORDNER_WAEHLEN = "exportordner_waehlen";

// Takes over the call. For the four commands it answers the call (for
// exportordner_waehlen later, from a task on the application's runtime)
// and returns true; for every other name it releases the call unanswered
// and returns false, and the bridge answers "not found".
bool befehle_verteilen(shell::PageCall aufruf);

// The same with the machine's places given (tests point them at
// temporary folders).
bool befehle_verteilen(shell::PageCall aufruf, const chatapps::Umgebung& umgebung);

}  // namespace quelm::huelle
