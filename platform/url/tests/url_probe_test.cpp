// url-probe speaks JSON lines: one answer per request, in order.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include <nlohmann/json.hpp>

#ifndef URL_PROBE_PATH
#error "URL_PROBE_PATH must name the url-probe executable"
#endif

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Each test gets its own temporary directory. `run` writes the requests to a file there, runs the
// executable through the shell with standard input and output redirected to files, and collects
// the output lines.
class UrlProbe : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the trailing XXXXXX in place, so the template must be a writable
        // buffer; std::string::data() gives one.
        std::string tmpl = (fs::temp_directory_path() / "url-probe-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { fs::remove_all(dir_); }

    struct Run {
        int exit_status;
        std::vector<std::string> lines;
    };

    // `command` is spliced in unquoted, so an empty command leaves the executable with no argument
    // at all. Standard error is discarded.
    Run run(const std::string& command, const std::string& input) {
        const fs::path in = dir_ / "in.jsonl";
        const fs::path out = dir_ / "out.jsonl";
        std::ofstream(in, std::ios::binary) << input;
        const std::string shell = std::string("'") + URL_PROBE_PATH + "' " + command + " < '" + in.string() + "' > '" +
                                  out.string() + "' 2>/dev/null";
        const int status = std::system(shell.c_str());
        // Under POSIX, std::system returns a wait status. A run that did not exit normally, for
        // example one killed by a signal, is reported as -1.
        Run result{WIFEXITED(status) ? WEXITSTATUS(status) : -1, {}};
        std::ifstream answers(out);
        // getline drops each line feed and keeps empty lines, so the count is exactly the number
        // of answers written.
        for (std::string line; std::getline(answers, line);) result.lines.push_back(line);
        return result;
    }

    fs::path dir_;
};

TEST_F(UrlProbe, ParseAnswersTheGettersInTheirOrder) {
    // The raw text is compared, not parsed JSON, so this checks compactness and key order too. The
    // host "H.example" comes back lowercased.
    const Run r = run("parse", R"({"input": "https://u:p@H.example:8443/a?b#c", "base": null})" "\n");
    ASSERT_EQ(r.exit_status, 0);
    ASSERT_EQ(r.lines.size(), 1u);
    EXPECT_EQ(r.lines[0],
              R"({"href":"https://u:p@h.example:8443/a?b#c","origin":"https://h.example:8443","protocol":"https:",)"
              R"("username":"u","password":"p","host":"h.example:8443","hostname":"h.example","port":"8443",)"
              R"("pathname":"/a","search":"?b","hash":"#c"})");
}

TEST_F(UrlProbe, ParseResolvesAgainstBaseAndReportsFailures) {
    const Run r = run("parse",
                      R"({"input": "../x", "base": "http://h/a/b/c"})" "\n"
                      R"({"input": "x", "base": "not a base"})" "\n"
                      R"({"input": "http://[::1"})" "\n"
                      R"({"input": "http://h/\uD800?\uDC00#\uD83D\uDCA9"})" "\n");
    ASSERT_EQ(r.exit_status, 0);
    ASSERT_EQ(r.lines.size(), 4u);
    EXPECT_EQ(json::parse(r.lines[0])["href"], "http://h/a/x");
    EXPECT_EQ(json::parse(r.lines[1]), json({{"failure", true}}));
    EXPECT_EQ(json::parse(r.lines[2]), json({{"failure", true}}));
    // Lone surrogates stand for U+FFFD, a proper pair for its code point.
    EXPECT_EQ(json::parse(r.lines[3])["href"], "http://h/%EF%BF%BD?%EF%BF%BD#%F0%9F%92%A9");
}

// "0x7f.1" is read as IPv4: 0x7f is 127 and the last part, 1, fills the remaining three bytes as
// 0.0.1, giving 127.0.0.1. The space makes "a b" no host.
TEST_F(UrlProbe, ToAsciiAnswersTheHostOrNull) {
    const Run r = run("toascii", "{\"input\": \"fa\xC3\x9F.EXAMPLE\"}\n{\"input\": \"a b\"}\n{\"input\": \"0x7f.1\"}\n");
    ASSERT_EQ(r.exit_status, 0);
    ASSERT_EQ(r.lines.size(), 3u);
    EXPECT_EQ(json::parse(r.lines[0]), json({{"output", "xn--fa-hia.example"}}));
    EXPECT_EQ(json::parse(r.lines[1]), json({{"output", nullptr}}));
    EXPECT_EQ(json::parse(r.lines[2]), json({{"output", "127.0.0.1"}}));
}

// The raw-string delimiter j is needed because the pattern holds `)"`. A different port and an
// input that is no URL are both plain non-matches, while a pattern with a regular-expression group
// is refused.
TEST_F(UrlProbe, MatchAnswersMatchOrError) {
    const Run r = run("match",
                      R"({"pattern": "http://127.0.0.1:8100/*", "input": "http://127.0.0.1:8100/?vorschau=1"})" "\n"
                      R"({"pattern": "http://127.0.0.1:8100/*", "input": "http://127.0.0.1:8101/"})" "\n"
                      R"({"pattern": "http://127.0.0.1:8100/*", "input": "not a url"})" "\n"
                      R"j({"pattern": "https://h/:id(\\d+)", "input": "https://h/1"})j" "\n");
    ASSERT_EQ(r.exit_status, 0);
    ASSERT_EQ(r.lines.size(), 4u);
    EXPECT_EQ(json::parse(r.lines[0]), json({{"match", true}}));
    EXPECT_EQ(json::parse(r.lines[1]), json({{"match", false}}));
    EXPECT_EQ(json::parse(r.lines[2]), json({{"match", false}}));
    const json refused = json::parse(r.lines[3]);
    ASSERT_TRUE(refused.contains("error"));
    EXPECT_NE(refused["error"].get<std::string>().find("regular-expression"), std::string::npos);
}

// Five lines give four answers: three errors, then the good line, whose href gains the root slash.
// So one of the first four lines goes unanswered.
TEST_F(UrlProbe, BadLinesGetAnErrorAndTheRunGoesOn) {
    const Run r = run("parse", "{not json\n\n[1]\n{\"input\": 5}\n{\"input\": \"http://h\"}\n");
    ASSERT_EQ(r.exit_status, 0);
    ASSERT_EQ(r.lines.size(), 4u);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(json::parse(r.lines[i]).contains("error")) << r.lines[i];
    EXPECT_EQ(json::parse(r.lines[3])["href"], "http://h/");
}

// Both an unknown command and no command at all end with exit status 2.
TEST_F(UrlProbe, RefusesAnUnknownCommand) {
    EXPECT_EQ(run("frobnicate", "").exit_status, 2);
    EXPECT_EQ(run("", "").exit_status, 2);
}

}  // namespace
