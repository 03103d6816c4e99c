#include "fehlerzeile.hpp"

#include <unistd.h>

#include <string>

#include "os/write_all.hpp"

namespace quelm::exportordner {

void fehlerzeile(std::string_view text) {
    std::string zeile = "App-Hülle: ";
    zeile.append(text);
    zeile += '\n';
    // A failure leaves nowhere to report it to.
    (void)os::write_all(STDERR_FILENO, zeile);
}

}  // namespace quelm::exportordner
