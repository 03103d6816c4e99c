// The bridge as the program builds it, with its own access list, on a
// display-free application; and the production server's page that calls it.
#pragma once

#include <memory>
#include <string>

#include "huelle/app_kontext.hpp"
#include "shell/bridge/bridge.hpp"
#include "shell/dedicated_main_thread.hpp"
#include "shell/path_resolver.hpp"

namespace bench {

class ProductionPage final : public shell::WebViewAddress {
public:
    result::Result<std::string, std::string> current_address() const override {
        return std::string("https://studio.kalmwerde.ch/projekt");
    }
};

inline shell::AppHandle display_free_app() {
    return shell::AppHandle::create({std::make_shared<shell::FixedPathResolver>(
                                         shell::FixedPathResolver::Folders{"/home/u", "/home/u/Downloads", {}, {}}),
                                     std::make_shared<shell::DedicatedMainThread>(), nullptr, nullptr})
        .value();
}

struct ProgramBridge {
    explicit ProgramBridge(quelm::huelle::AppKontext kontext = quelm::huelle::kontext_erzeugen().value())
        : app(display_free_app()),
          bridge(shell::BridgeSetup{app, std::move(kontext.zugriff), kontext.konfiguration.frontend,
                                    quelm::huelle::app_info(kontext), nullptr, nullptr, nullptr}) {}

    shell::AppHandle app;
    shell::Bridge bridge;
};

}  // namespace bench
