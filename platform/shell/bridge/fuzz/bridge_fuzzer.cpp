// Feeds arbitrary request texts to the bridge. The first byte picks the
// caller (the front end, a remote page, an opaque origin, another window,
// an allowed or a foreign top page)
// and whether the rest goes in as a whole request or as the raw-byte
// payload of a shell or program command. Every request must be answered
// exactly once, with a reply that is JSON carrying the call id.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "shell/bridge/arguments.hpp"
#include "shell/bridge/bridge.hpp"
#include "shell/bridge/request.hpp"
#include "shell/dedicated_main_thread.hpp"
#include "shell/path_resolver.hpp"
#include "../tests/support.hpp"

namespace {

using namespace shell;

Bridge& bridge() {
    static Bridge* instance = [] {
        ManifestTable table;
        Manifest own;
        own.permissions["allow-take"] = {"allow-take", {"take"}, {}};
        table[kAppManifest] = own;
        table["core:app"] = test::group_manifest({"name", "register_listener", "remove_listener"}, {});
        table["core:event"] = test::group_manifest({"listen", "unlisten", "emit", "emit_to"}, {});
        table["core:path"] = test::group_manifest({"basename", "dirname", "extname", "is_absolute", "join",
                                                   "normalize", "resolve", "resolve_directory"},
                                                  {});
        table["core:window"] = test::group_manifest({"title", "inner_size", "theme", "scale_factor"}, {});
        table["core:tray"] = test::group_manifest({"new"}, {});
        auto windows = std::make_shared<test::FakeWindows>();
        windows->windows["haupt"] = WindowFacts{};
        return new Bridge(BridgeSetup{
            test::make_app({"/home/u", "/home/u/Downloads", std::nullopt, std::nullopt}),
            test::build_access(table, {{"haupt"}, {}, true, {"http://127.0.0.1:8100/*"}, test::all_allowed(table)}),
            url::Url::parse("https://studio.example/").value(),
            AppInfo{"Quelm", "0.1.0", "ch.example", std::nullopt, true},
            [](PageCall call) {
                // Only "take" is handled. It reads "id" as a string and "austragen" as true or
                // false, and rejects with the first argument error. Otherwise it resolves with the
                // id as a JSON string; any "take" returns true even when rejected.
                if (call.command() != "take") return false;
                auto text = argument<std::string>(call, "id");
                auto flag = argument<bool>(call, "austragen");
                if (!text) call.answer().reject(text.error());
                else if (!flag) call.answer().reject(flag.error());
                else call.answer().resolve(compact_json(text.value()));
                return true;
            },
            windows,
            std::make_shared<test::RecordingSink>()});
    }();
    return *instance;
}

Caller caller_for(std::uint8_t choice) {
    static const char* const origins[] = {"https://studio.example", "http://127.0.0.1:8100", "null",
                                          "https://elsewhere.example"};
    static const char* const pages[] = {"https://studio.example/", "https://elsewhere.example/"};
    static const char* const top_origins[] = {"https://studio.example", "https://elsewhere.example"};
    const int page = (choice >> 5) & 1;
    return {"haupt", (choice & 0x10) ? "other" : "haupt", origins[choice & 3],
            std::make_shared<test::FixedAddress>(std::string(pages[page])), std::string(top_origins[page])};
}

std::string wrapped(std::uint8_t choice, const std::string& bytes) {
    static const char* const commands[] = {"take", "plugin:path|join", "plugin:event|emit", "plugin:window|title"};
    std::string base64;
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // Each byte becomes one base64 letter taken from its low six bits, so the text holds only
    // base64 characters, whatever its length.
    for (unsigned char c : bytes) base64 += alphabet[c & 63];
    // Bit 6 sends the bytes form; bits 2 and 3 choose the command.
    if (choice & 0x40) return R"({"id":9,"cmd":")" + std::string(commands[(choice >> 2) & 3]) + R"(","bytes":")" + base64 + "\"}";
    // The input is spliced in unescaped as the payload, so malformed JSON reaches the request
    // parser.
    return R"({"id":9,"cmd":")" + std::string(commands[(choice >> 2) & 3]) + R"(","payload":)" + bytes + "}";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t choice = data[0];
    std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    // With bit 7 clear, the rest is the whole request text as it came.
    std::string request = (choice & 0x80) ? wrapped(choice, rest) : rest;

    int replies = 0;
    std::string reply;
    bridge().receive(request, caller_for(choice), [&](std::string text) {
        ++replies;
        reply = std::move(text);
    });
    bridge().forget_webview("haupt");  // listeners would pile up across inputs
    // The count is read after receive returns, so a missing, late or repeated answer aborts, and
    // the fuzzer reports it as a crash.
    if (replies != 1) std::abort();
    // Parsing with exceptions off marks bad text as discarded rather than throwing.
    auto parsed = nlohmann::json::parse(reply, nullptr, false);
    if (parsed.is_discarded() || !parsed.contains("id") || !parsed.contains("ok")) std::abort();
    return 0;
}
