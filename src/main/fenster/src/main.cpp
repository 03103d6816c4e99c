// Quelm: one window around the Kalmwerde Studio web application.
#include <cstdio>
#include <cstdlib>

#include "hauptfenster.hpp"
#include "huelle/befehle.hpp"
#include "huelle/kontext_bau.hpp"
#include "start.hpp"

int main() {
    using namespace quelm::huelle;
    shell::Builder builder;
    // Handlers are registered before the context exists; the application is built only after
    // kontext_bauen.
    builder.plugin(shell::dialog_plugin())
        .on_menu_event(menue_ereignis)
        .invoke_handler([](shell::PageCall aufruf) { return befehle_verteilen(std::move(aufruf)); })
        .setup(einrichten)
        .on_window_event(fenster_ereignis);

    // kontext_bauen ends the process itself on failure, so no check follows.
    AppKontext kontext = kontext_bauen();
    shell::AppContext shell_kontext{app_info(kontext), kontext.konfiguration.frontend,
                                    std::move(kontext.zugriff),
                                    {kontext.seitenskripte.begin(), kontext.seitenskripte.end()}};
    auto app = std::move(builder).build(std::move(shell_kontext));
    // A failed build exits with 101, the same status the context builder uses.
    if (!app) {
        std::fprintf(stderr, "App-Hülle konnte nicht starten: %s\n", app.error().message.c_str());
        return 101;
    }
    // Run events go to app_ereignis, which reacts only to a reopen.
    app->run(app_ereignis);
}
