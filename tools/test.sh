#!/usr/bin/env bash
# Runs every test: installs what is missing, configures, builds, then runs the unit tests, the syntax
# round trip and the expansion sweep over real crates, the unit tests under AddressSanitizer and
# UndefinedBehaviorSanitizer, the fuzz corpora replayed under the same, the generator checks, the
# packaged entry crate built into a user crate without CMake, and the compile tests through the real
# compiler.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${KORVEX_BUILD_DIR:-$root/build}
jobs=$(nproc)

bash "$root/tools/install-deps.sh"

step() { printf '\n== %s\n' "$*"; }

step "unit tests"
cmake -S "$root" -B "$build/release" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build/release" -j "$jobs"
ctest --test-dir "$build/release" -j "$jobs" --output-on-failure

step "syntax round trip over real crates"
bash "$root/tests/syntax/roundtrip.sh" "$build/release"

step "every macro entry over every item of real crates"
bash "$root/tests/robustness/sweep.sh" "$build/release"

step "unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S "$root" -B "$build/asan" -DCMAKE_BUILD_TYPE=Debug -DKORVEX_SANITIZE=ON >/dev/null
cmake --build "$build/asan" -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$build/asan" -j "$jobs" --output-on-failure

step "fuzz corpora replayed under the sanitizers"
JOBS=$jobs bash "$root/tests/robustness/replay_corpora.sh" "$build/fuzz"

step "generated files are up to date"
bash "$root/tools/check-generated.sh"

step "the packaged entry crate builds a user crate without CMake"
bash "$root/tools/check-package.sh"

step "compile tests"
python3 "$root/tests/e2e/run.py" --build-dir "$build/e2e" --debian-rust
