// A bare web view in a window, with a main loop the test drives, for tests
// of the WebKit side of the shell. Needs a display (the test command runs
// under Xvfb).
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <functional>
#include <string>

namespace shell::gtk::testing {

// Iterates the default main context until `done` holds or the guard of
// `seconds` runs out; answers whether `done` held.
bool spin_until(const std::function<bool()>& done, int seconds = 20);

// Runs `script` in the page's world of the main frame and returns its value
// as text (empty on error).
std::string evaluate(WebKitWebView* view, const std::string& script);

// Loads `html` as if it came from `base_uri` and waits for the load to end.
bool load_html(WebKitWebView* view, const std::string& html, const std::string& base_uri);

struct ShownView {
    GtkWindow* window;
    WebKitWebView* view;
};
// A window with a web view using `manager`; the window is destroyed by the caller.
ShownView show_view(WebKitUserContentManager* manager);

}  // namespace shell::gtk::testing
