#!/usr/bin/env bash
# Runs korvex_roundtrip (with statement parsing, --deep) over the Rust sources of a few Debian crate
# packages that nobody here wrote: every file must parse and print back to exactly its lexed tokens.
# Usage: tests/syntax/roundtrip.sh BUILD_DIR   (the directory holding korvex_roundtrip)
set -euo pipefail

tool=${1:?usage: roundtrip.sh BUILD_DIR}/tests/korvex_roundtrip
registry=/usr/share/cargo/registry
crates=(serde serde_json regex-syntax regex itertools nom chrono)

# Files under the crates' sources that are no Rust modules, with the reason.
skip=(
  "serde_json-1.0.87/src/features_check/error.rs:the text of a compile_error! that features_check/mod.rs includes"
)

files=()
for crate in "${crates[@]}"; do
  dirs=("$registry/$crate"-[0-9]*)
  if [ ! -d "${dirs[0]}" ]; then
    echo "roundtrip: $crate not installed under $registry (tools/install-deps.sh installs librust-$crate-dev)" >&2
    exit 1
  fi
  while IFS= read -r f; do
    rel=${f#"$registry"/}
    for s in "${skip[@]}"; do [ "$rel" = "${s%%:*}" ] && continue 2; done
    files+=("$f")
  done < <(find "${dirs[@]}" -name '*.rs' -type f | sort)
done

printf '%s\n' "${files[@]}" | "$tool" --deep -
