#!/usr/bin/env bash
# Prints, one a line, the Rust source files of a few Debian crate packages that nobody here wrote: the
# real code that the syntax round trip (roundtrip.sh) and the expansion sweep (tests/robustness/
# sweep.sh) read. tools/install-deps.sh installs the packages.
set -euo pipefail

registry=/usr/share/cargo/registry
crates=(serde serde_json regex-syntax regex itertools nom chrono)

# Files under the crates' sources that are no Rust modules, with the reason.
skip=(
  "serde_json-1.0.87/src/features_check/error.rs:the text of a compile_error! that features_check/mod.rs includes"
)

for crate in "${crates[@]}"; do
  dirs=("$registry/$crate"-[0-9]*)
  if [ ! -d "${dirs[0]}" ]; then
    echo "$crate not installed under $registry (tools/install-deps.sh installs librust-$crate-dev)" >&2
    exit 1
  fi
  while IFS= read -r f; do
    rel=${f#"$registry"/}
    for s in "${skip[@]}"; do [ "$rel" = "${s%%:*}" ] && continue 2; done
    printf '%s\n' "$f"
  done < <(find "${dirs[@]}" -name '*.rs' -type f | sort)
done
