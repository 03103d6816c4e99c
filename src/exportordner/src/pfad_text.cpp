/*
 * Finds a path's last component by scanning its native text backwards, skipping trailing slashes
 * and "." components.
 */
#include "exportordner/pfad_text.hpp"

#include <string_view>

namespace quelm::exportordner {

std::optional<std::filesystem::path> letzte_komponente(const std::filesystem::path& pfad) {
    std::string_view rest = pfad.native();
    // Walk back over trailing separators and "." components.
    for (;;) {
        while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
        const std::size_t schnitt = rest.rfind('/');
        const std::string_view letzte = schnitt == std::string_view::npos ? rest : rest.substr(schnitt + 1);
        // Dropping the dot leaves a slash for the next pass to strip: "/tmp/b/." becomes
        // "/tmp/b/", then "/tmp/b", naming "b"; a lone "." becomes empty and gives none.
        if (letzte == ".") {
            rest.remove_suffix(1);
            continue;
        }
        if (letzte.empty() || letzte == "..") return std::nullopt;
        return std::filesystem::path(std::string(letzte));
    }
}

}  // namespace quelm::exportordner
