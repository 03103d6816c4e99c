// Moving a file to a name without replacing whatever bears that name, also
// on file systems that lack the kernel's no-replace rename (network shares,
// some FUSE file systems), where that call fails with EINVAL.
#pragma once

#include "exportordner/export_zustand.hpp"

namespace quelm::exportordner {

// The system calls of the move, each 0 or -1 with errno set as the
// system's call would; tests put failing ones in their place.
struct Dateisystem {
    int (*umbenennen_ohne_ersetzen)(const char* von, const char* nach);  // renameat2(…, RENAME_NOREPLACE)
    int (*verknuepfen)(const char* von, const char* nach);               // link
};

const Dateisystem& echtes_dateisystem();

// Moves `von` to `nach` unless `nach` exists. 0 when moved, EEXIST when the
// name is taken (then nothing changed), else the errno of the failure.
int verschieben_ohne_ersetzen(const Pfad& von, const Pfad& nach, const Dateisystem& dateisystem);

}  // namespace quelm::exportordner
