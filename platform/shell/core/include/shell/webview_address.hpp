// The one thing program code may ask of a calling web view: the address of
// the page it currently shows.
#pragma once

#include <string>

#include "result/result.hpp"

namespace shell {

class WebViewAddress {
public:
    virtual ~WebViewAddress() = default;

    // The current address as text, or the shell's English error text when
    // the web view cannot report one.
    virtual result::Result<std::string, std::string> current_address() const = 0;
};

}  // namespace shell
