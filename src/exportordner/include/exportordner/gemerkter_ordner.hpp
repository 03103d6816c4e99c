// The remembered export folder: the memory file, the current folder with
// its fallbacks, and remembering a newly chosen folder.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "exportordner/export_zustand.hpp"
#include "shell/app_handle.hpp"

namespace quelm::exportordner {

inline constexpr std::string_view MERKDATEI_NAME = "export-ordner.txt";

// <application configuration folder>/export-ordner.txt, or none.
std::optional<Pfad> merkdatei(const shell::AppHandle& app);

// The folder named by the memory file: the whole file as UTF-8, trimmed
// of Unicode white space at both ends. None when the file cannot be read,
// is not valid UTF-8, or holds nothing else.
std::optional<Pfad> merkdatei_lesen(const Pfad& datei);

// The remembered folder if it is an existing folder (links followed),
// else the Downloads folder, else the home folder, else none.
std::optional<Pfad> aktueller_ordner(const shell::AppHandle& app);

// Remembers `ordner` exactly as given: memory file, state, menu label.
// Runs on a thread other than the main thread, except when the dialog
// facility had no thread to deliver on; safe on either. Reports a failed
// write as one line on standard error and nothing to the caller.
void ordner_merken(const shell::AppHandle& app, Pfad ordner);

// "Export-Ordner: <name> …" with the folder's last component, or
// "Downloads" without folder or component.
std::string menue_text(const std::optional<Pfad>& ordner);

}  // namespace quelm::exportordner
