#!/usr/bin/env bash
# Builds the program, starts the local preview page on 127.0.0.1:8100 and
# starts the program on it. Arguments replace "--adresse lokal".
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build -G Ninja -Wno-dev >/dev/null
cmake --build build -j "$(nproc)"

if [ ! -x build/src/main/fenster/quelm ]; then
  echo "The window is not built yet: there is no program to start." >&2
  exit 1
fi

# Another server on the preview's port would get the program's requests,
# and the program would show its page instead of the preview.
if python3 -c 'import socket; socket.create_connection(("127.0.0.1", 8100), 0.2)' 2>/dev/null; then
  echo "127.0.0.1:8100 is taken by another server; stop it and start again." >&2
  exit 1
fi

python3 scripts/preview/server.py &
preview=$!
trap 'kill "$preview" 2>/dev/null || true' EXIT
# Give the preview its port before the window asks for the page.
for _ in $(seq 50); do
  if ! kill -0 "$preview" 2>/dev/null; then
    echo "The preview server could not start." >&2
    exit 1
  fi
  if python3 -c 'import socket; socket.create_connection(("127.0.0.1", 8100), 0.2)' 2>/dev/null; then
    break
  fi
  sleep 0.1
done

if [ $# -eq 0 ]; then
  set -- --adresse lokal
fi
build/src/main/fenster/quelm "$@"
