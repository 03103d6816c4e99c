#include "start.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "exportordner/menue.hpp"
#include "hauptfenster.hpp"

namespace quelm::huelle {
namespace {

constexpr std::size_t KONTEXT_STAPEL = 8 * 1024 * 1024;

struct KontextAuftrag {
    std::optional<result::Result<AppKontext, std::string>> ergebnis;
};

void* kontext_faden(void* daten) {
    auto* auftrag = static_cast<KontextAuftrag*>(daten);
    auftrag->ergebnis = kontext_erzeugen();
    if (!*auftrag->ergebnis) {
        // The failing thread reports first, as a fatal error of its own.
        std::fprintf(stderr, "thread 'kontext-bau' failed: %s\n", auftrag->ergebnis->error().c_str());
    }
    return nullptr;
}

[[noreturn]] void abbrechen(const std::string& meldung) {
    std::fprintf(stderr, "%s\n", meldung.c_str());
    std::fflush(stderr);
    std::exit(101);
}

}  // namespace

AppKontext kontext_bauen() {
    pthread_attr_t attribute;
    pthread_attr_init(&attribute);
    pthread_attr_setstacksize(&attribute, KONTEXT_STAPEL);
    KontextAuftrag auftrag;
    pthread_t faden;
    int fehler = pthread_create(&faden, &attribute, kontext_faden, &auftrag);
    pthread_attr_destroy(&attribute);
    if (fehler != 0) {
        abbrechen(std::string("unable to create thread with 8MiB stack: ") + std::strerror(fehler));
    }
    pthread_setname_np(faden, "kontext-bau");
    pthread_join(faden, nullptr);
    if (!auftrag.ergebnis || !*auftrag.ergebnis) {
        abbrechen("the generated configuration failed during its creation");
    }
    return std::move(*auftrag.ergebnis).value();
}

result::Status<std::string> einrichten(shell::App& app) {
    const shell::AppHandle handle = app.handle();
    auto menue = exportordner::menue_bauen(handle);
    if (!menue) return result::err(menue.error().message);
    if (auto gesetzt = shell::set_app_menu(handle, *menue); !gesetzt) {
        return result::err(gesetzt.error().message);
    }
    if (auto gebaut = hauptfenster_bauen(handle); !gebaut) return result::err(gebaut.error().message);
    return result::ok_unit;
}

void app_ereignis(const shell::AppHandle& app, const shell::RunEvent& ereignis) {
    if (ereignis.kind != shell::RunEvent::Kind::Reopen) return;
    if (auto fenster = shell::get_window(app, std::string(HAUPTFENSTER))) {
        (void)fenster->show();
        (void)fenster->set_focus();
        return;
    }
    (void)hauptfenster_bauen(app);
}

}  // namespace quelm::huelle
