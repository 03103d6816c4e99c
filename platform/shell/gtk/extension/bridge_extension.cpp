// The bridge's end inside each WebKit web process.
//
// Every frame gets a relay in an isolated script world: it picks up the
// page's request events and hands them to post() below together with the
// origin of the frame's document, read from the isolated world's `self`,
// which the page cannot reach or forge. That is the document's own origin,
// not its address's: a sandboxed document reports "null", an about:blank or
// srcdoc frame its creator's origin. The origin of the page's top-level
// document goes along. Requests travel over a socket that the program hands
// to this process through WebKit's own message channel, one per page, so
// nothing but this web process can speak on it. Answers come back on the
// same socket and are dispatched to the frame that asked.
#include <gio/gunixfdlist.h>
#include <unistd.h>
#include <webkit/webkit-web-process-extension.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/gtk/bridge_names.hpp"
#include "shell/gtk/gobject_ptr.hpp"
#include "shell/channel/socket_channel.hpp"

namespace {

using shell::channel::Frame;
using shell::channel::SocketChannel;
using shell::gtk::adopt;
using shell::gtk::GObjectPtr;
using shell::gtk::retain;

// Runs in the isolated world; `post` is the native function defined before.
// The listener sits on the window in the capture phase, so it hears the
// page's (non-bubbling) request events on the document without depending
// on which document object exists when the world is set up; cancelling the
// event tells the page that its request was taken. document.open() takes
// every listener off the window, which the document losing its children
// shows; then the relay listens again. The answer goes to the document the
// request came from. A request longer than the bridge takes goes no further
// than its beginning, where the call id stands.
//
// A relay answers for the document it was set up for and no other. A
// frame's first, empty document gets a relay of its own once its parent
// reaches into it; the frame's next page, when of the same origin, takes
// over that document's window together with this world's global and the
// listeners on it, and gets its own relay beside the old one. Without the
// check both would send each of the page's requests.
constexpr const char* kRelaySource = R"JS(((post, limit) => {
  const own = document;
  const relay = (event) => {
    const request = event.detail;
    if (typeof request !== "string") return;
    const from = event.target;
    const target = from instanceof Document ? from : (from && from.ownerDocument) || document;
    if (target !== own) return;
    event.preventDefault();
    const tooLong = request.length > limit;
    post(tooLong ? request.slice(0, 256) : request, tooLong, (reply) => {
      target.dispatchEvent(new CustomEvent("quelm-bridge-response", { detail: reply }));
    });
  };
  const listen = () => window.addEventListener("quelm-bridge-request", relay, true);
  listen();
  new MutationObserver(listen).observe(own, { childList: true });
}))JS";

std::string text_of(JSCValue* value) {
    GBytes* bytes = jsc_value_to_string_as_bytes(value);
    if (!bytes) return {};
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    std::string text(data ? data : "", size);
    g_bytes_unref(bytes);
    return text;
}

// The document's origin; anything unreadable counts as opaque.
std::string document_origin(JSCContext* context) {
    auto origin = adopt(jsc_context_evaluate(context, "String(self.origin)", -1));
    return origin && jsc_value_is_string(origin.get()) ? text_of(origin.get()) : std::string("null");
}

// The call id at the start of a request as the page interface writes it
// ({"id":<digits>,...}), as JSON text; "null" for any other form.
std::string leading_call_id(std::string_view request) {
    constexpr std::string_view opening = R"({"id":)";
    if (!request.starts_with(opening)) return "null";
    std::string_view rest = request.substr(opening.size());
    std::size_t digits = 0;
    while (digits < rest.size() && digits < 16 && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
    if (digits == 0 || digits == rest.size() || (rest[digits] != ',' && rest[digits] != '}')) return "null";
    return std::string(rest.substr(0, digits));
}

std::string too_large_reply(std::string_view request) {
    return R"({"id":)" + leading_call_id(request) +
           R"(,"ok":false,"error":"Request too large: the bridge takes at most )" +
           std::to_string(shell::channel::kMaxFrameField) + R"( bytes"})";
}

void call_back(JSCValue* callback, const std::string& text) {
    GBytes* bytes = g_bytes_new(text.data(), text.size());
    auto value = adopt(jsc_value_new_string_from_bytes(jsc_value_get_context(callback), bytes));
    g_bytes_unref(bytes);
    auto ignored = adopt(jsc_value_function_call(callback, JSC_TYPE_VALUE, value.get(), G_TYPE_NONE));
}

// The bridge of one page: its connection, requests waiting for it, and the
// callbacks of requests waiting for their answers.
class PageBridge {
public:
    void post(std::string origin, std::string request, JSCValue* callback) {
        if (refused_) return;
        const std::uint32_t id = next_id_++;
        answers_.emplace(id, retain(callback));
        if (channel_) {
            channel_->send(id, origin, std::move(request));
        } else {
            waiting_.push_back(Frame{id, std::move(origin), std::move(request)});
        }
    }

    // Takes the offered connection unless there already is one.
    bool take(int fd) {
        if (channel_) return false;
        // Without bounds: this end only sends requests, and the program's
        // end is the one that holds them back.
        channel_ = SocketChannel::open(
            fd, [this](SocketChannel&, Frame frame) { answer(std::move(frame)); },
            [this](SocketChannel&) { disconnect(); });
        for (auto& frame : waiting_) channel_->send(frame.id, frame.origin, std::move(frame.body));
        waiting_.clear();
        return true;
    }

    // The program went away: calls stay unanswered, as they would without
    // a bridge at all.
    void disconnect() {
        refused_ = true;
        waiting_.clear();
        answers_.clear();
        if (channel_) channel_->close();
    }

