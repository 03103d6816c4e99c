// The entry question on large files: simdjson answers it at several
// gigabytes per second; where simdjson refuses a text (integers beyond 64
// bits, sizes beyond its limit, and every real error) the strict reader
// decides, so the answer is always the strict reader's.
#pragma once

#include <optional>

#include "datei_lesen.hpp"

namespace quelm::chatapps {

// simdjson's answer alone: none when simdjson refuses the text.
std::optional<bool> eintrag_simdjson(const Dateiinhalt& inhalt);

// True when the text is readable JSON holding the entry.
bool eintrag_im_inhalt(const Dateiinhalt& inhalt);

}  // namespace quelm::chatapps
