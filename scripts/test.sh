#!/usr/bin/env bash
# Builds everything and runs every test: the normal build (a Release build)
# with the window tests under a virtual display, the unit tests under AddressSanitizer and
# UndefinedBehaviorSanitizer, the concurrency tests under ThreadSanitizer,
# and the fuzzers over their corpora.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

jobs=$(nproc)
# Every build of the test command treats warnings as errors.
configure() { # folder, extra cmake arguments...
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -Wno-dev -DQUELM_WERROR=ON "$@" >/dev/null
}
run_ctest() { # folder, extra ctest arguments...
  local dir=$1; shift
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" "$@"
}

echo "== build"
# Optimized as a release is (-O3): the warnings that only the optimizer
# finds fail the test command as well.
configure build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$jobs"
echo "== tests, the window tests among them (with a virtual display and a session bus)"
xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- \
  ctest --test-dir build --output-on-failure --no-tests=error -j "$jobs" -LE fuzz

echo "== unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"
configure build-asan -DCMAKE_BUILD_TYPE=Debug -DQUELM_SANITIZE=address,undefined -DQUELM_GUI=OFF
cmake --build build-asan -j "$jobs" --target unit-tests
run_ctest build-asan -L unit

echo "== concurrency tests under ThreadSanitizer"
configure build-tsan -DCMAKE_BUILD_TYPE=Debug -DQUELM_SANITIZE=thread -DQUELM_GUI=OFF
cmake --build build-tsan -j "$jobs" --target tsan-tests
run_ctest build-tsan -L tsan

echo "== fuzzers"
CC=clang-14 CXX=clang++-14 configure build-fuzz -DQUELM_FUZZ=ON -DQUELM_GUI=OFF
cmake --build build-fuzz -j "$jobs" --target fuzzers
run_ctest build-fuzz -L fuzz

echo "== all tests passed"
