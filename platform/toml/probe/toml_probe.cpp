// toml-probe decode   TOML on stdin -> tagged JSON on stdout
// toml-probe reprint  TOML on stdin -> the same document, printed again
// Exit status 1 for a document that is not valid TOML 1.0, 2 for misuse.
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>

#include "tagged_json.hpp"
#include "toml/toml.hpp"

int main(int argc, char** argv) {
    const std::string_view mode = argc == 2 ? argv[1] : "";
    if (mode != "decode" && mode != "reprint") {
        std::fputs("usage: toml-probe decode|reprint < file.toml\n", stderr);
        return 2;
    }
    std::ios::sync_with_stdio(false);
    const std::string input{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    auto doc = toml::Document::parse(input);
    if (!doc) {
        const auto& e = doc.error();
        std::fprintf(stderr, "line %zu, column %zu: %s\n", e.line, e.column, e.message.c_str());
        return 1;
    }
    if (mode == "reprint") {
        std::cout << doc->print();
    } else {
        std::cout << toml_probe::tagged_json(doc->root()).dump(2) << '\n';
    }
    return std::cout.flush() ? 0 : 1;
}
