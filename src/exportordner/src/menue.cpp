/*
 * Builds the application menu with the export-folder entry and handles the folder dialog.
 * menue_bauen reads the memory file once, labels the entry from it, inserts the entry and then
 * registers the export state holding entry and folder, so zustand finds nothing before it has run.
 * A click opens the dialog without waiting, and the dialog's callback remembers the choice. The
 * page command instead asks for a dialog on the main thread, waits on it in exportordner_waehlen
 * and answers with ordner_info.
 */
#include "exportordner/menue.hpp"

#include "exportordner/export_zustand.hpp"
#include "exportordner/gemerkter_ordner.hpp"
#include "fehlerzeile.hpp"

namespace quelm::exportordner {

namespace {

// Puts `eintrag` and a separator at the top of the first submenu titled
// exactly "File"; a menu without one is left as it is.
shell::Status in_datei_menue(const shell::AppHandle& app, const shell::Menu& menue, const shell::MenuItem& eintrag) {
    // Returns after the first match, so a second submenu titled File is left alone.
    for (const auto& oben : menue.items()) {
        const shell::Submenu* untermenue = oben.as_submenu();
        if (!untermenue || untermenue->title() != "File") continue;
        const shell::MenuEntry neu[] = {eintrag, shell::MenuSeparator::create(app)};
        return untermenue->insert_items(neu, 0);
    }
    return result::ok_unit;
}

void merken_falls_pfad(const shell::AppHandle& app, const shell::PickedEntry& auswahl) {
    auto pfad = auswahl.to_path();
    if (pfad) ordner_merken(app, std::move(*pfad));
}

}  // namespace

shell::Result<shell::Menu> menue_bauen(const shell::AppHandle& app) {
    return menue_bauen(app, &shell::default_app_menu);
}

shell::Result<shell::Menu> menue_bauen(const shell::AppHandle& app, Grundmenue grundmenue) {
    // Without a configuration folder or a readable file, the label falls back to Downloads.
    const auto datei = merkdatei(app);
    std::optional<Pfad> gemerkt = datei ? merkdatei_lesen(*datei) : std::nullopt;

    auto eintrag = shell::MenuItem::create(app, std::string(EINTRAG_ID), menue_text(gemerkt), true);
    if (!eintrag) return result::err(std::move(eintrag).error());
    auto menue = grundmenue(app);
    if (!menue) return menue;
    if (auto eingefuegt = in_datei_menue(app, *menue, *eintrag); !eingefuegt) {
        return result::err(std::move(eingefuegt).error());
    }
    // The entry and the folder move into the state only after insertion has succeeded; a second
    // build fails here and its menu is dropped.
    if (!app.state().emplace<ExportZustand>(std::move(*eintrag), std::move(gemerkt))) {
        return shell::fail("the export state is registered already");
    }
    return menue;
}

void menue_klick(const shell::AppHandle& app, const shell::MenuEvent& ereignis) {
    if (ereignis.id != EINTRAG_ID) return;
    ordner_dialog(app).pick_folder(
        [app](std::optional<shell::PickedEntry> auswahl) { ordner_gewaehlt(app, std::move(auswahl)); });
}

shell::FolderDialogBuilder ordner_dialog(const shell::AppHandle& app) {
    auto dialog = app.dialog().folder();
    dialog.set_title(std::string(DIALOG_TITEL)).set_can_create_directories(true);
    if (auto start = aktueller_ordner(app)) dialog.set_directory(std::move(*start));
    return dialog;
}

void ordner_gewaehlt(const shell::AppHandle& app, std::optional<shell::PickedEntry> auswahl) {
    if (auswahl) merken_falls_pfad(app, *auswahl);
}

shell::Result<shell::PendingFolder> ordner_anfragen(const shell::AppHandle& app) {
    return ordner_dialog(app).request();
}

ExportOrdner exportordner_waehlen(const shell::AppHandle& app) { return exportordner_waehlen(app, ordner_anfragen(app)); }

ExportOrdner exportordner_waehlen(const shell::AppHandle& app, shell::Result<shell::PendingFolder> anfrage) {
    // A failure of either step ends in the error branch; otherwise the result holds the choice, or
    // none on cancel, which leaves the folder unchanged.
    auto auswahl = std::move(anfrage).and_then([](shell::PendingFolder offen) { return std::move(offen).wait(); });
    if (!auswahl) {
        // The page would otherwise take this for a cancel.
        fehlerzeile("Ordnerdialog nicht geöffnet (" + auswahl.error().message + ")");
    } else if (auswahl->has_value()) {
        merken_falls_pfad(app, **auswahl);
    }
    return ordner_info(app);
}

}  // namespace quelm::exportordner
