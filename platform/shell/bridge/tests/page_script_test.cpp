// The page interface scripts, run in JavaScriptCore against the real bridge:
// a stand-in for the relay forwards each request event to Bridge::receive
// and dispatches the reply as the response event, as the backend does.
#include <jsc/jsc.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "shell/bridge/bridge.hpp"
#include "shell/bridge/page_scripts.hpp"
#include "support.hpp"

namespace shell {
namespace {

using nlohmann::json;

// A document with events, and the relay: requests go to __relay (the bridge).
constexpr const char* kPrelude = R"JS(
var window = globalThis;
class CustomEvent {
  constructor(type, init) {
    this.type = type;
    this.detail = init ? init.detail : null;
    this.cancelable = !!(init && init.cancelable);
    this.defaultPrevented = false;
  }
  preventDefault() { if (this.cancelable) this.defaultPrevented = true; }
}
var handlers = {};
var document = {
  addEventListener(type, f) {
    const list = (handlers[type] = handlers[type] || []);
    if (!list.includes(f)) list.push(f);
  },
  dispatchEvent(e) { (handlers[e.type] || []).forEach((f) => f(e)); return !e.defaultPrevented; },
};
var btoa = (s) => {
  const a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  let out = "";
  for (let i = 0; i < s.length; i += 3) {
    const n = (s.charCodeAt(i) << 16) | ((s.charCodeAt(i + 1) || 0) << 8) | (s.charCodeAt(i + 2) || 0);
    out += a[(n >> 18) & 63] + a[(n >> 12) & 63] + (i + 1 < s.length ? a[(n >> 6) & 63] : "=") +
           (i + 2 < s.length ? a[n & 63] : "=");
  }
  return out;
};
var atob = (t) => {
  const a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  let bits = 0, count = 0, out = "";
  for (const c of t.replace(/=+$/, "")) {
    bits = (bits << 6) | a.indexOf(c);
    count += 6;
    if (count >= 8) { count -= 8; out += String.fromCharCode((bits >> count) & 255); }
  }
  return out;
};
var requests = [];
var results = [];
// Tasks run when the test says so.
var tasks = [];
var setTimeout = (f) => tasks.push(f);
function runTasks() { while (tasks.length > 0) tasks.shift()(); }
// While the relay is away (a parent's document.open() took its listener)
// nobody takes the requests.
var relayAway = false;
document.addEventListener("quelm-bridge-request", (e) => {
  if (relayAway) return;
  e.preventDefault();
  requests.push(JSON.parse(e.detail));
  document.dispatchEvent(new CustomEvent("quelm-bridge-response", { detail: __relay(e.detail) }));
});
function record(promise) {
  promise.then((value) => results.push({ value }), (error) => results.push({ error: String(error) }));
}
)JS";

// The result is pasted as source into a JavaScript expression, so the text must be JSON, which is
// also valid expression syntax; compact_json is applied to it before splicing.
std::string json_literal(std::string_view text) { return compact_json(std::string(text)); }

// The event sink handed to the bridge: each message it is given becomes a quelm-bridge-event
// dispatched in the test context, so page listeners see backend events as they would from the real
// relay.
class ContextSink final : public EventSink {
public:
    // The first argument is ignored because there is a single context. Each listener id gets its
    // own dispatch with its own text from text_for, so two listeners on one message mean two
    // events.
    void deliver(std::string_view, EventMessage message) override {
        for (std::uint64_t id : message.listener_ids) {
            std::string code = "document.dispatchEvent(new CustomEvent(\"quelm-bridge-event\", { detail: " +
                               json_literal(message.text_for(id)) + " }));";
            // jsc_context_evaluate returns a new reference, dropped at once because only the side
            // effect of dispatching matters here.
            g_object_unref(jsc_context_evaluate(context, code.c_str(), -1));
        }
    }
    // Not owned: the fixture sets it once the context exists and clears it before releasing the
    // context.
    JSCContext* context = nullptr;
};

// Builds a Bridge from a manifest table and a list of granted permissions, then creates a
// JavaScriptCore context, exposes __relay in it, and loads the prelude, the page interface script
// and the dialog script in that order, since the later scripts rely on the event plumbing and
// globals the prelude defines.
class PageScript : public ::testing::Test {
protected:
    PageScript() {
        ManifestTable manifests;
        Manifest own;
        // greet is the only command of the app's own manifest; the core and dialog groups come
        // from the test helper with their command lists.
        own.permissions["allow-greet"] = {"allow-greet", {"greet"}, {}};
        manifests[kAppManifest] = own;
        manifests["core:app"] = test::group_manifest({"name", "register_listener"}, {});
        manifests["core:image"] = test::group_manifest({"new", "rgba", "size"}, {});
        manifests["core:menu"] = test::group_manifest({"new", "append", "items", "is_checked"}, {});
        manifests["core:resources"] = test::group_manifest({"close"}, {});
        manifests["core:event"] = test::group_manifest({"listen", "unlisten", "emit"}, {});
        manifests["core:window"] = test::group_manifest({"title"}, {});
        manifests["core:tray"] = test::group_manifest({"new"}, {});
        // dialog lists open, but no dialog permission is granted below, which is why the refusal
        // test expects "not allowed by ACL" for it.
        manifests["dialog"] = test::group_manifest({"open"}, {});
        // The URL parsed here has the same origin as origin_, so requests are accepted until a
        // test changes origin_.
        bridge_ = std::make_unique<Bridge>(BridgeSetup{
            test::make_app(),
            test::build_access(manifests, {{"haupt"}, {}, true, {}, {"allow-greet", "core:app:allow-name", "core:app:allow-register-listener",
                                                                     "core:image:allow-new", "core:image:allow-rgba",
                                                                     "core:image:allow-size", "core:menu:allow-new",
                                                                     "core:menu:allow-append", "core:menu:allow-items",
                                                                     "core:menu:allow-is-checked",
                                                                     "core:resources:allow-close",
                                                                     "core:event:allow-listen", "core:event:allow-unlisten",
                                                                     "core:event:allow-emit", "core:window:allow-title",
                                                                     "core:tray:allow-new"}}),
            url::Url::parse("https://studio.example/").value(),
            AppInfo{"Quelm", "0.1.0", "ch.example", std::nullopt, true},
            [](PageCall call) {
                // Returning false leaves every command except greet unhandled by this callback.
                if (call.command() != "greet") return false;
                // greet echoes its payload: a Bytes payload comes back as the JSON of those bytes
                // (the invoke test sees the array [0,1,2,255]), anything else as the JSON it
                // carried, so invoke("greet") with no arguments resolves to {}.
                if (const auto* bytes = std::get_if<Bytes>(&call.payload()))
                    call.answer().resolve(compact_json(*bytes));
                else
                    call.answer().resolve(compact_json(std::get<json>(call.payload())));
                return true;
            },
            nullptr, sink_});
        // The sink is pointed at the context before any script runs, so events caused by listen
        // calls can be dispatched.
        context_ = jsc_context_new();
        sink_->context = context_;
        // __relay takes one string and returns one; this is the user data, so the static relay can
        // reach bridge_ and origin_.
        JSCValue* relay = jsc_value_new_function(context_, "__relay", G_CALLBACK(&PageScript::relay), this, nullptr,
                                                 G_TYPE_STRING, 1, G_TYPE_STRING);
        jsc_context_set_value(context_, "__relay", relay);
        // jsc_context_set_value keeps its own reference, so the local one is released.
        g_object_unref(relay);
        run(kPrelude);
        run(std::string(page_interface_script()));
        run(std::string(dialog_page_script()));
    }
    // context_ is released in the body, before bridge_ is destroyed; clearing the sink's pointer
    // first keeps anything the bridge delivers during its teardown away from the freed context.
    ~PageScript() override {
        sink_->context = nullptr;
        g_object_unref(context_);
    }

