/*
 * Answers whether the entry is present, asking simdjson first and the strict reader only when
 * simdjson gives no answer.
 */
#include "json_schnell.hpp"

#include <simdjson.h>

#include "chatapps/erkennen.hpp"
#include "chatapps/json_konfig.hpp"
#include "json_strikt.hpp"
#include "text/utf8.hpp"
#include "text/white_space.hpp"

namespace quelm::chatapps {

namespace {

// Like the strict reader, the last of several `mcpServers` members decides.
bool eintrag_in_wurzel(simdjson::dom::object wurzel) {
    bool antwort = false;
    for (const simdjson::dom::key_value_pair feld : wurzel) {
        if (feld.key != "mcpServers") continue;
        // Each mcpServers member resets the answer, so the last one decides:
        // {"mcpServers":{"x":1},"mcpServers":5} gives false.
        antwort = false;
        simdjson::dom::object mcp;
        if (feld.value.get_object().get(mcp) != simdjson::SUCCESS) continue;
        for (const simdjson::dom::key_value_pair eintrag : mcp) {
            if (eintrag.key == SERVER_SCHLUESSEL) {
                antwort = true;
                break;
            }
        }
    }
    return antwort;
}

}  // namespace

std::optional<bool> eintrag_simdjson(const Dateiinhalt& inhalt) {
    const std::string_view text = inhalt.text();
    // Blank text and a leading byte-order mark follow the strict reader's
    // rules, which simdjson does not know.
    if (text::is_blank(text)) return false;
    // A byte-order mark is left to the strict reader.
    if (text.starts_with("\xEF\xBB\xBF")) return std::nullopt;

    simdjson::dom::parser parser;
    // Texts nested deeper than JSON_TIEFE_MAX fail here and go to the strict reader.
    if (parser.allocate(text.size(), JSON_TIEFE_MAX) != simdjson::SUCCESS) return std::nullopt;
    simdjson::dom::element wurzel;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    // false parses in place, relying on the reserve behind the text rather than a padded copy.
    if (parser.parse(bytes, text.size(), false).get(wurzel) != simdjson::SUCCESS) {
        return std::nullopt;
    }
    simdjson::dom::object objekt;
    // A valid root that is not an object holds no entry.
    if (wurzel.get_object().get(objekt) != simdjson::SUCCESS) return false;
    return eintrag_in_wurzel(objekt);
}

bool eintrag_im_inhalt(const Dateiinhalt& inhalt) {
    if (const auto antwort = eintrag_simdjson(inhalt)) return *antwort;
    // When the strict reader refuses the text as well, the answer is false.
    return eintrag_streng(inhalt.text()).value_or(false);
}

}  // namespace quelm::chatapps
