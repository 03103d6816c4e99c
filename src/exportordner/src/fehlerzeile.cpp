#include "fehlerzeile.hpp"

#include <unistd.h>

#include <cerrno>
#include <string>

namespace quelm::exportordner {

void fehlerzeile(std::string_view text) {
    std::string zeile = "App-Hülle: ";
    zeile.append(text);
    zeile += '\n';
    std::string_view offen = zeile;
    while (!offen.empty()) {
        const ssize_t geschrieben = ::write(STDERR_FILENO, offen.data(), offen.size());
        if (geschrieben < 0 && errno == EINTR) continue;
        if (geschrieben <= 0) return;  // nowhere left to report to
        offen.remove_prefix(static_cast<std::size_t>(geschrieben));
    }
}

}  // namespace quelm::exportordner
