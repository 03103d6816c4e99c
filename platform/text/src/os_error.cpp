/*
 * Formats a system error number as the system's message followed by "(os error N)".
 */
#include "text/os_error.hpp"

#include <system_error>

namespace text {

std::string os_error_text(int error_number) {
    return std::system_category().message(error_number) + " (os error " + std::to_string(error_number) + ")";
}

}  // namespace text
