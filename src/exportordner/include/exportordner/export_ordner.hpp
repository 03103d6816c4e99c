// The export folder as the page sees it.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "shell/app_handle.hpp"

namespace quelm::exportordner {

struct ExportOrdner {
    std::string name;  // last component of the folder, or "Downloads"
    std::string pfad;  // the full path, or empty without a current folder

    friend bool operator==(const ExportOrdner&, const ExportOrdner&) = default;
};

// {"name":…,"pfad":…}: name first.
nlohmann::ordered_json als_json(const ExportOrdner& ordner);

ExportOrdner ordner_info(const shell::AppHandle& app);

// The body of the page command `exportordner_lesen`; never fails.
ExportOrdner exportordner_lesen(const shell::AppHandle& app);

}  // namespace quelm::exportordner
