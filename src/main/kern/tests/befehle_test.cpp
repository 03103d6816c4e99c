// The dispatch of the four page commands, on a temporary home folder.
#include "huelle/befehle.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <condition_variable>
#include <mutex>
#include <sstream>

#include "exportordner/menue.hpp"
#include "shell/test_app.hpp"

namespace quelm::huelle {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Gives a fixed window address for the call. It is held through a shared pointer so that tests can
// watch through a weak_ptr when the call lets it go.
class FesteAdresse final : public shell::WebViewAddress {
public:
    explicit FesteAdresse(std::string text) : text_(std::move(text)) {}
    result::Result<std::string, std::string> current_address() const override { return text_; }

private:
    std::string text_;
};

// The replies of one call, from whatever thread they come.
struct Antworten {
    // Guards liste: the sink may be called from a runtime worker while the test thread waits.
    std::mutex sperre;
    std::condition_variable eingetroffen;
    std::vector<json> liste;

    // Each reply text is parsed as JSON and appended under the lock. notify_all wakes every
    // waiter, whatever count it waits for.
    shell::ReplySink sink() {
        return [this](std::string text) {
            std::lock_guard lock(sperre);
            liste.push_back(json::parse(text));
            eingetroffen.notify_all();
        };
    }
    // Waits without a time limit for the first reply.
    void abwarten() {
        std::unique_lock lock(sperre);
        eingetroffen.wait(lock, [&] { return !liste.empty(); });
    }
    // False when fewer have come within a minute, which only a broken
    // program takes.
    bool abwarten(std::size_t anzahl) {
        std::unique_lock lock(sperre);
        return eingetroffen.wait_for(lock, std::chrono::minutes(1), [&] { return liste.size() >= anzahl; });
    }
    std::size_t anzahl() {
        std::lock_guard lock(sperre);
        return liste.size();
    }
    // at(0) throws if no reply has come, so callers check the count first.
    json erste() {
        std::lock_guard lock(sperre);
        return liste.at(0);
    }
};

// Reads a whole file as bytes; a missing file gives an empty string.
std::string lesen(const fs::path& datei) {
    std::ifstream ein(datei, std::ios::binary);
    std::ostringstream inhalt;
    inhalt << ein.rdbuf();
    return inhalt.str();
}

class Befehle : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The name joins the process id and the test's name, so parallel runs and separate tests
        // never share a folder. remove_all clears whatever an aborted earlier run left.
        wurzel_ = fs::temp_directory_path() / ("huelle-befehle-" + std::to_string(::getpid()) + "-" + info->name());
        fs::remove_all(wurzel_);
        home_ = wurzel_ / "heim";
        downloads_ = home_ / "Downloads";
        fs::create_directories(downloads_);
        fs::create_directories(wurzel_ / "Programme");
        // Detection and registration look only into the temporary folders.
        umgebung_.programme = wurzel_ / "Programme";
        umgebung_.homebrew_bin = wurzel_ / "brew-bin";
        umgebung_.lokal_bin = wurzel_ / "lokal-bin";
        // The app resolves home, downloads and both configuration folders to paths under the
        // temporary root.
        app_.emplace(shell::FixedPathResolver::Folders{home_, downloads_, home_ / ".config",
                                                       home_ / ".config/ch.morvantel.studio"});
        ASSERT_TRUE(exportordner::menue_bauen(app()));  // registers the export state
    }
    void TearDown() override {
        // The app is destroyed before the folders it points at are deleted.
        app_.reset();
        fs::remove_all(wurzel_);
    }

    const shell::AppHandle& app() const { return app_->app; }

    // Dispatches one call and answers what the dispatcher said and the page got.
    std::pair<bool, json> verteilen(const std::string& name, shell::Payload payload,
                                    std::string adresse = "http://127.0.0.1:8100/?vorschau=1") {
        Antworten antworten;
        // befehle_verteilen takes the call by value, so the call is gone by the time it returns.
        // An unhandled call has then already sent its drop rejection, and exactly one reply is
        // expected either way.
        bool behandelt = befehle_verteilen(aufruf(name, std::move(payload), std::move(adresse), antworten), umgebung_);
        EXPECT_EQ(antworten.anzahl(), 1u) << name;
        // A null JSON stands for a wrong number of replies; the expectation above has already
        // failed in that case.
        return {behandelt, antworten.anzahl() == 1 ? antworten.erste() : json()};
    }

    shell::PageCall aufruf(const std::string& name, shell::Payload payload, std::string adresse, Antworten& antworten) {
        return aufruf(name, std::move(payload), std::make_shared<FesteAdresse>(adresse), antworten);
    }
    shell::PageCall aufruf(const std::string& name, shell::Payload payload,
                           std::shared_ptr<const shell::WebViewAddress> adresse, Antworten& antworten) {
        shell::Caller caller{"haupt", "haupt", "http://127.0.0.1:8100", std::move(adresse), std::nullopt};
        // The answer's id "1" comes back as the number 1 in every reply, as abgelehnt expects.
        return shell::PageCall(name, std::move(payload), std::move(caller), shell::Answer("1", name, antworten.sink()),
                               app(), {});
    }

    // The shape of a rejected reply: the error is the bare message, not an object.
    static json abgelehnt(json fehler) { return {{"id", 1}, {"ok", false}, {"error", std::move(fehler)}}; }

    fs::path wurzel_, home_, downloads_;
    chatapps::Umgebung umgebung_;
    std::optional<shell::TestApp> app_;
};

