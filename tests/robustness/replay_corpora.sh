#!/usr/bin/env bash
# Replays every fuzz corpus (fuzz/corpus/NAME) through its target (NAME_fuzz), built with clang,
# libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer in BUILD_DIR: each input runs once, and
# any crash, sanitizer report or failed check fails the replay. Prints the inputs run per corpus.
# Usage: tests/robustness/replay_corpora.sh BUILD_DIR   (configured and built here when needed)
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:?usage: replay_corpora.sh BUILD_DIR}
jobs=${JOBS:-$(nproc)}

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DKORVEX_FUZZ=ON -DKORVEX_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$jobs" >/dev/null

artifacts=$(mktemp -d)
trap 'rm -rf "$artifacts"' EXIT
failed=0
total=0
for corpus in "$root"/fuzz/corpus/*/; do
  name=$(basename "$corpus")
  target=$build/fuzz/${name}_fuzz
  if [ ! -x "$target" ]; then
    echo "replay: no target ${name}_fuzz for corpus $name" >&2
    failed=1
    continue
  fi
  inputs=$(find "$corpus" -type f | wc -l)
  total=$((total + inputs))
  log=$artifacts/$name.log
  # -runs=0: run the corpus once, without mutating it.
  if "$target" -runs=0 -artifact_prefix="$artifacts/" "$corpus" >"$log" 2>&1; then
    printf 'replay: %-12s %5d inputs, no fault\n' "$name" "$inputs"
  else
    printf 'replay: %-12s %5d inputs, FAULT:\n' "$name" "$inputs"
    tail -n 40 "$log" | sed 's/^/    /'
    failed=1
  fi
done
echo "replay: $total inputs in $(find "$root"/fuzz/corpus -mindepth 1 -maxdepth 1 -type d | wc -l) corpora"
exit "$failed"
