/*
 * Parses and prints semantic versions by splitting from the outside in: first the build metadata
 * after the first '+', then the pre-release part after the first '-' in what remains, then the
 * three dot-separated numbers. Numbers reject empty parts, non-digits, leading zeros and values
 * past 64 bits. Identifiers allow only [0-9A-Za-z-] and no empty parts. text() joins the parts
 * back, so a parsed version prints as its input.
 */
#include "huelle/semver.hpp"

#include <limits>

namespace quelm::huelle {
namespace {

bool ziffer(char c) { return c >= '0' && c <= '9'; }
bool kennungszeichen(char c) {
    return ziffer(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
}
bool nur_ziffern(std::string_view s) {
    for (char c : s)
        if (!ziffer(c)) return false;
    return true;
}

result::Result<std::uint64_t, std::string> zahl(std::string_view s, const char* was) {
    if (s.empty() || !nur_ziffern(s)) return result::err(std::string(was) + " is not a number");
    // "0" itself is allowed; "01" is not.
    if (s.size() > 1 && s[0] == '0') return result::err(std::string(was) + " has a leading zero");
    std::uint64_t wert = 0;
    for (char c : s) {
        auto d = static_cast<std::uint64_t>(c - '0');
        // The check rejects before multiplying whenever wert·10 + d would pass the maximum. For
        // 18446744073709551616, the last step has wert 1844674407370955161 and d 6, which is above
        // (max − 6)/10 = 1844674407370955160. The same number ending in 5 just fits.
        if (wert > (std::numeric_limits<std::uint64_t>::max() - d) / 10)
            return result::err(std::string(was) + " is too large");
        wert = wert * 10 + d;
    }
    return wert;
}

// Dot-separated identifiers; numeric pre-release identifiers must not
// have leading zeros, build identifiers may.
result::Result<std::vector<std::string>, std::string> kennungen(std::string_view s, bool vorab) {
    std::vector<std::string> out;
    const char* was = vorab ? "pre-release identifier" : "build identifier";
    while (true) {
        auto punkt = s.find('.');
        std::string_view teil = s.substr(0, punkt);
        // An empty part fails here: a double dot as in "rc..1", a trailing dot, or nothing after
        // the sign.
        if (teil.empty()) return result::err(std::string("empty ") + was);
        for (char c : teil)
            if (!kennungszeichen(c)) return result::err(std::string(was) + " has a character other than [0-9A-Za-z-]");
        // Only all-digit pre-release parts are checked, so "01" fails but "0a" passes.
        if (vorab && nur_ziffern(teil) && teil.size() > 1 && teil[0] == '0')
            return result::err(std::string("numeric ") + was + " has a leading zero");
        out.emplace_back(teil);
        if (punkt == std::string_view::npos) return out;
        s.remove_prefix(punkt + 1);
    }
}

std::string verbunden(const std::vector<std::string>& teile) {
    std::string out;
    for (const auto& t : teile) out += (out.empty() ? "" : ".") + t;
    return out;
}

}  // namespace

result::Result<SemVer, std::string> SemVer::parse(std::string_view text) {
    SemVer v;
    std::string_view kern = text;
    // '+' is split off first so that a '-' inside build metadata, as in 1.0.0+build-5, is not
    // taken for a pre-release.
    if (auto plus = kern.find('+'); plus != std::string_view::npos) {
        auto build = kennungen(kern.substr(plus + 1), false);
        if (!build) return result::err(std::move(build).error());
        v.build = std::move(build).value();
        kern = kern.substr(0, plus);
    }
    if (auto minus = kern.find('-'); minus != std::string_view::npos) {
        auto vorab = kennungen(kern.substr(minus + 1), true);
        if (!vorab) return result::err(std::move(vorab).error());
        v.vorabversion = std::move(vorab).value();
        kern = kern.substr(0, minus);
    }
    std::uint64_t* felder[] = {&v.major, &v.minor, &v.patch};
    const char* namen[] = {"major version", "minor version", "patch version"};
    for (int i = 0; i < 3; ++i) {
        auto punkt = kern.find('.');
        if ((i < 2) != (punkt != std::string_view::npos))
            return result::err(std::string("a version has exactly three numbers: MAJOR.MINOR.PATCH"));
        auto n = zahl(kern.substr(0, punkt), namen[i]);
        if (!n) return result::err(std::move(n).error());
        *felder[i] = n.value();
        kern = punkt == std::string_view::npos ? std::string_view() : kern.substr(punkt + 1);
    }
    return v;
}

std::string SemVer::text() const {
    std::string out = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
    if (!vorabversion.empty()) out += "-" + verbunden(vorabversion);
    if (!build.empty()) out += "+" + verbunden(build);
    return out;
}

}  // namespace quelm::huelle
