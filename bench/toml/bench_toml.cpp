// Parse and reprint throughput of the TOML document editor on a generated
// configuration of about 1 MB. Prints MB/s; not a test.
#include <chrono>
#include <cstdio>
#include <string>

#include "toml/toml.hpp"

namespace {

std::string generated_config(std::size_t at_least) {
    std::string out = "# generated configuration\nmodel = \"o3\"\napproval_policy = 'on-request'\n\n";
    for (std::size_t i = 0; out.size() < at_least; ++i) {
        const std::string n = std::to_string(i);
        out += "# server " + n + "\n[mcp_servers.server-" + n + "]\n";
        out += "command = \"npx\"  # launcher\n";
        out += "args = [\"-y\", \"@example/server-" + n + "\", '--port', \"" + std::to_string(8000 + i % 1000) + "\"]\n";
        out += "env = { TOKEN = \"t-" + n + "\", LEVEL = " + std::to_string(i % 7) + " }\n";
        out += "startup_timeout_sec = 1_0\nratio = 0." + n + "e-3\nenabled = true\n";
        out += "since = 2024-02-29T12:30:00Z\n";
        out += "notes = \"\"\"\nline one of " + n + "\nline two\"\"\"\n";
        out += "limits.cpu = 2\nlimits.memory = \"1G\"\n\n";
        if (i % 10 == 0) out += "[[profiles]]\nname = \"p" + n + "\"\n\n";
    }
    return out;
}

}  // namespace

int main() {
    const std::string text = generated_config(1 << 20);
    const double mb = static_cast<double>(text.size()) / (1 << 20);
    int rounds = 0;
    double parse_s = 0, print_s = 0;
    std::size_t checksum = 0;
    using clock = std::chrono::steady_clock;
    const auto until = clock::now() + std::chrono::seconds(3);
    while (clock::now() < until || rounds < 3) {
        const auto t0 = clock::now();
        auto doc = toml::Document::parse(text);
        const auto t1 = clock::now();
        if (!doc) {
            std::fprintf(stderr, "generated config is invalid: %s\n", doc.error().message.c_str());
            return 1;
        }
        const std::string printed = doc->print();
        const auto t2 = clock::now();
        if (printed != text) {
            std::fprintf(stderr, "reprint differs\n");
            return 1;
        }
        checksum += printed.size();
        parse_s += std::chrono::duration<double>(t1 - t0).count();
        print_s += std::chrono::duration<double>(t2 - t1).count();
        ++rounds;
    }
    std::printf("bench-toml: %.2f MB config, %d rounds\n", mb, rounds);
    std::printf("  parse          %8.1f MB/s\n", mb * rounds / parse_s);
    std::printf("  print          %8.1f MB/s\n", mb * rounds / print_s);
    std::printf("  parse+reprint  %8.1f MB/s\n", mb * rounds / (parse_s + print_s));
    return checksum == 0;
}
