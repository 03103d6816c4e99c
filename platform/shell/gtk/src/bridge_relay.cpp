#include "shell/gtk/bridge_relay.hpp"

#include <gio/gunixfdlist.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include "shell/gtk/gobject_ptr.hpp"
#include "shell/channel/socket_channel.hpp"

namespace shell::gtk {
namespace {

using channel::Frame;
using channel::kMaxFrameField;
using channel::SocketChannel;

constexpr const char* kExtensionFile = "libquelm-bridge.so";
constexpr const char* kConnectionsKey = "quelm-bridge-connections";

// The connections of one view: a web process swap or a crash leaves an old
// one behind, which ends when its process goes away.
struct Connections {
    RelayHandler handler;
    std::vector<std::shared_ptr<SocketChannel>> channels;

    ~Connections() {
        for (auto& channel : channels) channel->close();
    }

    void forget(const SocketChannel* gone) {
        std::erase_if(channels, [gone](const auto& channel) { return channel.get() == gone; });
    }
};

RelayReply reply_on(SocketChannel& channel, std::uint32_t id) {
    auto answered = std::make_shared<std::atomic<bool>>(false);
    return RelayReply([weak = channel.weak_from_this(), id, answered](std::string text,
                                                                     std::shared_ptr<void> until_written) {
        if (answered->exchange(true)) return;
        auto open = weak.lock();
        if (!open) return;
        // The handler keeps its answers within the frame's limit; one that
        // is not leaves its call unsettled, which must not pass unseen.
        const std::size_t size = text.size();
        if (!open->send(id, {}, std::move(text), std::move(until_written)) && size > kMaxFrameField) {
            std::fprintf(stderr, "bridge: an answer of %zu bytes is beyond the wire's limit and was not sent\n",
                         size);
        }
    });
}

std::shared_ptr<SocketChannel> open_connection(Connections* connections, int fd) {
    return SocketChannel::open(
        fd,
        [connections](SocketChannel& channel, Frame frame) {
            auto [document, top] = split_origins(frame.origin);
            connections->handler(RelayedRequest{std::move(frame.body), std::move(document), std::move(top)},
                                 reply_on(channel, frame.id));
        },
        [connections](SocketChannel& channel) { connections->forget(&channel); }, channel::kAnswerBounds);
}

// Every committed load may have moved the view into a new web process,
// whose page has no connection yet; the page closes the offer when it has one.
void offer_connection(WebKitWebView* view, Connections* connections) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return;
    auto fds = adopt(g_unix_fd_list_new());
    const bool handed = g_unix_fd_list_append(fds.get(), ends[1], nullptr) >= 0;
    close(ends[1]);  // the list holds its own copy
    if (!handed) {
        close(ends[0]);
        return;
    }
    connections->channels.push_back(open_connection(connections, ends[0]));
    webkit_web_view_send_message_to_page(
        view, webkit_user_message_new_with_fd_list(kConnectMessage, nullptr, fds.get()), nullptr, nullptr,
        nullptr);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    if (event == WEBKIT_LOAD_COMMITTED) offer_connection(view, static_cast<Connections*>(data));
}

// Which bytes cannot stand as they are inside a double-quoted JavaScript
// string: the quote, the backslash and the control characters.
struct Escapes {
    bool needed[256];
    constexpr Escapes() : needed{} {
        for (int c = 0; c < 0x20; ++c) needed[c] = true;
        needed[static_cast<unsigned char>('"')] = true;
        needed[static_cast<unsigned char>('\\')] = true;
    }
};
constexpr Escapes kEscapes;

void append_escaped(std::string& out, unsigned char c) {
    switch (c) {
        case '"': out += "\\\""; return;
        case '\\': out += "\\\\"; return;
        case '\n': out += "\\n"; return;
        case '\r': out += "\\r"; return;
        case '\t': out += "\\t"; return;
        default: {
            static constexpr char hex[] = "0123456789abcdef";
            const char code[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xf]};
            out.append(code, sizeof code);
        }
    }
}

// Appends the pieces as one JavaScript string literal. Runs without a
// character to escape, nearly all of a JSON text, are copied whole.
void append_js_literal(std::string& out, std::span<const std::string_view> pieces) {
    std::size_t size = 2;
    for (std::string_view piece : pieces) size += piece.size();
    out.reserve(out.size() + size + size / 8);
    out += '"';
    for (std::string_view piece : pieces) {
        std::size_t run = 0;
        for (std::size_t i = 0; i < piece.size(); ++i) {
            const auto c = static_cast<unsigned char>(piece[i]);
            if (!kEscapes.needed[c]) continue;
            out.append(piece.data() + run, i - run);
            append_escaped(out, c);
            run = i + 1;
        }
        out.append(piece.data() + run, piece.size() - run);
    }
    out += '"';
}

}  // namespace

std::filesystem::path bridge_extension_directory() {
    std::error_code error;
    auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    return program.parent_path().parent_path() / "lib" / "quelm" / "web-extensions";
}

result::Status<std::string> load_bridge_extension(WebKitWebContext* context,
                                                  const std::filesystem::path& directory) {
    std::error_code error;
    if (directory.empty() || !std::filesystem::is_regular_file(directory / kExtensionFile, error)) {
        return result::err("the bridge's web process extension is missing: " +
                           (directory / kExtensionFile).string());
    }
    auto* folder = new std::string(directory.string());
    g_object_set_data_full(G_OBJECT(context), "quelm-extension-folder", folder,
                           [](gpointer p) { delete static_cast<std::string*>(p); });
    // The web processes run in a sandbox that sees only what it is given.
    webkit_web_context_add_path_to_sandbox(context, folder->c_str(), TRUE);
    g_signal_connect(context, "initialize-web-process-extensions",
                     G_CALLBACK(+[](WebKitWebContext* c, gpointer data) {
                         webkit_web_context_set_web_process_extensions_directory(
                             c, static_cast<std::string*>(data)->c_str());
                     }),
                     folder);
    return result::ok_unit;
}

void install_bridge_relay(WebKitWebView* view, RelayHandler handler) {
    auto* connections = new Connections{std::move(handler), {}};
    g_object_set_data_full(G_OBJECT(view), kConnectionsKey, connections,
                           [](gpointer p) { delete static_cast<Connections*>(p); });
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), connections);
}

void add_page_script(WebKitUserContentManager* manager, std::string_view source) {
    std::string text(source);
    auto* script = webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                          WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr,
                                          nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
}

std::string shell_events_script(std::string_view before_id, std::span<const std::uint64_t> ids,
                                std::span<const std::string_view> after_id) {
    std::string script = "(() => { const before = ";
    append_js_literal(script, {&before_id, 1});
    script += "; const after = ";
    append_js_literal(script, after_id);
    script += "; for (const id of [";
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i > 0) script += ',';
        // As text: a JavaScript number would round ids past 2^53.
        script += '"' + std::to_string(ids[i]) + '"';
    }
    script += "]) document.dispatchEvent(new CustomEvent(\"";
    script += kShellEvent;
    script += "\", { detail: before + id + after })); })();";
    return script;
}

}  // namespace shell::gtk
