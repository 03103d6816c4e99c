/*
 * Runs the configuration builder on a separate pthread with an 8 MiB stack and joins it, passing
 * the result back through a KontextAuftrag on the caller's stack. A rejected stack size, a thread
 * that cannot start or a failing builder ends the process with status 101 after a line on stderr.
 */
#include "huelle/kontext_bau.hpp"

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "text/os_error.hpp"

namespace quelm::huelle {
namespace {

struct KontextAuftrag {
    const KontextErzeuger* erzeugen;
    // Stays empty until the thread has run the builder; the caller reads it only after
    // pthread_join.
    std::optional<result::Result<AppKontext, std::string>> ergebnis;
};

void* kontext_faden(void* daten) {
    pthread_setname_np(pthread_self(), "kontext-bau");
    auto* auftrag = static_cast<KontextAuftrag*>(daten);
    auftrag->ergebnis = (*auftrag->erzeugen)();
    // A builder error prints its own line here first, so the caller's general line follows it on
    // stderr.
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
    return kontext_bauen([] { return kontext_erzeugen(); }, pthread_create);
}

AppKontext kontext_bauen(const KontextErzeuger& erzeugen, FadenStarter starten) {
    pthread_attr_t attribute;
    pthread_attr_init(&attribute);
    int fehler = pthread_attr_setstacksize(&attribute, KONTEXT_STAPEL);
    KontextAuftrag auftrag{&erzeugen, std::nullopt};
    pthread_t faden;
    // The thread is started only when the stack size was accepted; otherwise that error goes into
    // the abort message instead.
    if (fehler == 0) fehler = starten(&faden, &attribute, kontext_faden, &auftrag);
    pthread_attr_destroy(&attribute);
    if (fehler != 0) abbrechen("unable to create thread with 8MiB stack: " + text::os_error_text(fehler));
    pthread_join(faden, nullptr);
    // An empty ergebnis covers a starter that reports success without running the thread.
    if (!auftrag.ergebnis || !*auftrag.ergebnis) {
        abbrechen("the generated configuration failed during its creation");
    }
    return std::move(*auftrag.ergebnis).value();
}

}  // namespace quelm::huelle
