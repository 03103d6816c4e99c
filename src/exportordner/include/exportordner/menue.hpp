// The export-folder entry of the application menu and the folder dialog.
#pragma once

#include <optional>
#include <string_view>

#include "exportordner/export_ordner.hpp"
#include "shell/folder_dialog.hpp"
#include "shell/menu.hpp"

namespace quelm::exportordner {

inline constexpr std::string_view EINTRAG_ID = "export-ordner";
inline constexpr std::string_view DIALOG_TITEL = "Export-Ordner wählen";

// The default application menu with the export-folder entry and a
// separator at the top of its first "File" submenu; registers the export
// state. Called once, on the main thread, during setup.
shell::Result<shell::Menu> menue_bauen(const shell::AppHandle& app);

// The same on another base menu than the platform's default.
using Grundmenue = shell::Result<shell::Menu> (*)(const shell::AppHandle& app);
shell::Result<shell::Menu> menue_bauen(const shell::AppHandle& app, Grundmenue grundmenue);

// A click on the export-folder entry opens the folder dialog and returns
// without waiting for it; every other event is ignored.
void menue_klick(const shell::AppHandle& app, const shell::MenuEvent& ereignis);

// Title "Export-Ordner wählen", new folders allowed, opening in the
// current export folder.
shell::FolderDialogBuilder ordner_dialog(const shell::AppHandle& app);

// The end of the dialog opened from the menu: remembers a chosen folder.
void ordner_gewaehlt(const shell::AppHandle& app, std::optional<shell::PickedEntry> auswahl);

// The dialog of the page command `exportordner_waehlen`, asked for as the
// call comes (on the main thread): it joins the folder dialog that is open
// or opens one, and is waited for on a worker.
shell::Result<shell::PendingFolder> ordner_anfragen(const shell::AppHandle& app);

// The body of the page command: blocks its worker thread until the dialog
// asked for has closed, remembers a chosen folder, then answers the
// current folder. Never called on the main thread; never fails.
ExportOrdner exportordner_waehlen(const shell::AppHandle& app, shell::Result<shell::PendingFolder> anfrage);

// Both steps on the worker.
ExportOrdner exportordner_waehlen(const shell::AppHandle& app);

}  // namespace quelm::exportordner
