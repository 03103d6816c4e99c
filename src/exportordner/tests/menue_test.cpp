/*
 * Tests how the export-folder entry is placed in the menu, and how a folder is chosen both from a
 * menu click and from exportordner_waehlen run on a runtime worker. menue_bauen takes an optional
 * base-menu builder. The entry goes at the top of the first submenu titled exactly File. The
 * ExportZustand is registered whenever the base menu builds, even when no File submenu exists. A
 * click posts its work to the main thread and returns while the recording picker's dialog is still
 * open; a click while the page's dialog is open shares that dialog. A chosen local folder is
 * written to the memory file and relabels the item before the command returns, while a cancel or a
 * non-local answer changes nothing.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "exportordner/export_ordner.hpp"
#include "exportordner/gemerkter_ordner.hpp"
#include "exportordner/menue.hpp"
#include "testumgebung.hpp"

namespace quelm::exportordner {
namespace {

using ::testing::ElementsAre;
namespace fs = std::filesystem;
using test::lesen;
using test::schreiben;

// "id:<id>" for items, "sep", "pre" or "sub:<title>".
std::vector<std::string> beschreiben(const std::vector<shell::MenuEntry>& eintraege) {
    std::vector<std::string> aus;
    for (const auto& e : eintraege) {
        switch (e.kind()) {
            case shell::MenuEntryKind::Item: aus.push_back("id:" + e.id()); break;
            case shell::MenuEntryKind::Separator: aus.push_back("sep"); break;
            case shell::MenuEntryKind::Predefined: aus.push_back("pre:" + e.as_predefined()->text()); break;
            case shell::MenuEntryKind::Submenu: aus.push_back("sub:" + e.as_submenu()->title()); break;
        }
    }
    return aus;
}

std::vector<shell::MenuEntry> untermenue(const shell::Menu& menue, std::size_t stelle) {
    // at throws std::out_of_range if stelle is past the top-level items.
    return menue.items().at(stelle).as_submenu()->items();
}

shell::Result<shell::Menu> ohne_datei(const shell::AppHandle& app) {
    // Titles that differ from "File" only in case or by a trailing space, so none of them counts
    // as the File menu.
    const shell::MenuEntry oben[] = {shell::Submenu::create(app, "Edit", true),
                                     shell::Submenu::create(app, "file", true),
                                     shell::Submenu::create(app, "File ", true)};
    return shell::Menu::with_items(app, oben);
}

shell::Result<shell::Menu> zwei_mal_datei(const shell::AppHandle& app) {
    // Each call makes a new Quit item, so the two File submenus hold separate entries.
    auto quit = [&] { return shell::MenuEntry(shell::PredefinedMenuItem::create(app, shell::PredefinedKind::Quit)); };
    const shell::MenuEntry erst[] = {quit()};
    const shell::MenuEntry zweit[] = {quit()};
    // Two submenus titled File after an About item; only the first, at index 1, should gain the
    // entry.
    const shell::MenuEntry oben[] = {shell::PredefinedMenuItem::create(app, shell::PredefinedKind::About),
                                     shell::Submenu::with_items(app, "File", true, erst).value(),
                                     shell::Submenu::with_items(app, "File", true, zweit).value()};
    return shell::Menu::with_items(app, oben);
}

// A failing base builder, used to check that nothing is registered then.
shell::Result<shell::Menu> scheitert(const shell::AppHandle&) { return shell::fail("kein Menü"); }

class Menue : public test::Testumgebung {
protected:
    // The command as the program runs it: on a worker of the runtime.
    shell::JoinHandle<ExportOrdner> waehlen_starten() {
        return app().runtime().spawn([app = app()] { return exportordner_waehlen(app); });
    }
};

TEST_F(Menue, FileStartsWithTheEntryAndASeparator) {
    auto menue = menue_bauen(app());
    ASSERT_TRUE(menue.ok());
    // The entry and a separator go in front of the base items of File.
    EXPECT_THAT(beschreiben(untermenue(*menue, 0)),
                ElementsAre("id:export-ordner", "sep", "pre:Close Window", "pre:Quit"));
    const auto eintrag = untermenue(*menue, 0)[0];
    EXPECT_EQ(eintrag.as_item()->text(), "Export-Ordner: Downloads …");
    EXPECT_TRUE(eintrag.as_item()->is_enabled());
    EXPECT_FALSE(eintrag.as_item()->accelerator().has_value());

    ExportZustand* z = zustand(app());
    ASSERT_NE(z, nullptr);
    EXPECT_TRUE(z->menue_eintrag == *eintrag.as_item());  // one item, shared
    // A new state starts with zaehler at zero and downloads empty.
    EXPECT_EQ(z->zaehler.load(), 0u);
    EXPECT_TRUE(z->downloads.mit([](auto& d) { return d.empty(); }));
    EXPECT_EQ(stderr_text(), "");
}

TEST_F(Menue, TheLabelNamesTheRememberedFolderWhetherOrNotItExists) {
    struct Fall {
        const char* name;
        bool anlegen;
    };
    // The file pads the path with whitespace. The label names the folder whether or not it exists,
    // unlike the current folder, which falls back when the folder is missing.
    for (const Fall f : {Fall{"existing", true}, Fall{"missing", false}}) {
        SCOPED_TRACE(f.name);
        neu({});
        const fs::path exporte = wurzel_ / "Exporte";
        if (f.anlegen) fs::create_directories(exporte);
        schreiben(merkdatei_pfad(), "  " + exporte.native() + "\n");
        ASSERT_TRUE(menue_bauen(app()).ok());
        EXPECT_EQ(zustand(app())->menue_eintrag.text(), "Export-Ordner: Exporte …");
        EXPECT_EQ(zustand(app())->gemerkt.mit([](auto& g) { return g; }), exporte);
    }
}

TEST_F(Menue, WithoutFileTheEntryIsNowhereButTheStateExists) {
    auto menue = menue_bauen(app(), &ohne_datei);
    ASSERT_TRUE(menue.ok());
    // Each of the three look-alike submenus stays empty.
    for (std::size_t i = 0; i < 3; ++i) EXPECT_TRUE(untermenue(*menue, i).empty());
    ASSERT_NE(zustand(app()), nullptr);

    // The page can still choose, and the unseen label follows the choice.
    const fs::path gewaehlt = ordner("Exporte");
    // The picker answers with this entry when the worker's dialog opens, so join does not wait for
    // a person.
    test_app().picker->queue_answer(shell::PickedEntry::from_path(gewaehlt));
    EXPECT_EQ(waehlen_starten().join().value(), (ExportOrdner{"Exporte", gewaehlt.native()}));
    EXPECT_EQ(zustand(app())->menue_eintrag.text(), "Export-Ordner: Exporte …");
}

TEST_F(Menue, OnlyTheFirstFileGetsTheEntry) {
    auto menue = menue_bauen(app(), &zwei_mal_datei);
    ASSERT_TRUE(menue.ok());
    EXPECT_THAT(beschreiben(untermenue(*menue, 1)), ElementsAre("id:export-ordner", "sep", "pre:Quit"));
    EXPECT_THAT(beschreiben(untermenue(*menue, 2)), ElementsAre("pre:Quit"));
}

TEST_F(Menue, AFailingBaseMenuRegistersNothing) {
    EXPECT_FALSE(menue_bauen(app(), &scheitert).ok());
    EXPECT_EQ(zustand(app()), nullptr);
}

TEST_F(Menue, OtherMenuEventsOpenNoDialog) {
    ASSERT_TRUE(menue_bauen(app()).ok());
    // An empty id, ids that differ from "export-ordner" by a trailing space or by case, and a
    // predefined item's id must all be ignored.
    for (const char* id : {"", "export-ordner ", "Export-Ordner", "shell-predefined-1"}) {
        menue_klick(app(), {id});
    }
    // Drain the main thread and wait for dialog callbacks, so any dialog a click had opened would
    // appear in requests.
    ASSERT_TRUE(test_app().main_thread->drain().ok());
    app().dialog().wait_for_callbacks();
    EXPECT_TRUE(test_app().picker->requests().empty());
}

TEST_F(Menue, AClickOpensTheDialogWithoutWaitingAndRemembersTheChoice) {
    ASSERT_TRUE(menue_bauen(app()).ok());
    fs::create_directories(downloads_);
    menue_klick(app(), {"export-ordner"});  // returns while the dialog is open
    ASSERT_TRUE(test_app().picker->wait_for_open_request());
    auto anfragen = test_app().picker->requests();
    ASSERT_EQ(anfragen.size(), 1u);
    EXPECT_TRUE(anfragen[0].on_main_thread);
    // Opened on the main thread, titled "Export-Ordner wählen", and starting in Downloads because
    // nothing is remembered.
    EXPECT_EQ(anfragen[0].settings, (shell::FolderDialogSettings{"Export-Ordner wählen", true, downloads_}));

    const fs::path gewaehlt = ordner("Exporte");
    ASSERT_TRUE(test_app().picker->answer_open(shell::PickedEntry::from_uri("file://" + gewaehlt.native())));
    app().dialog().wait_for_callbacks();
    EXPECT_EQ(lesen(merkdatei_pfad()), gewaehlt.native());
    EXPECT_EQ(zustand(app())->menue_eintrag.text(), "Export-Ordner: Exporte …");
    EXPECT_EQ(exportordner_lesen(app()), (ExportOrdner{"Exporte", gewaehlt.native()}));
}

TEST_F(Menue, AClickWhileThePagesDialogIsOpenSharesIt) {
    ASSERT_TRUE(menue_bauen(app()).ok());
    auto antwort = waehlen_starten();
    ASSERT_TRUE(test_app().picker->wait_for_open_request());
    // The page's dialog is already open when the menu is clicked.
    menue_klick(app(), {"export-ordner"});
    // An empty sync task runs after whatever the click posted, so the request count read next is
    // final.
    ASSERT_TRUE(test_app().main_thread->run_sync([] {}).ok());  // what the click posted has run
    EXPECT_EQ(test_app().picker->requests().size(), 1u);

    const fs::path gewaehlt = ordner("Exporte");
    ASSERT_TRUE(test_app().picker->answer_open(shell::PickedEntry::from_path(gewaehlt)));
    // The page's command receives the shared answer, and the choice is remembered once.
    EXPECT_EQ(antwort.join().value(), (ExportOrdner{"Exporte", gewaehlt.native()}));
    app().dialog().wait_for_callbacks();
    EXPECT_EQ(lesen(merkdatei_pfad()), gewaehlt.native());
    // No dialog is counted as open once the shared one has answered.
    EXPECT_EQ(test_app().picker->open_count(), 0u);
}

TEST_F(Menue, ADialogWithoutChoiceChangesNothing) {
    struct Fall {
        const char* name;
        std::optional<shell::PickedEntry> antwort;
    };
    const Fall faelle[] = {
        {"cancelled", std::nullopt},
        {"no local path", shell::PickedEntry::from_uri("smb://server/freigabe")},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        neu({});
        ASSERT_TRUE(menue_bauen(app()).ok());
        // Changes recorded so far, to show that neither path relabels the item.
        const auto vorher = test_app().observer->changes().size();

        test_app().picker->queue_answer(f.antwort);
        menue_klick(app(), {"export-ordner"});
        ASSERT_TRUE(test_app().main_thread->drain().ok());
        app().dialog().wait_for_callbacks();

        // Queued again because the page's command opens a second dialog.
        test_app().picker->queue_answer(f.antwort);
        // The page still gets the current folder, which is Downloads here.
        EXPECT_EQ(waehlen_starten().join().value(), (ExportOrdner{"Downloads", downloads_.native()}));

        EXPECT_EQ(test_app().picker->requests().size(), 2u);
        EXPECT_FALSE(fs::exists(merkdatei_pfad()));
        EXPECT_EQ(test_app().observer->changes().size(), vorher);
        EXPECT_EQ(stderr_text(), "");
    }
}

TEST_F(Menue, ChoosingBlocksTheWorkerUntilTheDialogCloses) {
    ASSERT_TRUE(menue_bauen(app()).ok());
    auto antwort = waehlen_starten();
    ASSERT_TRUE(test_app().picker->wait_for_open_request());
    // The worker stays blocked while the dialog is open.
    EXPECT_FALSE(antwort.is_finished());
    EXPECT_EQ(test_app().picker->requests().at(0).settings.directory, downloads_);

    const fs::path gewaehlt = ordner("Exporte");
    ASSERT_TRUE(test_app().picker->answer_open(shell::PickedEntry::from_path(gewaehlt)));
    EXPECT_EQ(antwort.join().value(), (ExportOrdner{"Exporte", gewaehlt.native()}));
    // Remembered before the answer came.
    EXPECT_EQ(lesen(merkdatei_pfad()), gewaehlt.native());
    EXPECT_EQ(zustand(app())->menue_eintrag.text(), "Export-Ordner: Exporte …");
}

TEST_F(Menue, ChoosingTheCurrentFolderAgainRewritesAndRelabels) {
    ASSERT_TRUE(menue_bauen(app()).ok());
    const fs::path gewaehlt = ordner("Exporte");
    for (int mal = 0; mal < 2; ++mal) {
        test_app().picker->queue_answer(shell::PickedEntry::from_path(gewaehlt));
        ASSERT_TRUE(waehlen_starten().join().ok());
        schreiben(merkdatei_pfad(), "überschrieben");  // so that the second write shows
    }
    test_app().picker->queue_answer(shell::PickedEntry::from_path(gewaehlt));
    ASSERT_TRUE(waehlen_starten().join().ok());
    EXPECT_EQ(lesen(merkdatei_pfad()), gewaehlt.native());
    // After the first choice, the dialog starts in the remembered folder.
    EXPECT_EQ(test_app().picker->requests().back().settings.directory, gewaehlt);
    const auto aenderungen = test_app().observer->changes();
    // Three choices of the same folder give three text changes with the same label, so a repeated
    // choice relabels rather than being skipped.
    EXPECT_EQ(std::count_if(aenderungen.begin(), aenderungen.end(),
                            [](const auto& c) { return c.text == "Export-Ordner: Exporte …"; }),
              3);
}

TEST_F(Menue, ADialogThatCannotOpenIsReported) {
    neu({});
    // An application without a folder dialog.
    app_.reset();
    // Same folders as before, with false as the extra argument.
    app_.emplace(shell::FixedPathResolver::Folders{home_, downloads_, home_ / ".config", app_config_}, false);
    ASSERT_TRUE(menue_bauen(app()).ok());
    // When no dialog can open, the page gets the current folder, Downloads, and the failure goes
    // to stderr.
    EXPECT_EQ(waehlen_starten().join().value(), (ExportOrdner{"Downloads", downloads_.native()}));
    EXPECT_EQ(stderr_text(), "App-Hülle: Ordnerdialog nicht geöffnet (this application has no folder dialog)\n");
}

}  // namespace
}  // namespace quelm::exportordner
