/*
 * Hands out two scripts as string views over the bytes between extern begin and end symbols,
 * without copying; each length is the end address minus the begin address, so no closing NUL is
 * needed.
 */
#include "shell/bridge/page_scripts.hpp"

extern "C" const char quelm_page_interface_begin[];
extern "C" const char quelm_page_interface_end[];
extern "C" const char quelm_dialog_script_begin[];
extern "C" const char quelm_dialog_script_end[];

namespace shell {

std::string_view page_interface_script() {
    return {quelm_page_interface_begin, static_cast<std::size_t>(quelm_page_interface_end - quelm_page_interface_begin)};
}

std::string_view dialog_page_script() {
    return {quelm_dialog_script_begin, static_cast<std::size_t>(quelm_dialog_script_end - quelm_dialog_script_begin)};
}

}  // namespace shell
