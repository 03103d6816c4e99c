/*
 * Helpers that turn WebKit's asynchronous calls into blocking ones for tests. Each one starts a
 * call, then drives the default GLib main context through spin_until until a flag, set by the
 * completion callback or a signal handler, turns true. evaluate and load_html keep that flag on
 * their own stack frame and pass its address as user data. show_view builds the window and view
 * that the other helpers act on.
 */
#include "web_view_fixture.hpp"

#include <chrono>

namespace shell::gtk::testing {

// The deadline comes from the steady clock, so changes to the wall clock do not shorten or stretch
// the wait.
bool spin_until(const std::function<bool()>& done, int seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        // With FALSE, the iteration returns at once and reports whether it dispatched anything;
        // when it did not, the 1 ms sleep keeps the loop from spinning at full speed.
        if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
    }
    return true;
}

// The text is the value's string form, or "error: " followed by the message when the script
// failed.
std::string evaluate(WebKitWebView* view, const std::string& script) {
    struct Outcome {
        bool done = false;
        std::string text;
    } outcome;
    webkit_web_view_evaluate_javascript(
        view, script.c_str(), -1, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* out = static_cast<Outcome*>(data);
            GError* error = nullptr;
            JSCValue* value =
                webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
            if (value) {
                char* text = jsc_value_to_string(value);
                out->text = text ? text : "";
                g_free(text);
                g_object_unref(value);
            } else if (error) {
                out->text = std::string("error: ") + error->message;
                g_error_free(error);
            }
            out->done = true;
        },
        &outcome);
    // The outcome of spin_until is ignored, so on timeout the returned text is whatever was set by
    // then, which is empty.
    spin_until([&] { return outcome.done; });
    return outcome.text;
}

bool load_html(WebKitWebView* view, const std::string& html, const std::string& base_uri) {
    bool finished = false;
    // The unary plus turns the captureless lambda into a plain function pointer, which G_CALLBACK
    // needs.
    auto id = g_signal_connect(view, "load-changed",
                               G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                                   if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(data) = true;
                               }),
                               &finished);
    webkit_web_view_load_html(view, html.c_str(), base_uri.c_str());
    bool ok = spin_until([&] { return finished; });
    // The handler is disconnected whether the load finished or timed out, so a later load-changed
    // signal does not write to `finished` after this frame is gone.
    g_signal_handler_disconnect(view, id);
    return ok;
}

ShownView show_view(WebKitUserContentManager* manager) {
    // The view is made through g_object_new so that the content manager can be given as a
    // construct property.
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", manager, nullptr));
    auto* window = GTK_WINDOW(gtk_window_new());
    gtk_window_set_default_size(window, 400, 300);
    gtk_window_set_child(window, GTK_WIDGET(view));
    gtk_window_present(window);
    return {window, view};
}

}  // namespace shell::gtk::testing
