// The scripts the shell adds to every page, in this order: the page
// interface (window.quelm), then its dialog member. Both live in the
// program's read-only data and are referred to in place.
#pragma once

#include <string_view>

namespace shell {

std::string_view page_interface_script();
std::string_view dialog_page_script();

}  // namespace shell