// The ids of a detection list, in its order.
std::vector<std::string> ids(const json& liste) {
    std::vector<std::string> out;
    for (const auto& app : liste) out.push_back(app.at("id"));
    return out;
}

// The detection order; later tests read the entry at index 3 by position.
const std::vector<std::string> FUENF{"claude-desktop", "claude-code", "codex", "cursor", "chatgpt"};

// Names that differ by case, a trailing space, a suffix or a prefix, the empty name and a
// plugin-prefixed name all fall through to the bridge.
TEST_F(Befehle, NamesMatchOnlyWholeAndExact) {
    for (const char* name : {"Chatapps_erkennen", "chatapps_erkennen ", "chatapps_erkennenX", "chatapps", "",
                             "exportordner_waehlen2", "plugin:app|name"}) {
        auto [behandelt, antwort] = verteilen(name, json::object());
        EXPECT_FALSE(behandelt) << name;
        // Released unanswered: only the answer slot's own drop rejection arrives.
        EXPECT_EQ(antwort["error"], "Command " + std::string(name) + " ended without an answer") << name;
    }
}

// The kind of payload does not matter, raw bytes and a bare string included; the answer always
// lists all five apps.
TEST_F(Befehle, ErkennenIgnoresItsPayload) {
    for (shell::Payload payload : {shell::Payload(json::object()), shell::Payload(json{{"egal", 1}}),
                                   shell::Payload(shell::Bytes{1, 2, 3}), shell::Payload(json("text"))}) {
        auto [behandelt, antwort] = verteilen("chatapps_erkennen", payload);
        EXPECT_TRUE(behandelt);
        ASSERT_EQ(antwort["ok"], true) << antwort;
        EXPECT_EQ(ids(antwort["value"]), FUENF);
    }
}

// Arguments are checked in order, id before austragen, and both before the app is looked up:
// {"id": "bogus"} fails on the missing austragen, not as an unknown app.
TEST_F(Befehle, EintragenTakesIdThenAustragenBeforeTheBodyRuns) {
    const std::string kopf = "Command chatapps_eintragen: the argument ";
    struct Fall {
        shell::Payload payload;
        json fehler;
    };
    const Fall faelle[] = {
        {json{{"id", "cursor"}}, kopf + "\"austragen\" is missing."},
        {json{{"id", 5}}, kopf + "\"id\" must be a string, but is a number."},
        {json{{"id", nullptr}, {"austragen", false}}, kopf + "\"id\" must be a string, but is null."},
        {json{{"id", "bogus"}}, kopf + "\"austragen\" is missing."},
        {json{{"id", "cursor"}, {"austragen", "false"}}, kopf + "\"austragen\" must be true or false, but is a string."},
        {json{{"id", "cursor"}, {"austragen", 0}}, kopf + "\"austragen\" must be true or false, but is a number."},
        {json{{"id", "cursor"}, {"austragen", nullptr}}, kopf + "\"austragen\" must be true or false, but is null."},
        {shell::Bytes{'{', '}'}, kopf + "\"id\" cannot be taken from raw bytes; a JSON object was expected."},
        {json::array({"cursor", false}), kopf + "\"id\" cannot be taken from a JSON array; a JSON object was expected."},
        {json{{"id", "bogus"}, {"austragen", false}}, "Unbekannte Chat-App."},
        {json{{"id", "Cursor"}, {"austragen", true}}, "Unbekannte Chat-App."},
    };
    for (const auto& f : faelle) {
        auto [behandelt, antwort] = verteilen("chatapps_eintragen", f.payload);
        EXPECT_TRUE(behandelt);
        EXPECT_EQ(antwort, abgelehnt(f.fehler));  // a bare JSON string, never an object
    }
    EXPECT_FALSE(fs::exists(home_ / ".cursor"));  // nothing was written
}

