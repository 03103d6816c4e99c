// The probe binary: decode to tagged JSON, reprint, and exit 1 on invalid
// documents. Runs in a temporary folder of its own.
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// Each test gets its own directory from mkdtemp. run() writes the input to a file, runs the
// TOML_PROBE binary through the shell with stdin, stdout and stderr redirected to files there, and
// reads the results back. TearDown removes the directory again.
class Probe : public testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = testing::TempDir() + "toml-probe-XXXXXX";
        // mkdtemp replaces the XXXXXX in place inside tmpl's buffer, so tmpl holds the created
        // directory's name afterwards.
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { fs::remove_all(dir_); }

    struct Run {
        int status;
        std::string out, err;
    };

    Run run(const std::string& mode, const std::string& input) {
        // The temporary stream is destroyed at the end of this statement, so the input is flushed
        // and closed before the probe starts.
        std::ofstream(dir_ / "in", std::ios::binary) << input;
        const std::string cmd = std::string("'") + TOML_PROBE + "' " + mode + " < '" + (dir_ / "in").string() +
                                "' > '" + (dir_ / "out").string() + "' 2> '" + (dir_ / "err").string() + "'";
        const int raw = std::system(cmd.c_str());
        // A status of -1 stands for a probe that did not exit normally, for instance one killed by
        // a signal.
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(dir_ / "out"), slurp(dir_ / "err")};
    }

    static std::string slurp(const fs::path& p) {
        std::ostringstream s;
        s << std::ifstream(p, std::ios::binary).rdbuf();
        return s.str();
    }

    fs::path dir_;
};

TEST_F(Probe, DecodesToTaggedJson) {
    const Run r = run("decode",
                      "i = 1\nf = 0.1\nx = -inf\nd = 1979-05-27 07:32:00z\nl = 07:32:00\n"
                      "[t]\ns = \"\\u00e9\"\n[[a]]\nb = true\n");
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string expected = R"({
  "i": {
    "type": "integer",
    "value": "1"
  },
  "f": {
    "type": "float",
    "value": "0.1"
  },
  "x": {
    "type": "float",
    "value": "-inf"
  },
  "d": {
    "type": "datetime",
    "value": "1979-05-27T07:32:00Z"
  },
  "l": {
    "type": "time-local",
    "value": "07:32:00"
  },
  "t": {
    "s": {
      "type": "string",
      "value": "é"
    }
  },
  "a": [
    {
      "b": {
        "type": "bool",
        "value": "true"
      }
    }
  ]
}
)";
    EXPECT_EQ(r.out, expected);
}

TEST_F(Probe, ReprintsOrRefuses) {
    // Mixes CRLF and LF line ends with trailing spaces and a comment, all of which reprint must
    // echo unchanged.
    const std::string text = "# c\r\na = { b = 1 }  \r\n[x]\n";
    const Run ok = run("reprint", text);
    EXPECT_EQ(ok.status, 0);
    EXPECT_EQ(ok.out, text);

    for (const std::string mode : {"decode", "reprint"}) {
        const Run bad = run(mode, "a = 1\na = 2\n");
        EXPECT_EQ(bad.status, 1) << mode;
        EXPECT_EQ(bad.out, "") << mode;
        EXPECT_EQ(std::count(bad.err.begin(), bad.err.end(), '\n'), 1) << bad.err;
        EXPECT_NE(bad.err.find("line 2"), std::string::npos) << bad.err;
    }
}

}  // namespace
