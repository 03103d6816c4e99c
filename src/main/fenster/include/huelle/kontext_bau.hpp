// The built-in configuration, built on a thread of its own with an 8 MiB
// stack while the main thread waits for it.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <functional>
#include <string>

#include "huelle/app_kontext.hpp"
#include "result/result.hpp"

namespace quelm::huelle {

using KontextErzeuger = std::function<result::Result<AppKontext, std::string>()>;
// pthread_create's shape, so that a start failure can be shown.
using FadenStarter = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

inline constexpr std::size_t KONTEXT_STAPEL = 8 * 1024 * 1024;

// Runs kontext_erzeugen on the context-building thread. Ends the process
// with status 101 when the thread cannot start or the configuration fails.
AppKontext kontext_bauen();

// The same with the builder and the thread start given, for tests of the
// failures.
AppKontext kontext_bauen(const KontextErzeuger& erzeugen, FadenStarter starten);

}  // namespace quelm::huelle