// The extra key is ignored. Entering writes the endpoint into the temporary home, and the reply is
// a fresh detection with the entry at index 3 marked; removal then clears the mark.
TEST_F(Befehle, EintragenEntersTheEndpointAndAnswersAFreshDetection) {
    auto [behandelt, antwort] = verteilen("chatapps_eintragen", json{{"id", "cursor"}, {"austragen", false}, {"mehr", 1}});
    EXPECT_TRUE(behandelt);
    ASSERT_EQ(antwort["ok"], true) << antwort;
    EXPECT_EQ(ids(antwort["value"]), FUENF);
    EXPECT_EQ(antwort["value"][3]["eingetragen"], true);
    EXPECT_EQ(json::parse(lesen(home_ / ".cursor/mcp.json"))["mcpServers"]["kalmwerde-studio"]["url"],
              "http://127.0.0.1:8100/mcp");

    auto [_, entfernt] = verteilen("chatapps_eintragen", json{{"id", "cursor"}, {"austragen", true}});
    EXPECT_EQ(entfernt["value"][3]["eingetragen"], false);
}

// The body's rejections reach the page unchanged; about:blank as the window address is rejected
// because it has no host name.
TEST_F(Befehle, EintragenPassesTheBodysMessageOnUnchanged) {
    const json chatgpt = "ChatGPT nimmt Werkzeuge nur im Konto an — die Adresse steht unter «Technik anzeigen», "
                         "dort als Connector eintragen.";
    EXPECT_EQ(verteilen("chatapps_eintragen", json{{"id", "chatgpt"}, {"austragen", true}}).second, abgelehnt(chatgpt));
    EXPECT_EQ(verteilen("chatapps_eintragen", json{{"id", "chatgpt"}, {"austragen", false}}, "about:blank").second,
              abgelehnt("die Adresse des Fensters hat keinen Rechnernamen."));
}

TEST_F(Befehle, ExportordnerLesenAnswersTheRecordNameFirst) {
    Antworten antworten;
    // Neither the empty byte payload nor the empty address matters to this command. With nothing
    // chosen, the record is the downloads folder.
    ASSERT_TRUE(befehle_verteilen(aufruf("exportordner_lesen", shell::Bytes{}, "", antworten), umgebung_));
    ASSERT_EQ(antworten.anzahl(), 1u);
    EXPECT_EQ(antworten.erste(), (json{{"id", 1}, {"ok", true}, {"value", {{"name", "Downloads"}, {"pfad", downloads_.native()}}}}));
}

TEST_F(Befehle, ExportordnerWaehlenReturnsAtOnceAndAnswersWhenTheDialogCloses) {
    const fs::path gewaehlt = wurzel_ / "Exporte";
    fs::create_directories(gewaehlt);
    Antworten antworten;
    // The dispatcher returns true before any reply; the reply waits for the dialog.
    ASSERT_TRUE(befehle_verteilen(aufruf("exportordner_waehlen", json::object(), "", antworten), umgebung_));
    // Waiting for the open request makes sure the dialog is up, so the zero count below means the
    // reply is still waiting, not that the dialog has not started yet.
    ASSERT_TRUE(app_->picker->wait_for_open_request());
    EXPECT_EQ(antworten.anzahl(), 0u);  // the dialog is still open
    ASSERT_TRUE(app_->picker->answer_open(shell::PickedEntry::from_path(gewaehlt)));
    antworten.abwarten();  // the task answers from its worker
    EXPECT_EQ(antworten.erste()["value"], (json{{"name", "Exporte"}, {"pfad", gewaehlt.native()}}));
}

