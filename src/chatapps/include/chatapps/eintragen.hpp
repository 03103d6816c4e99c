// Entering the web application's tool endpoint in one chat app, or removing
// it: the body of the page command `chatapps_eintragen`.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "chatapps/chatapp.hpp"
#include "chatapps/umgebung.hpp"
#include "result/result.hpp"
#include "shell/path_resolver.hpp"
#include "shell/webview_address.hpp"

namespace quelm::chatapps {

// The endpoint derived from the web view's current address: scheme "://"
// host, ":" port when not the scheme's default, then "/mcp". Errors are the
// German messages of the command.
result::Result<std::string, std::string> mcp_adresse(const shell::WebViewAddress& webview);

// After a successful change, the fresh list of all five apps; otherwise one
// German message and nothing further changed.
result::Result<std::vector<ChatApp>, std::string> chatapps_eintragen(
    const shell::WebViewAddress& webview, const shell::PathResolver& pfade, std::string_view id,
    bool austragen, const Umgebung& umgebung = {});

}  // namespace quelm::chatapps
