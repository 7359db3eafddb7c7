#!/usr/bin/env bash
# The main job: builds the procedural-macro plug-in (the entry crate at the root, macro/, with the C++ engine inside).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/tools/install-deps.sh"
cargo build --release --manifest-path "$root/Cargo.toml" --target-dir "${KORVEX_BUILD_DIR:-$root/build}/cargo"
echo "built: $(ls "${KORVEX_BUILD_DIR:-$root/build}"/cargo/release/libkorvex_macro*.so)"
