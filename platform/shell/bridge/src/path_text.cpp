#include "shell/bridge/path_text.hpp"

namespace shell::path_text {
namespace {

constexpr char kSeparator = '/';

// "/a/b/" names "b" as "/a/b" does; a path of separators only keeps one.
std::string_view without_trailing_separators(std::string_view path) {
    while (path.size() > 1 && path.back() == kSeparator) path.remove_suffix(1);
    return path;
}

// A normal form under construction. Names are appended and taken back at
// the end of the text, so a ".." costs the length of the name it removes
// and the whole pass stays linear.
class NormalForm {
public:
    explicit NormalForm(bool absolute) : absolute_(absolute) {
        if (absolute) text_ += kSeparator;
    }

    void add(std::string_view component) {
        if (component.empty() || component == ".") return;
        if (component != "..") {
            append(component);
            ++names_;
        } else if (names_ > 0) {
            drop_last();
            --names_;
        } else if (!absolute_) {
            append(component);  // above the start of a relative path
        }
        // a ".." at the root stays at the root
    }

    void add_components(std::string_view path) {
        std::size_t start = 0;
        while (start <= path.size()) {
            std::size_t end = path.find(kSeparator, start);
            if (end == std::string_view::npos) end = path.size();
            add(path.substr(start, end - start));
            start = end + 1;
        }
    }

    std::string take() && { return text_.empty() ? std::string(".") : std::move(text_); }

private:
    void append(std::string_view component) {
        if (!text_.empty() && text_.back() != kSeparator) text_ += kSeparator;
        text_ += component;
    }

    void drop_last() {
        const std::size_t separator = text_.rfind(kSeparator);
        if (separator == std::string::npos) {
            text_.clear();
        } else {
            text_.resize(separator == 0 ? 1 : separator);  // the root's separator stays
        }
    }

    bool absolute_;
    std::size_t names_ = 0;  // names after the leading ".." of a relative path
    std::string text_;
};

}  // namespace

bool is_absolute(std::string_view path) { return !path.empty() && path.front() == kSeparator; }

std::string normalize(std::string_view path) {
    NormalForm form(is_absolute(path));
    form.add_components(path);
    return std::move(form).take();
}

std::string_view last_component(std::string_view path) {
    const std::string_view trimmed = without_trailing_separators(path);
    const std::size_t separator = trimmed.rfind(kSeparator);
    return separator == std::string_view::npos ? trimmed : trimmed.substr(separator + 1);
}

std::optional<std::string_view> parent(std::string_view path) {
    const std::string_view trimmed = without_trailing_separators(path);
    const std::size_t separator = trimmed.rfind(kSeparator);
    if (separator == std::string_view::npos || trimmed.size() == 1) return std::nullopt;
    std::string_view rest = trimmed.substr(0, separator);
    while (!rest.empty() && rest.back() == kSeparator) rest.remove_suffix(1);
    return rest.empty() ? trimmed.substr(0, 1) : rest;
}

std::optional<std::string_view> extension(std::string_view path) {
    const std::string_view name = last_component(path);
    if (name == "." || name == "..") return std::nullopt;
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return std::nullopt;
    return name.substr(dot + 1);
}

std::string join(std::span<const std::string_view> parts) {
    bool absolute = false;
    for (std::string_view part : parts) {
        if (part.empty()) continue;
        absolute = is_absolute(part);  // the first non-empty part decides
        break;
    }
    NormalForm form(absolute);
    for (std::string_view part : parts) form.add_components(part);
    return std::move(form).take();
}

std::string resolve(std::string_view base, std::span<const std::string_view> parts) {
    std::size_t first = 0;  // the last absolute part starts afresh
    for (std::size_t i = 0; i < parts.size(); ++i)
        if (is_absolute(parts[i])) first = i + 1;
    const std::string_view start = first == 0 ? base : parts[first - 1];
    NormalForm form(is_absolute(start));
    form.add_components(start);
    for (std::size_t i = first; i < parts.size(); ++i) form.add_components(parts[i]);
    return std::move(form).take();
}

}  // namespace shell::path_text
