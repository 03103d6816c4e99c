#!/usr/bin/env bash
# Builds the program, starts the local preview page on 127.0.0.1:8100 and
# starts the program on it. Arguments replace "--adresse lokal".
# QUELM_BUILD_DIR names the build folder (default: build, in the source tree).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${QUELM_BUILD_DIR:-build}"

scripts/install-deps.sh
cmake -S . -B "$build" -G Ninja -Wno-dev >/dev/null
cmake --build "$build" -j "$(nproc)"

program="$build/src/main/fenster/quelm"
if [ ! -x "$program" ]; then
  echo "The window is not built yet: there is no program to start." >&2
  exit 1
fi
if [ $# -eq 0 ]; then
  set -- --adresse lokal
fi

# The preview of an earlier start still runs, with its program: this start
# hands over to that program, which shows its window again.
# Another server on the preview's port would get the program's requests,
# and the program would show its page instead of the preview.
case "$(python3 scripts/preview/port_state.py)" in
  preview) exec "$program" "$@" ;;
  other)
    echo "127.0.0.1:8100 is taken by another server; stop it and start again." >&2
    exit 1 ;;
esac

python3 scripts/preview/server.py &
preview=$!
trap 'kill "$preview" 2>/dev/null || true' EXIT
# Give the preview its port before the window asks for the page.
for _ in $(seq 50); do
  if ! kill -0 "$preview" 2>/dev/null; then
    echo "The preview server could not start." >&2
    exit 1
  fi
  if [ "$(python3 scripts/preview/port_state.py)" = preview ]; then
    break
  fi
  sleep 0.1
done

"$program" "$@"
