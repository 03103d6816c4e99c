// Writing a whole text to a descriptor, however the system splits it.
#pragma once

#include <string_view>

#include "result/result.hpp"

namespace os {

// Nothing, or the errno of the first failed write (interruptions are retried).
result::Status<int> write_all(int fd, std::string_view bytes);

}  // namespace os
