/*
 * Implements Url on top of its stored scheme, credentials, host, port, path, query and fragment.
 * Parsing delegates to the detail parser and turns its failure into a ParseFailure message. href
 * joins the fields in URL order, and the getters give the standard's string forms of each field.
 */
#include "url/url.hpp"

#include "url_parser.hpp"

namespace url {

result::Result<Url, ParseFailure> Url::parse(std::string_view input, const Url* base) {
    auto parsed = detail::UrlParser::parse(input, base);
    if (!parsed) return result::err(ParseFailure{std::string(detail::describe(parsed.error()))});
    return std::move(*parsed);
}

bool Url::is_special() const { return detail::is_special_scheme(scheme_); }

std::string Url::href() const {
    std::string out = scheme_;
    out += ':';
    // Credentials and port are written only when a host exists. '@' follows when either credential
    // is nonempty, and ':' precedes the password only when it is nonempty.
    if (host_) {
        out += "//";
        if (!username_.empty() || !password_.empty()) {
            out += username_;
            if (!password_.empty()) {
                out += ':';
                out += password_;
            }
            out += '@';
        }
        out += *host_;
        if (port_) {
            out += ':';
            out += std::to_string(*port_);
        }
    }
    // Without this "web+demo:/.//not-a-host/" would come back with a host
    // when its serialisation is parsed again.
    if (!host_ && !opaque_path_ && path_.starts_with("//")) out += "/.";
    out += path_;
    if (query_) {
        out += '?';
        out += *query_;
    }
    if (fragment_) {
        out += '#';
        out += *fragment_;
    }
    return out;
}

std::string Url::origin() const {
    // A blob URL takes the origin of the URL in its path when that parses with http or https. Any
    // other scheme, or a parse failure, gives "null".
    if (scheme_ == "blob") {
        auto inner = Url::parse(pathname());
        if (inner && (inner->scheme_ == "http" || inner->scheme_ == "https")) return inner->origin();
        return "null";
    }
    // Only these schemes get a scheme and host origin; host() adds the port when one is stored.
    if (scheme_ == "http" || scheme_ == "https" || scheme_ == "ws" || scheme_ == "wss" || scheme_ == "ftp") {
        return scheme_ + "://" + host();
    }
    return "null";
}

std::string Url::protocol() const { return scheme_ + ":"; }
std::string Url::username() const { return username_; }
std::string Url::password() const { return password_; }

std::string Url::host() const {
    if (!host_) return {};
    if (!port_) return *host_;
    return *host_ + ":" + std::to_string(*port_);
}

std::string Url::hostname() const { return host_.value_or(std::string()); }
std::string Url::port() const { return port_ ? std::to_string(*port_) : std::string(); }
std::string Url::pathname() const { return path_; }
// An empty query gives "", although href still writes the '?'; hash treats an empty fragment the
// same way.
std::string Url::search() const { return query_ && !query_->empty() ? "?" + *query_ : std::string(); }
std::string Url::hash() const { return fragment_ && !fragment_->empty() ? "#" + *fragment_ : std::string(); }

}  // namespace url
