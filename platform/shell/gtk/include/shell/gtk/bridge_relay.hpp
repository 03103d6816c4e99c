// The program's side of the command bridge in WebKit.
//
// Pages talk to the bridge through DOM events on their own document. The
// bridge's web process extension runs a relay in an isolated script world of
// every frame, which forwards each request with its own frame's origin (the
// page cannot forge it: the relay's globals are not the page's). Requests
// and answers travel over a socket pair per web page: the extension asks its
// view for a connection through WebKit's message channel, and the view
// answers with one end of a fresh socket pair. So the origin the access
// check sees is the calling frame's, and the way there and back is one
// socket write each, not WebKit's script-message round trip.
#pragma once

#include <webkit/webkit.h>

#include <filesystem>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "result/result.hpp"
#include "shell/gtk/bridge_names.hpp"

namespace shell::gtk {

struct RelayedRequest {
    std::string request_json;  // the page's request text, unchanged
    std::string origin;        // the calling document's own origin ("null" if opaque)
    std::string top_origin;    // the origin of its page's top-level document
};

// Answers one request; callable from any thread, the first call wins.
// `until_written` is kept until the answer has been written to the page's
// connection, or the connection is gone: what the answer holds on to (a
// budget of bytes, for instance) is let go of only once it has left.
class RelayReply {
public:
    using Send = std::function<void(std::string reply_json, std::shared_ptr<void> until_written)>;
    explicit RelayReply(Send send) : send_(std::move(send)) {}
    void operator()(std::string reply_json, std::shared_ptr<void> until_written = {}) const {
        send_(std::move(reply_json), std::move(until_written));
    }

private:
    Send send_;
};
// Called on the main thread for every request of every frame.
using RelayHandler = std::function<void(RelayedRequest, RelayReply)>;

// Where the extension is installed: a fixed folder beside the running
// program (../lib/quelm/web-extensions), in the build tree as installed.
std::filesystem::path bridge_extension_directory();

// Makes every web process of `context` load the bridge's extension from
// `directory`. Call before the context starts its first web process.
result::Status<std::string> load_bridge_extension(WebKitWebContext* context,
                                                  const std::filesystem::path& directory);

// Routes the requests of every frame of `view` to `handler`.
void install_bridge_relay(WebKitWebView* view, RelayHandler handler);

// Adds a page script that runs in the page's own world at document start in
// every frame (the bridge's page interface).
void add_page_script(WebKitUserContentManager* manager, std::string_view source);

// JavaScript that, evaluated in the relay world, dispatches one shell event
// for each of `ids` in order, whose text is `before_id`, the id and the
// pieces of `after_id`. Those stand in the script once, however many ids.
std::string shell_events_script(std::string_view before_id, std::span<const std::uint64_t> ids,
                                std::span<const std::string_view> after_id);

}  // namespace shell::gtk