    ~PageBridge() {
        if (channel_) channel_->close();
    }

private:
    void answer(Frame frame) {
        auto found = answers_.find(frame.id);
        if (found == answers_.end()) return;
        GObjectPtr<JSCValue> callback = std::move(found->second);
        answers_.erase(found);
        call_back(callback.get(), frame.body);
    }

    std::shared_ptr<SocketChannel> channel_;
    std::vector<Frame> waiting_;
    std::map<std::uint32_t, GObjectPtr<JSCValue>> answers_;
    std::uint32_t next_id_ = 1;
    bool refused_ = false;
};

constexpr const char* kBridgeKey = "quelm-page-bridge";

PageBridge* bridge_of(WebKitWebPage* page) {
    return static_cast<PageBridge*>(g_object_get_data(G_OBJECT(page), kBridgeKey));
}

// The program offers a connection whenever its view commits a load. The
// page keeps the first one for as long as it lives in this process; a later
// offer is closed at once, which tells the program to forget it.
gboolean on_page_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
    if (g_strcmp0(webkit_user_message_get_name(message), shell::gtk::kConnectMessage) != 0) return FALSE;
    GUnixFDList* fds = webkit_user_message_get_fd_list(message);
    int fd = fds && g_unix_fd_list_get_length(fds) == 1 ? g_unix_fd_list_get(fds, 0, nullptr) : -1;
    auto* bridge = bridge_of(page);
    if (fd >= 0 && !(bridge && bridge->take(fd))) close(fd);
    return TRUE;
}

void on_page_created(WebKitWebProcessExtension*, WebKitWebPage* page, gpointer) {
    g_object_set_data_full(G_OBJECT(page), kBridgeKey, new PageBridge,
                           [](gpointer p) { delete static_cast<PageBridge*>(p); });
    g_signal_connect(page, "user-message-received", G_CALLBACK(on_page_message), nullptr);
}

// What a frame's post() function knows of its page: the id, not the page,
// since a frame's function may outlive its page.
struct PageAddress {
    WebKitWebProcessExtension* extension;
    guint64 page_id;
    WebKitScriptWorld* relay_world;
};

// The origin of the page's top-level document as it is in this process: a
// load that the view has begun but not committed has not changed it yet.
std::string top_origin(WebKitWebPage* page, WebKitScriptWorld* relay_world) {
    // Deprecated for processes that may not hold the main frame; without it
    // here the origin is unknown and counts as opaque.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    WebKitFrame* main = webkit_web_page_get_main_frame(page);
    G_GNUC_END_IGNORE_DEPRECATIONS
    if (!main) return "null";
    auto context = adopt(webkit_frame_get_js_context_for_script_world(main, relay_world));
    return context ? document_origin(context.get()) : std::string("null");
}

// post(request, too_long, callback), called by the relay in the isolated
// world. A request beyond the wire's limit is answered here, from its
// beginning, and never reaches the program.
void relay_post(GPtrArray* arguments, gpointer address_data) {
    if (arguments->len != 3) return;
    auto* request = static_cast<JSCValue*>(g_ptr_array_index(arguments, 0));
    auto* too_long = static_cast<JSCValue*>(g_ptr_array_index(arguments, 1));
    auto* callback = static_cast<JSCValue*>(g_ptr_array_index(arguments, 2));
    if (!jsc_value_is_string(request) || !jsc_value_is_function(callback)) return;
    std::string text = text_of(request);
    if (jsc_value_to_boolean(too_long) || text.size() > shell::channel::kMaxFrameField) {
        call_back(callback, too_large_reply(text));
        return;
    }
    const auto* address = static_cast<const PageAddress*>(address_data);
    WebKitWebPage* page = webkit_web_process_extension_get_page(address->extension, address->page_id);
    PageBridge* bridge = page ? bridge_of(page) : nullptr;
    if (!bridge) return;
    bridge->post(shell::gtk::join_origins(document_origin(jsc_value_get_context(callback)),
                                          top_origin(page, address->relay_world)),
                 std::move(text), callback);
}

struct Setup {
    WebKitWebProcessExtension* extension;
    WebKitScriptWorld* relay_world;
};

void on_window_object_cleared(WebKitScriptWorld*, WebKitWebPage* page, WebKitFrame* frame, gpointer data) {
    const auto* setup = static_cast<const Setup*>(data);
    auto context = adopt(webkit_frame_get_js_context_for_script_world(frame, setup->relay_world));
    if (!context) return;
    auto post = adopt(jsc_value_new_function_variadic(
        context.get(), nullptr, G_CALLBACK(relay_post),
        new PageAddress{setup->extension, webkit_web_page_get_id(page), setup->relay_world},
        [](gpointer p) { delete static_cast<PageAddress*>(p); }, G_TYPE_NONE));
    auto install = adopt(jsc_context_evaluate(context.get(), kRelaySource, -1));
    if (!install || !jsc_value_is_function(install.get())) return;
    auto limit = adopt(jsc_value_new_number(context.get(), static_cast<double>(shell::channel::kMaxFrameField)));
    auto ignored = adopt(jsc_value_function_call(install.get(), JSC_TYPE_VALUE, post.get(), JSC_TYPE_VALUE,
                                                 limit.get(), G_TYPE_NONE));
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_process_extension_initialize(WebKitWebProcessExtension* extension) {
    // Lives as long as the process.
    auto* setup = new Setup{extension, webkit_script_world_new_with_name(shell::gtk::kRelayWorld)};
    g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
    // The page's own world is set up for every frame and every new document;
    // that is when the relay's world gets its relay.
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                     G_CALLBACK(on_window_object_cleared), setup);
}