    // Called synchronously from the prelude's request listener. The caller is described as the
    // haupt window with origin_ as origin and origin_ + "/seite" as address, read on every call,
    // so changing origin_ between runs changes who the bridge sees from the next request on.
    static char* relay(const char* request, PageScript* self) {
        // Shared with the reply callback, which can run on a worker after receive has returned.
        auto replies = std::make_shared<test::Replies>();
        // A document of the page's own top-level origin.
        self->bridge_->receive(request,
                               {"haupt", "haupt", self->origin_,
                                std::make_shared<test::FixedAddress>(self->origin_ + "/seite"), std::nullopt},
                               [replies](std::string text) { replies->collect()(std::move(text)); });
        // Pixels are answered from a worker, a moment later; the rest before
        // receive returns.
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        // Polls every millisecond for up to a minute for the first reply; with none, the empty
        // string is returned as the response detail.
        while (replies->count() == 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const auto texts = replies->texts();
        // Only the first reply is used; the copy is g_strdup'd because the function was declared
        // with a string return type.
        return g_strdup(texts.empty() ? "" : texts[0].c_str());
    }

    // Runs `code`; the answer is its value as JSON text, or the exception.
    std::string run(const std::string& code) {
        // A length of -1 means the code is read up to its terminating NUL.
        JSCValue* value = jsc_context_evaluate(context_, code.c_str(), -1);
        std::string out;
        // The exception is checked before the value is used and then cleared, so the next run
        // starts without it.
        if (JSCException* exception = jsc_context_get_exception(context_)) {
            out = std::string("exception: ") + jsc_exception_get_message(exception);
            jsc_context_clear_exception(context_);
        } else if (!jsc_value_is_undefined(value)) {
            char* text = jsc_value_to_json(value, 0);
            out = text ? text : "";
            g_free(text);
        }
        g_object_unref(value);
        return out;
    }

    // A fresh snapshot of the page's results array on every call; each settled promise recorded by
    // record adds one entry, in settling order.
    json results() { return json::parse(run("results")); }
    // What `code` throws, as "<name>: <message>"; "nothing" when it throws nothing.
    std::string thrown(const std::string& code) {
        // The code runs inside a function so statements can sit in the try; the answer is JSON
        // text of a string and is parsed before extraction. A thrown non-Error such as a string
        // has no name or message, giving "undefined: undefined".
        return json::parse(run("(() => { try { " + code + "; return 'nothing'; } catch (e) { return e.name + ': ' + e.message; } })()"))
            .get<std::string>();
    }
    // Only requests the prelude's listener took while relayAway was false are recorded here.
    json requests() { return json::parse(run("requests")); }

    // Shared with the bridge through BridgeSetup; declared first, so it is destroyed after
    // bridge_.
    std::shared_ptr<ContextSink> sink_ = std::make_shared<ContextSink>();
    std::unique_ptr<Bridge> bridge_;
    JSCContext* context_ = nullptr;
    std::string origin_ = "https://studio.example";
};

// The assignments run as sloppy script, so writing to these properties fails silently; afterwards
// dialog.open and invoke are still functions, and quelm still names the same object after
// window.quelm = null.
TEST_F(PageScript, DefinesTheGlobalWithItsGroupsAndAReadOnlyDialogMember) {
    EXPECT_EQ(json::parse(run("Object.keys(quelm)")),
              json({"invoke", "app", "path", "event", "window", "units", "webview", "webviewWindow", "testing",
                    "resources", "image", "menu", "tray", "dialog"}));
    run("quelm.dialog = null; window.quelm = null; quelm.invoke = null;");
    EXPECT_EQ(run("typeof quelm.dialog.open + typeof quelm.invoke"), R"("functionfunction")");
}

// All four calls have settled by the time results() is read, since the relay answers within the
// dispatch. The bytes field of the second request holds the typed array encoded by the prelude's
// btoa.
TEST_F(PageScript, InvokeResolvesWithTheValueAndSendsBytesAsBase64) {
    run(R"(record(quelm.invoke("greet", { x: 1, t: "ä" }));
           record(quelm.invoke("greet", new Uint8Array([0, 1, 2, 255])));
           record(quelm.invoke("greet"));
           record(quelm.app.name());)");
    EXPECT_EQ(results(), json::parse(R"([{"value":{"x":1,"t":"ä"}},{"value":[0,1,2,255]},{"value":{}},{"value":"Quelm"}])"));
    EXPECT_EQ(requests()[1]["bytes"], "AAEC/w==");
}

// Four different refusals: dialog open is not granted, window title is granted but unavailable in
// this bridge, unknown has no permission, and greet is refused once the caller's origin no longer
// matches.
TEST_F(PageScript, RefusalsAndShellErrorsRejectTheCall) {
    run(R"(record(quelm.dialog.open());
           record(quelm.window.title());
           record(quelm.invoke("unknown")))");
    origin_ = "https://elsewhere.example";
    run(R"(record(quelm.invoke("greet", {})))");
    EXPECT_EQ(results(), json::parse(R"([{"error":"Command plugin:dialog|open not allowed by ACL"},
                                         {"error":"Command plugin:window|title is not available here"},
                                         {"error":"Command unknown not allowed by ACL"},
                                         {"error":"Command greet not allowed by ACL"}])"));
}

// A cyclic object, a function, a BigInt and a non-string command each reject before any request
// event is dispatched, so requests stays empty.
TEST_F(PageScript, ValuesThatCannotBeSerialisedRejectAtOnceAndSendNothing) {
    run(R"(const cyclic = {}; cyclic.self = cyclic;
           record(quelm.invoke("greet", cyclic));
           record(quelm.invoke("greet", () => 1));
           record(quelm.invoke("greet", { n: 10n }));
           record(quelm.invoke(42, {}));)");
    json r = results();
    ASSERT_EQ(r.size(), 4u);
    for (const auto& entry : r) EXPECT_TRUE(entry.contains("error")) << entry;
    EXPECT_TRUE(requests().empty());
}

// With relayAway set nobody calls preventDefault, so the request counts as not taken and a retry
// is queued through the prelude's setTimeout. The first retry runs with the relay back and
// resolves with n:1; for the second the relay stays away, and runTasks keeps draining retries
// queued while it runs until the call rejects.
TEST_F(PageScript, ARequestNobodyTookGoesAgainAndInTheEndIsRejected) {
    run(R"(relayAway = true; record(quelm.invoke("greet", { n: 1 })))");
    EXPECT_TRUE(requests().empty());
    run("relayAway = false; runTasks()");
    run(R"(relayAway = true; record(quelm.invoke("greet", { n: 2 })); runTasks())");
    EXPECT_EQ(requests().size(), 1u);  // taken once, the other never
    EXPECT_EQ(results(), json::parse(R"([{"value":{"n":1}},
                                         {"error":"The bridge cannot be reached from this document"}])"));
}

// listen resolves to the stop function; emit goes through the bridge and comes back as a
// quelm-bridge-event via ContextSink. After stop, emitting fertig again adds nothing to got, and
// all four emit and stop calls resolve to null.
TEST_F(PageScript, ListenersReceiveEmittedEventsUntilTheyStop) {
    run(R"(var got = [];
           var stop = null;
           quelm.event.listen("fertig", (e) => got.push(e.payload)).then((f) => { stop = f; });)");
    run(R"(record(quelm.event.emit("fertig", { n: 1 }));
           record(quelm.event.emit("anders", 2));)");
    EXPECT_EQ(json::parse(run("got")), json::parse(R"([{"n":1}])"));
    run(R"(record(stop()); record(quelm.event.emit("fertig", 3));)");
    EXPECT_EQ(json::parse(run("got")), json::parse(R"([{"n":1}])"));
    EXPECT_EQ(results(), json::parse(R"([{"value":null},{"value":null},{"value":null},{"value":null}])"));
}

// A 2 by 1 image takes 8 bytes; the picture arrives with a numeric rid and a close method.
TEST_F(PageScript, AnImageGivesBackItsSizeAndItsPixelsAsBytes) {
    run(R"(var picture = null;
           quelm.image.fromRgba(new Uint8Array([1, 2, 3, 4, 200, 201, 202, 255]), 2, 1).then((p) => { picture = p; });)");
    EXPECT_EQ(run("typeof picture.rid + typeof picture.close"), R"("numberfunction")");
    run(R"(record(picture.size());
           picture.rgba().then((bytes) => results.push({ type: bytes.constructor.name, value: Array.from(bytes) }));
           record(quelm.image.fromRgba([1, 2, 3, 4], 1, 1));)");
    EXPECT_EQ(results(), json::parse(R"([{"value":{"width":2,"height":1}},
                                         {"type":"Uint8Array","value":[1,2,3,4,200,201,202,255]},
                                         {"error":"TypeError: quelm.image: the pixels must be an ArrayBuffer, a typed array or a DataView"}])"));
    // requests()[0] is the fromRgba call, whose pixels are sent as base64 text.
    EXPECT_EQ(requests()[0]["payload"]["rgba"], "AQIDBMjJyv8=");
    // The answer travelled as base64, not as a JSON array of numbers.
    run("record(picture.close()); record(picture.size());");
    json after = results();
    // after[3] is the close result and after[4] the size call on the closed image, which names
    // resource 1, the image's own number.
    EXPECT_EQ(after[3], json({{"value", nullptr}}));
    EXPECT_TRUE(after[4]["error"].get<std::string>().ends_with("this page has no resource 1."));
}

// Builds a plain item and a check item, a menu from both, then reads the menu's items back.
TEST_F(PageScript, AClickOnAnItemRunsItsActionWithItsIdAndState) {
    run(R"(var clicks = [];
           var items = null;
           Promise.all([quelm.menu.item({ id: "neu", text: "Neu", action: (e) => clicks.push(e) }),
                        quelm.menu.check({ id: "raster", text: "Raster", checked: true, action: (e) => clicks.push(e) })])
             .then((made) => quelm.menu.create(made))
             .then((menu) => menu.items())
             .then((list) => { items = list; });)");
    EXPECT_EQ(json::parse(run("items.map((i) => [i.id, i.kind])")), json::parse(R"([["neu","item"],["raster","check"]])"));
    std::vector<std::string> model_ids;
    // The predicate always returns false, so find visits every resource and collects the id of
    // each menu entry.
    bridge_->resources().find([&](const Resource& r) {
        if (const auto* entry = dynamic_cast<const MenuEntryResource*>(&r)) model_ids.push_back(entry->entry().id());
        return false;
    });
    ASSERT_EQ(model_ids.size(), 2u);
    // Each id stands for a click from the shell; the action gets the item's id, and only the check
    // item gets a checked state.
    for (const auto& id : model_ids) ASSERT_TRUE(bridge_->menu_item_clicked(id));
    EXPECT_EQ(json::parse(run("clicks.map((c) => [c.id, c.checked === undefined ? null : c.checked])")),
              json::parse(R"([["neu",null],["raster",true]])"));
    run(R"(record(items[1].isChecked()))");
    EXPECT_EQ(results(), json::parse(R"([{"value":true}])"));
}

// A valid tray call and two bad ones: the bad ones send nothing, while the valid one first listens
// to the tray event channel and only then asks for the tray.
TEST_F(PageScript, ATrayIconIsAskedForWithResourceNumbersAfterItsEventsAreListenedTo) {
    run(R"(var picture = null;
           quelm.image.fromRgba(new Uint8Array([1, 2, 3, 4]), 1, 1).then((p) => { picture = p; });)");
    run(R"(record(quelm.tray.create({ id: "s", icon: picture, menu: 7, title: "T", onEvent: () => {} }));
           record(quelm.tray.create({ icon: "bild" }));
           record(quelm.tray.create({ onEvent: 1 }));)");
    json sent = requests();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[1]["cmd"], "plugin:event|listen");
    EXPECT_EQ(sent[1]["payload"], json({{"event", "quelm://tray"}}));
    EXPECT_EQ(sent[2]["cmd"], "plugin:tray|new");
    // sent[0] is the fromRgba request; in the tray request the icon resource is replaced by its
    // rid and onEvent is not sent.
    EXPECT_EQ(sent[2]["payload"], json({{"id", "s"}, {"icon", json::parse(run("picture.rid"))}, {"menu", 7}, {"title", "T"}}));
    // This bridge has no tray: the shell's answer reaches the page.
    EXPECT_EQ(results(), json::parse(R"([{"error":"TypeError: quelm.tray: onEvent must be a function"},
                                         {"error":"TypeError: quelm.tray: the icon must be a resource or its number"},
                                         {"error":"Command plugin:tray|new is not available here"}])"));
}

// Values are multiplied by the scale to become physical and divided to become logical: 100.5 by 2
// gives 201 and 50 gives 100; 300 and -150 by 1.5 give 200 and -100; 1 by 1.25 comes out as 1. A
// value already in the target unit is returned unchanged.
TEST_F(PageScript, ScreenUnitsConvertByTheScaleFactor) {
    EXPECT_EQ(json::parse(run(R"([
        quelm.units.toPhysical(quelm.units.logicalSize(100.5, 50), 2),
        quelm.units.toLogical(quelm.units.physicalPosition(300, -150), 1.5),
        quelm.units.toPhysical(quelm.units.logicalPosition(1, 1), 1.25),
        quelm.units.toLogical(quelm.units.logicalSize(3, 4), 2),
        quelm.units.toPhysical(quelm.units.physicalSize(7, 8), 3)])")),
              json::parse(R"([{"unit":"physical","width":201,"height":100},{"unit":"logical","x":200,"y":-100},
                              {"unit":"physical","x":1,"y":1},{"unit":"logical","width":3,"height":4},
                              {"unit":"physical","width":7,"height":8}])"));
    // Writing to width is silently ignored in sloppy script, so the value stays 1.
    EXPECT_EQ(run("const s = quelm.units.physicalSize(1, 2); s.width = 9; s.width"), "1");
    // A string coordinate, NaN, a scale of 0 or -1, a missing scale and an object without a unit
    // are each thrown as TypeError.
    for (const char* bad : {"quelm.units.physicalSize('1', 2)", "quelm.units.logicalPosition(0, NaN)",
                            "quelm.units.toLogical(quelm.units.physicalSize(1, 2), 0)",
                            "quelm.units.toLogical(quelm.units.physicalSize(1, 2), -1)",
                            "quelm.units.toPhysical(quelm.units.logicalSize(1, 2))",
                            "quelm.units.toPhysical({ width: 1, height: 2 }, 1)"})
        EXPECT_TRUE(thrown(bad).starts_with("TypeError: quelm.units: ")) << bad << ": " << thrown(bad);
}

// The handler receives every command in place of the relay: a thrown string becomes the rejection,
// and a returned promise is awaited.
TEST_F(PageScript, ATestHandlerTakesThePlaceOfTheBridgeUntilCleared) {
    run(R"(var seen = [];
           quelm.testing.replaceBridge((command, args) => {
             seen.push([command, args]);
             if (command === "plugin:window|available_monitors")
               return [{ name: "X", position: { x: 0, y: 0 }, size: { width: 1920, height: 1080 },
                         work_area: null, scale_factor: 2 }];
             if (command === "plugin:window|cursor_position") throw "kein Zeiger";
             return Promise.resolve("vom Doppel");
           });
           record(quelm.window.monitors());
           record(quelm.window.pointer());
           record(quelm.invoke("greet", { n: 1 }));
           record(quelm.invoke("greet", new Uint8Array([7, 8])));)");
    EXPECT_TRUE(requests().empty());
    // Monitor data from the handler is shaped as it is for the bridge: positions and sizes gain a
    // physical unit, snake_case fields become camelCase.
    EXPECT_EQ(results(), json::parse(R"([
        {"value":[{"name":"X","position":{"unit":"physical","x":0,"y":0},
                   "size":{"unit":"physical","width":1920,"height":1080},"workArea":null,"scaleFactor":2}]},
        {"error":"kein Zeiger"},{"value":"vom Doppel"},{"value":"vom Doppel"}])"));
    // seen[3] holds the fourth call's arguments: the Uint8Array itself, not base64; JSON.stringify
    // writes a typed array with index keys.
    EXPECT_EQ(run("JSON.stringify(seen[3][1]) + (seen[3][1] instanceof Uint8Array)"), R"("{\"0\":7,\"1\":8}true")");

    // After clear both calls reach the relay again; their results are entries 4 and 5.
    run(R"(quelm.testing.clear(); record(quelm.invoke("greet", { n: 2 })); record(quelm.app.name());)");
    EXPECT_EQ(requests().size(), 2u);
    EXPECT_EQ(results()[4], json::parse(R"({"value":{"n":2}})"));
    EXPECT_EQ(results()[5], json::parse(R"({"value":"Quelm"})"));
}

// fakeWindows sets the window labels and the caller's own window, neben; window and web view lists
// are answered from it, while the title call in the first run has no handler yet and rejects.
TEST_F(PageScript, FakeWindowsAnswerTheListsAndNameTheCallersOwnWindow) {
    // Answers settle in different turns; each is kept under its name.
    run(R"(var seen = [];
           var got = {};
           const keep = (name, promise) =>
             promise.then((value) => { got[name] = { value }; }, (error) => { got[name] = { error: String(error) }; });
           quelm.testing.fakeWindows(["haupt", "neben"], "neben");
           keep("windows", quelm.window.all());
           keep("webviews", quelm.webview.all());
           keep("unanswered", quelm.window.title());)");
    // The handler receives the labels: the caller's own window for title and current, haupt for
    // get("haupt"). size fails unit conversion because "ok" has no width, and position of an
    // unknown label rejects before the handler, so seen has three entries.
    run(R"(quelm.testing.replaceBridge((command, args) => { seen.push([command, args]); return "ok"; });
           keep("title", quelm.window.title());
           keep("other", quelm.webviewWindow.get("haupt").window.isMaximized());
           keep("nonsense", quelm.webviewWindow.current().webview.size());
           keep("missing", quelm.webview.position("fort"));
           keep("all", quelm.webviewWindow.all().then((all) => all.map((w) => w.label)));)");
    EXPECT_TRUE(requests().empty());
    EXPECT_EQ(json::parse(run("got")), json::parse(R"({
        "windows": {"value": ["haupt", "neben"]},
        "webviews": {"value": [{"label": "haupt", "windowLabel": "haupt"}, {"label": "neben", "windowLabel": "neben"}]},
        "unanswered": {"error": "Command plugin:window|title has no answer from the test doubles"},
        "title": {"value": "ok"},
        "other": {"value": "ok"},
        "nonsense": {"error": "TypeError: quelm.units: width must be a finite number"},
        "missing": {"error": "Command plugin:webview|webview_position: there is no web view \"fort\"."},
        "all": {"value": ["haupt", "neben"]}})"));
    EXPECT_EQ(json::parse(run("seen")), json::parse(R"([["plugin:window|title",{"label":"neben"}],
        ["plugin:window|is_maximized",{"label":"haupt"}],["plugin:webview|webview_size",{"label":"neben"}]])"));
    // An own window not in the list, an empty list, a non-string label and a handler that is not a
    // function are each thrown as TypeError.
    for (const char* bad : {R"(quelm.testing.fakeWindows(["a"], "b"))", "quelm.testing.fakeWindows([])",
                            "quelm.testing.fakeWindows(['a', 1])", R"(quelm.testing.replaceBridge("nein"))"})
        EXPECT_TRUE(thrown(bad).starts_with("TypeError: quelm.testing.")) << bad << ": " << thrown(bad);
}

}  // namespace
}  // namespace shell
