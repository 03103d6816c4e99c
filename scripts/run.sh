#!/usr/bin/env bash
# Builds the program and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build -G Ninja -Wno-dev >/dev/null
cmake --build build -j "$(nproc)"

if [ ! -x build/src/main/fenster/quelm ]; then
  echo "The window is not built yet: there is no program to start." >&2
  exit 1
fi
exec build/src/main/fenster/quelm "$@"
