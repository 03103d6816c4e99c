#pragma once

#include <string>

namespace text {

// "<system description> (os error N)", the way system errors are shown.
std::string os_error_text(int error_number);

}  // namespace text