TEST_F(Befehle, ACancelledDialogAnswersTheUnchangedRecord) {
    // The cancel is queued before the call, so the dialog closes as soon as it opens.
    app_->picker->queue_answer(std::nullopt);
    Antworten antworten;
    ASSERT_TRUE(befehle_verteilen(aufruf("exportordner_waehlen", json::object(), "", antworten), umgebung_));
    antworten.abwarten();
    // A cancelled choice answers the same record that exportordner_lesen gives.
    EXPECT_EQ(antworten.erste()["value"], verteilen("exportordner_lesen", json::object()).second["value"]);
}

TEST_F(Befehle, ExportordnerWaehlenKeepsNothingOfTheCallWhileTheDialogIsOpen) {
    // The call's caller stands for all it carries: the payload goes with it.
    auto adresse = std::make_shared<FesteAdresse>("http://127.0.0.1:8100/");
    // After the move only the call holds the address, so its expiry shows that the call, and with
    // it the 1 MiB payload, was released.
    const std::weak_ptr<FesteAdresse> beobachtet = adresse;
    Antworten antworten;
    ASSERT_TRUE(befehle_verteilen(aufruf("exportordner_waehlen", shell::Bytes(1u << 20, 'x'), std::move(adresse),
                                         antworten),
                                  umgebung_));
    ASSERT_TRUE(app_->picker->wait_for_open_request());
    EXPECT_TRUE(beobachtet.expired());  // released while the dialog is still open
    ASSERT_TRUE(app_->picker->answer_open(std::nullopt));
    // The bounded wait turns a lost answer into a failure instead of a hang.
    ASSERT_TRUE(antworten.abwarten(1));
    EXPECT_EQ(antworten.erste()["ok"], true);
}

TEST_F(Befehle, ManyExportordnerWaehlenAtOnceShareOneDialog) {
    // More calls than the runtime has workers: those still waiting for one
    // share the dialog as well, and hold nothing of their calls either.
    constexpr std::size_t AUFRUFE = 70;
    const fs::path gewaehlt = wurzel_ / "Exporte";
    fs::create_directories(gewaehlt);
    auto adresse = std::make_shared<FesteAdresse>("http://127.0.0.1:8100/");
    const std::weak_ptr<FesteAdresse> beobachtet = adresse;
    Antworten antworten;
    // All seventy calls share one address object, so its expiry below shows that none of them is
    // still held.
    for (std::size_t i = 0; i < AUFRUFE; ++i)
        ASSERT_TRUE(befehle_verteilen(aufruf("exportordner_waehlen", json{{"ballast", std::string(1000, 'x')}},
                                             adresse, antworten),
                                      umgebung_));
    // Drops the test's own reference, so that only the calls could keep the address alive.
    adresse.reset();
    ASSERT_TRUE(app_->picker->wait_for_open_request());
    ASSERT_TRUE(app_->main_thread->run_sync([] {}).ok());  // whatever was asked of the main thread has reached it
    // One request for seventy calls: the dialog is shared, and no call has been answered while it
    // stays open.
    EXPECT_EQ(app_->picker->requests().size(), 1u);
    EXPECT_EQ(antworten.anzahl(), 0u);
    EXPECT_TRUE(beobachtet.expired());

    ASSERT_TRUE(app_->picker->answer_open(shell::PickedEntry::from_path(gewaehlt)));
    // All seventy must answer within the minute, including those that waited for a worker.
    ASSERT_TRUE(antworten.abwarten(AUFRUFE)) << antworten.anzahl() << " answered";
    // The list is read directly because every reply is in; the lock still keeps out the sink's
    // thread.
    std::lock_guard lock(antworten.sperre);
    for (const json& antwort : antworten.liste)
        EXPECT_EQ(antwort["value"], (json{{"name", "Exporte"}, {"pfad", gewaehlt.native()}}));
    // Answering did not open a second dialog.
    EXPECT_EQ(app_->picker->requests().size(), 1u);
}

}  // namespace
}  // namespace quelm::huelle
