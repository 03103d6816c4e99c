#include "chatapps/chatapp.hpp"

#include <nlohmann/json.hpp>

namespace quelm::chatapps {

std::string_view weg_text(Weg weg) {
    switch (weg) {
        case Weg::konfig: return "konfig";
        case Weg::befehl: return "befehl";
        case Weg::browser: return "browser";
    }
    return "konfig";
}

namespace {

// ordered_json keeps the record's own key order, which the page relies on.
nlohmann::ordered_json als_wert(const ChatApp& app) {
    nlohmann::ordered_json wert = nlohmann::ordered_json::object();
    wert["id"] = app.id;
    wert["name"] = app.name;
    wert["gefunden"] = app.gefunden;
    wert["eingetragen"] = app.eingetragen;
    wert["weg"] = weg_text(app.weg);
    wert["hinweis"] = app.hinweis;
    return wert;
}

// The texts are program-made or U+FFFD-cleaned, but the replace handler
// guarantees that serialising never throws.
std::string kompakt(const nlohmann::ordered_json& wert) {
    return wert.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace

std::string als_json(const ChatApp& app) { return kompakt(als_wert(app)); }

std::string als_json(const std::vector<ChatApp>& apps) {
    nlohmann::ordered_json liste = nlohmann::ordered_json::array();
    for (const ChatApp& app : apps) liste.push_back(als_wert(app));
    return kompakt(liste);
}

}  // namespace quelm::chatapps
