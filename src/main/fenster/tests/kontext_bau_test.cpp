// The configuration thread: the builder runs on a thread of its own with an
// 8 MiB stack, and a thread that cannot start or a builder that fails ends
// the process with status 101 and its lines on the standard error stream.
#include <gtest/gtest.h>

#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <ostream>
#include <string>

#include "huelle/kontext_bau.hpp"

namespace quelm::huelle {
namespace {

constexpr int BAUER_LIEF = 7;

// A builder that must not run: it ends the process with a status of its own.
result::Result<AppKontext, std::string> darf_nicht_laufen() { _exit(BAUER_LIEF); }

template <int Fehler>
int faden_start_scheitert(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*) {
    return Fehler;
}

struct StartFehler {
    FadenStarter starten;
    const char* meldung;  // a regular expression for the whole line
};

void PrintTo(const StartFehler& fall, std::ostream* aus) { *aus << fall.meldung; }

class FadenStartScheitert : public ::testing::TestWithParam<StartFehler> {};

TEST_P(FadenStartScheitert, EndetMit101UndDerSystemmeldung) {
    const StartFehler& fall = GetParam();
    EXPECT_EXIT(kontext_bauen(darf_nicht_laufen, fall.starten), ::testing::ExitedWithCode(101),
                std::string("^unable to create thread with 8MiB stack: ") + fall.meldung + "\n$");
}

INSTANTIATE_TEST_SUITE_P(
    Systemfehler, FadenStartScheitert,
    ::testing::Values(
        StartFehler{faden_start_scheitert<EAGAIN>, "Resource temporarily unavailable \\(os error 11\\)"},
        StartFehler{faden_start_scheitert<EPERM>, "Operation not permitted \\(os error 1\\)"},
        StartFehler{faden_start_scheitert<EINVAL>, "Invalid argument \\(os error 22\\)"}));

TEST(KontextBau, ScheiternderBauerEndetMit101NachSeinerEigenenZeile) {
    auto scheitert = [] { return result::Result<AppKontext, std::string>(result::err("Version 0.x ungueltig")); };
    EXPECT_EXIT(kontext_bauen(scheitert, pthread_create), ::testing::ExitedWithCode(101),
                "^thread 'kontext-bau' failed: Version 0.x ungueltig\n"
                "the generated configuration failed during its creation\n$");
}

struct FadenBefund {
    bool eigener_faden = false;
    std::size_t stapel = 0;
    std::string name;
};

FadenBefund diesen_faden_ansehen(pthread_t haupt) {
    FadenBefund befund;
    befund.eigener_faden = !pthread_equal(pthread_self(), haupt);
    pthread_attr_t attribute;
    if (pthread_getattr_np(pthread_self(), &attribute) == 0) {
        pthread_attr_getstacksize(&attribute, &befund.stapel);
        pthread_attr_destroy(&attribute);
    }
    char name[16] = {};
    if (pthread_getname_np(pthread_self(), name, sizeof name) == 0) befund.name = name;
    return befund;
}

// The system's default stack is often 8 MiB as well; a smaller default for
// the time of a test shows that the thread asks for its own size.
class KleinerStandardstapel : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(pthread_getattr_default_np(&vorher_), 0);
        pthread_attr_t klein;
        pthread_attr_init(&klein);
        pthread_attr_setstacksize(&klein, 1024 * 1024);
        ASSERT_EQ(pthread_setattr_default_np(&klein), 0);
        pthread_attr_destroy(&klein);
    }
    void TearDown() override {
        pthread_setattr_default_np(&vorher_);
        pthread_attr_destroy(&vorher_);
    }

private:
    pthread_attr_t vorher_;
};

TEST_F(KleinerStandardstapel, BauerLaeuftAufEigenemFadenMitAchtMiBStapelUndSeinErgebnisKommtZurueck) {
    const pthread_t haupt = pthread_self();
    FadenBefund befund;
    auto bauer = [&]() -> result::Result<AppKontext, std::string> {
        befund = diesen_faden_ansehen(haupt);
        auto kontext = kontext_erzeugen();
        if (kontext) kontext->konfiguration.produktname = "vom Bauer";
        return kontext;
    };
    AppKontext kontext = kontext_bauen(bauer, pthread_create);
    EXPECT_TRUE(befund.eigener_faden);
    EXPECT_GE(befund.stapel, KONTEXT_STAPEL);
    EXPECT_EQ(befund.name, "kontext-bau");
    EXPECT_EQ(kontext.konfiguration.produktname, "vom Bauer");
}

TEST(KontextBau, OhneAngabenBautErDieEingebauteKonfiguration) {
    auto erwartet = kontext_erzeugen();
    ASSERT_TRUE(erwartet) << erwartet.error();
    AppKontext kontext = kontext_bauen();
    EXPECT_EQ(kontext.konfiguration.kennung, erwartet->konfiguration.kennung);
    EXPECT_EQ(kontext.konfiguration.frontend.href(), erwartet->konfiguration.frontend.href());
    EXPECT_EQ(kontext.zugriff.allowed_count(), erwartet->zugriff.allowed_count());
}

}  // namespace
}  // namespace quelm::huelle
