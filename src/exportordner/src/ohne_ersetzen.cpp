#include "exportordner/ohne_ersetzen.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace quelm::exportordner {

namespace {

int renameat2_ohne_ersetzen(const char* von, const char* nach) {
    return ::renameat2(AT_FDCWD, von, AT_FDCWD, nach, RENAME_NOREPLACE);
}

bool nicht_unterstuetzt(int fehler) {
    return fehler == EINVAL || fehler == ENOSYS || fehler == ENOTSUP || fehler == EOPNOTSUPP;
}

// The last resort where neither the flag nor hard links exist (FAT, SMB
// without Unix extensions): a fresh look at the name, then a plain rename.
// Another writer can slip in between, which such file systems leave open.
int pruefen_und_umbenennen(const Pfad& von, const Pfad& nach) {
    struct stat info {};
    if (::lstat(nach.c_str(), &info) == 0) return EEXIST;
    return ::rename(von.c_str(), nach.c_str()) == 0 ? 0 : errno;
}

}  // namespace

const Dateisystem& echtes_dateisystem() {
    static const Dateisystem echt{&renameat2_ohne_ersetzen, &::link};
    return echt;
}

int verschieben_ohne_ersetzen(const Pfad& von, const Pfad& nach, const Dateisystem& dateisystem) {
    if (dateisystem.umbenennen_ohne_ersetzen(von.c_str(), nach.c_str()) == 0) return 0;
    int fehler = errno;
    if (!nicht_unterstuetzt(fehler)) return fehler;

    // A hard link fails on a taken name just as the flag would.
    if (dateisystem.verknuepfen(von.c_str(), nach.c_str()) == 0) {
        (void)::unlink(von.c_str());
        return 0;
    }
    fehler = errno;
    if (fehler == EPERM || fehler == EMLINK || nicht_unterstuetzt(fehler)) return pruefen_und_umbenennen(von, nach);
    return fehler;
}

}  // namespace quelm::exportordner
