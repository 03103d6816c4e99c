#include "shell/gtk/bridge_relay.hpp"

#include <atomic>
#include <memory>
#include <utility>

#include "shell/gtk/gobject_ptr.hpp"

namespace shell::gtk {
namespace {

// Runs in the isolated world. Only string requests are forwarded: the page
// interface always sends JSON text, and anything else would not survive the
// crossing between worlds unchanged anyway.
constexpr const char* kRelaySource = R"JS((() => {
  const handler = window.webkit.messageHandlers.quelmBridge;
  document.addEventListener("quelm-bridge-request", (event) => {
    const request = event.detail;
    if (typeof request !== "string") return;
    handler.postMessage({ request, origin: String(location.origin) }).then(
      (reply) => {
        if (typeof reply !== "string") return;
        document.dispatchEvent(new CustomEvent("quelm-bridge-response", { detail: reply }));
      },
      () => {});
  });
})();)JS";

// One pending reply. WebKit objects may only be touched on the main thread,
// so an answer from elsewhere is handed over through the default context.
class PendingReply : public std::enable_shared_from_this<PendingReply> {
public:
    PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
        : reply_(reply), context_(retain(context)) {
        webkit_script_message_reply_ref(reply_);
    }
    ~PendingReply() { webkit_script_message_reply_unref(reply_); }
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;

    void answer(std::string text) {
        if (answered_.exchange(true)) return;
        auto* job = new Job{shared_from_this(), std::move(text)};
        g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, &PendingReply::deliver, job,
                                   [](gpointer data) { delete static_cast<Job*>(data); });
    }

private:
    struct Job {
        std::shared_ptr<PendingReply> pending;
        std::string text;
    };

    static gboolean deliver(gpointer data) {
        auto* job = static_cast<Job*>(data);
        auto* value = jsc_value_new_string(job->pending->context_.get(), job->text.c_str());
        webkit_script_message_reply_return_value(job->pending->reply_, value);
        g_object_unref(value);
        return G_SOURCE_REMOVE;
    }

    WebKitScriptMessageReply* reply_;
    GObjectPtr<JSCContext> context_;
    std::atomic<bool> answered_{false};
};

std::string string_property(JSCValue* object, const char* name) {
    auto property = adopt(jsc_value_object_get_property(object, name));
    if (!property || !jsc_value_is_string(property.get())) return {};
    GCharPtr text(jsc_value_to_string(property.get()));
    return text ? std::string(text.get()) : std::string();
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer data) {
    auto& handler = *static_cast<RelayHandler*>(data);
    auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value));
    if (!jsc_value_is_object(value)) {
        // Not from our relay (the page cannot reach this world); drop it.
        return TRUE;
    }
    RelayedRequest request{string_property(value, "request"), string_property(value, "origin")};
    handler(std::move(request), [pending](std::string text) { pending->answer(std::move(text)); });
    return TRUE;
}

}  // namespace

result::Status<std::string> install_bridge_relay(WebKitUserContentManager* manager,
                                                 RelayHandler handler) {
    if (!webkit_user_content_manager_register_script_message_handler_with_reply(
            manager, kRelayHandler, kRelayWorld)) {
        return result::err(std::string("the bridge's message handler is already registered"));
    }
    auto* stored = new RelayHandler(std::move(handler));
    g_object_set_data_full(G_OBJECT(manager), "quelm-relay-handler", stored,
                           [](gpointer p) { delete static_cast<RelayHandler*>(p); });
    std::string signal = std::string("script-message-with-reply-received::") + kRelayHandler;
    g_signal_connect(manager, signal.c_str(), G_CALLBACK(on_message), stored);

    auto* script = webkit_user_script_new_for_world(
        kRelaySource, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kRelayWorld, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
    return result::ok_unit;
}

void add_page_script(WebKitUserContentManager* manager, std::string_view source) {
    std::string text(source);
    auto* script = webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                          WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr,
                                          nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
}

std::string shell_event_script(std::string_view json_text) {
    // A JSON string literal is a valid JavaScript string literal.
    std::string literal = "\"";
    for (unsigned char c : json_text) {
        switch (c) {
            case '"': literal += "\\\""; break;
            case '\\': literal += "\\\\"; break;
            case '\n': literal += "\\n"; break;
            case '\r': literal += "\\r"; break;
            case '\t': literal += "\\t"; break;
            default:
                if (c < 0x20) {
                    static constexpr char hex[] = "0123456789abcdef";
                    literal += "\\u00";
                    literal += hex[c >> 4];
                    literal += hex[c & 0xf];
                } else {
                    literal += static_cast<char>(c);
                }
        }
    }
    literal += "\"";
    return std::string("document.dispatchEvent(new CustomEvent(\"") + kShellEvent +
           "\", { detail: " + literal + " }));";
}

}  // namespace shell::gtk
