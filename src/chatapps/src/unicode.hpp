// The few Unicode operations the chat-app code needs: lossy UTF-8 decoding,
// validation, and the White_Space set for blank tests and trimming.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quelm::chatapps {

bool ist_utf8(std::string_view bytes);

// The Unicode White_Space property (U+FEFF is not in it).
bool ist_white_space(char32_t zeichen);

// Empty, or only White_Space characters. `text` must be valid UTF-8.
bool ist_leer(std::string_view text);

// Without White_Space at either end. `text` must be valid UTF-8.
std::string_view getrimmt(std::string_view text);

// The first `anzahl` scalar values of `text` (all of it when shorter).
// `text` must be valid UTF-8.
std::string_view anfang(std::string_view text, std::size_t anzahl);

}  // namespace quelm::chatapps
