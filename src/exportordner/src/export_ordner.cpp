/*
 * Describes the current export folder for the page: ordner_info takes its last component as the
 * name and its full text as the path, and als_json emits "name" before "pfad".
 */
#include "exportordner/export_ordner.hpp"

#include "exportordner/gemerkter_ordner.hpp"
#include "exportordner/pfad_text.hpp"
#include "text/os_error.hpp"
#include "text/utf8.hpp"
#include "text/white_space.hpp"

namespace quelm::exportordner {

nlohmann::ordered_json als_json(const ExportOrdner& ordner) {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["name"] = ordner.name;
    json["pfad"] = ordner.pfad;
    return json;
}

ExportOrdner ordner_info(const shell::AppHandle& app) {
    const auto ordner = aktueller_ordner(app);
    const auto name = ordner ? letzte_komponente(*ordner) : std::nullopt;
    // With no folder at all the path is empty; a folder without a last component, such as the
    // root, is still named Downloads.
    return {name ? text::path_text(*name) : std::string("Downloads"), ordner ? text::path_text(*ordner) : std::string()};
}

ExportOrdner exportordner_lesen(const shell::AppHandle& app) { return ordner_info(app); }

}  // namespace quelm::exportordner
