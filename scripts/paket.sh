#!/usr/bin/env bash
# Builds the program's Debian package: an optimized build of its own
# (build-paket/, or QUELM_PAKET_DIR) configured as the package's, so that
# the program tells its pages that it was installed from the .deb, and
# CPack on it. Prints the package's path.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${QUELM_PAKET_DIR:-build-paket}"

scripts/install-deps.sh
cmake -S . -B "$build" -G Ninja -Wno-dev -DCMAKE_BUILD_TYPE=Release -DQUELM_PAKETART=deb >/dev/null
cmake --build "$build" -j "$(nproc)" --target quelm
(cd "$build" && cpack -G DEB >/dev/null)
ls "$build"/quelm-*.deb
