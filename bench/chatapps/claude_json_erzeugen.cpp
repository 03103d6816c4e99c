/*
 * Builds a large JSON document piece by piece and streams it to the file in chunks of just over 1
 * MiB. It writes a fixed head of settings, then a "projects" object whose members each hold a
 * history array of entries with random text, numbers, nested objects and UUID-shaped strings. One
 * fixed-seed generator drives every choice, so the same target size gives the same bytes on each
 * run. The caller gets back the number of bytes written.
 */
#include "claude_json_erzeugen.hpp"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

namespace quelm::bench {

namespace {

// A fixed-seed generator, so every run measures the same file.
class Zufall {
public:
    // Advances a 64-bit linear congruential state and returns bits 33 to 63, 31 bits in all; the
    // low bits of such a generator repeat after short periods, so they are dropped.
    std::uint32_t naechste() {
        zustand_ = zustand_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::uint32_t>(zustand_ >> 33);
    }
    // n must not be zero; the result lies in 0 to n-1, so bis(4) == 0 holds about one time in
    // four.
    std::uint32_t bis(std::uint32_t n) { return naechste() % n; }

private:
    std::uint64_t zustand_ = 0x5eed;
};

const char* const WOERTER[] = {
    "refactor", "the", "parser", "so", "that", "große", "Dateien", "schnell", "gelesen",
    "werden", "fix", "failing", "test", "in", "src/main.rs", "please", "explain", "why",
    "\\\"quoted\\\"", "naïve", "déjà", "vu", "→", "🚀", "line\\nbreak", "tab\\there",
    "C:\\\\Users\\\\x", "\\u00e4", "{", "}", "[", "]", "null", "0.5", "function", "return",
};

void text(std::string& aus, Zufall& z, std::size_t woerter) {
    aus += '"';
    for (std::size_t i = 0; i < woerter; ++i) {
        if (i > 0) aus += ' ';
        // sizeof WOERTER / sizeof *WOERTER is the element count, 36, so every word can be drawn.
        aus += WOERTER[z.bis(sizeof WOERTER / sizeof *WOERTER)];
    }
    aus += '"';
}

void uuid(std::string& aus, Zufall& z) {
    char puffer[48];
    std::snprintf(puffer, sizeof puffer, "\"%08x-%04x-%04x-%04x-%08x%04x\"", z.naechste(),
                  z.bis(65536), z.bis(65536), z.bis(65536), z.naechste(), z.bis(65536));
    aus += puffer;
}

void eintrag(std::string& aus, Zufall& z) {
    aus += "{\"display\":";
    // A display string has 20 to 419 words; one entry in four on average also gets a pasted
    // content of 50 to 649 words.
    text(aus, z, 20 + z.bis(400));
    aus += ",\"pastedContents\":{";
    if (z.bis(4) == 0) {
        aus += "\"1\":{\"id\":1,\"type\":\"text\",\"content\":";
        text(aus, z, 50 + z.bis(600));
        aus += "}";
    }
    aus += "},\"timestamp\":" + std::to_string(1700000000000ULL + z.naechste());
    // std::to_string prints six decimals, so a draw of 12345 becomes "12.345000".
    aus += ",\"cost\":" + std::to_string(z.bis(100000) / 1000.0);
    aus += ",\"tokens\":{\"input\":" + std::to_string(z.bis(200000)) +
           ",\"output\":" + std::to_string(z.bis(20000)) + ",\"cache\":[" +
           std::to_string(z.bis(1000)) + "," + std::to_string(z.bis(1000)) + "]}";
    aus += ",\"session\":";
    uuid(aus, z);
    aus += "}";
}

void projekt(std::string& aus, Zufall& z, std::size_t nummer) {
    aus += "\"/home/nutzer/projekte/projekt-" + std::to_string(nummer) + "\":{";
    aus += "\"allowedTools\":[\"Bash(git:*)\",\"Edit\"],\"history\":[";
    // Each project has 50 to 149 history entries.
    const std::size_t n = 50 + z.bis(100);
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0) aus += ',';
        eintrag(aus, z);
    }
    aus += "],\"mcpContextUris\":[],\"mcpServers\":{\"kalmwerde-studio\":{\"url\":\"x\"}},";
    aus += "\"enabledMcpjsonServers\":[],\"hasTrustDialogAccepted\":true,";
    aus += "\"lastCost\":" + std::to_string(z.bis(1000000) / 10000.0) +
           ",\"lastAPIDuration\":" + std::to_string(z.naechste()) + ",\"lastSessionId\":";
    uuid(aus, z);
    aus += "}";
}

}  // namespace

std::size_t claude_json_erzeugen(const std::filesystem::path& pfad, std::size_t ziel_bytes) {
    std::ofstream datei(pfad, std::ios::binary | std::ios::trunc);
    Zufall z;
    std::string block =
        "{\"numStartups\":812,\"installMethod\":\"global\",\"autoUpdates\":true,"
        "\"tipsHistory\":{\"new-user-warmup\":1,\"memory-command\":12},"
        "\"mcpServers\":{\"github\":{\"command\":\"npx\",\"args\":[\"-y\",\"server-github\"]},"
        "\"other\":{\"type\":\"http\",\"url\":\"https://example.org/mcp\"},"
        "\"kalmwerde-studio\":{\"url\":\"http://127.0.0.1:8100/mcp\"}},\"projects\":{";
    std::size_t geschrieben = 0;
    // The condition counts flushed bytes plus the pending block, so projects stop once the total
    // reaches ziel_bytes; the last project and the closing text can carry the file past the
    // target.
    for (std::size_t nummer = 0; geschrieben + block.size() < ziel_bytes; ++nummer) {
        if (nummer > 0) block += ',';
        projekt(block, z, nummer);
        // Flushing whenever the block passes 1 MiB keeps memory small even for targets of hundreds
        // of MiB.
        if (block.size() > (1 << 20)) {
            datei.write(block.data(), static_cast<std::streamsize>(block.size()));
            geschrieben += block.size();
            block.clear();
        }
    }
    block += "},\"userID\":\"4f2a\",\"hasCompletedOnboarding\":true}";
    datei.write(block.data(), static_cast<std::streamsize>(block.size()));
    geschrieben += block.size();
    // The count includes the closing text, so it matches the length of everything passed to write.
    return geschrieben;
}

}  // namespace quelm::bench
