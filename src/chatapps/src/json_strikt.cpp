#include "json_strikt.hpp"

#include <cmath>
#include <string>

#include "chatapps/erkennen.hpp"
#include "chatapps/json_konfig.hpp"
#include "json_leser.hpp"
#include "text/utf8.hpp"
#include "text/white_space.hpp"

namespace quelm::chatapps {

namespace {

using nlohmann::json;

// Puts the program's limits on numbers in front of another SAX handler.
template <class Innen>
class Begrenzt {
public:
    explicit Begrenzt(Innen& innen) : innen_(innen) {}

    bool null() { return innen_.null(); }
    bool boolean(bool b) { return innen_.boolean(b); }
    bool number_integer(json::number_integer_t n) { return innen_.number_integer(n); }
    bool number_unsigned(json::number_unsigned_t n) { return innen_.number_unsigned(n); }
    // Out of range a number would turn into infinity and be written back as
    // null: such a file is not read at all.
    bool number_float(json::number_float_t n, const json::string_t& s) {
        return std::isfinite(n) && innen_.number_float(n, s);
    }
    bool string(json::string_t& s) { return innen_.string(s); }
    bool start_object(std::size_t n) { return innen_.start_object(n); }
    bool key(json::string_t& s) { return innen_.key(s); }
    bool end_object() { return innen_.end_object(); }
    bool start_array(std::size_t n) { return innen_.start_array(n); }
    bool end_array() { return innen_.end_array(); }

private:
    Innen& innen_;
};

// Answers the entry question while the parser runs, keeping no values.
// Like the tree, a key that occurs twice counts by its last occurrence.
class Eintragssucher {
public:
    bool null() { return wert(); }
    bool boolean(bool) { return wert(); }
    bool number_integer(json::number_integer_t) { return wert(); }
    bool number_unsigned(json::number_unsigned_t) { return wert(); }
    bool number_float(json::number_float_t, const json::string_t&) { return wert(); }
    bool string(json::string_t&) { return wert(); }
    bool start_object(std::size_t) {
        if (tiefe_ == 0) wurzel_ist_objekt_ = true;
        if (tiefe_ == 1 && mcp_folgt_) {
            antwort_ = false;
            in_mcp_ = true;
        }
        return hinein();
    }
    bool key(json::string_t& s) {
        if (tiefe_ == 1) mcp_folgt_ = s == "mcpServers";
        if (tiefe_ == 2 && in_mcp_ && s == SERVER_SCHLUESSEL) antwort_ = true;
        return true;
    }
    bool end_object() {
        --tiefe_;
        if (tiefe_ == 1) in_mcp_ = false;
        return true;
    }
    bool start_array(std::size_t) {
        if (tiefe_ == 1 && mcp_folgt_) antwort_ = false;
        return hinein();
    }
    bool end_array() {
        --tiefe_;
        return true;
    }
    bool antwort() const { return wurzel_ist_objekt_ && antwort_; }

private:
    bool hinein() {
        ++tiefe_;
        mcp_folgt_ = false;
        return true;
    }
    // A scalar that stands where `mcpServers`' value belongs replaces an
    // earlier object of that name.
    bool wert() {
        if (tiefe_ == 1 && mcp_folgt_) antwort_ = false;
        mcp_folgt_ = false;
        return true;
    }

    std::size_t tiefe_ = 0;
    bool wurzel_ist_objekt_ = false;
    bool mcp_folgt_ = false;
    bool in_mcp_ = false;
    bool antwort_ = false;
};

// The nesting limit keeps every value shallow enough for the recursive
// writer, copy and comparison.
template <class Handler>
bool strikt_lesen(std::string_view text, Handler& handler) {
    Begrenzt<Handler> begrenzt(handler);
    return JsonLeser(text, begrenzt, JSON_TIEFE_MAX).lesen();
}

}  // namespace

std::optional<json> json_parsen(std::string_view text) {
    if (text::is_blank(text)) return json::object();
    json wert;
    nlohmann::detail::json_sax_dom_parser<json> baum(wert, false);
    if (!strikt_lesen(text, baum)) return std::nullopt;
    return wert;
}

bool eingetragen_im_wert(const json& wert) {
    if (!wert.is_object()) return false;
    const auto mcp = wert.find("mcpServers");
    return mcp != wert.end() && mcp->is_object() && mcp->contains(SERVER_SCHLUESSEL);
}

std::optional<bool> eintrag_streng(std::string_view text) {
    if (text::is_blank(text)) return false;
    Eintragssucher sucher;
    if (!strikt_lesen(text, sucher)) return std::nullopt;
    return sucher.antwort();
}

}  // namespace quelm::chatapps
