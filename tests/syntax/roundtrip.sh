#!/usr/bin/env bash
# Runs korvex_roundtrip (with statement parsing, --deep) over the Rust sources of a few Debian crate
# packages that nobody here wrote (real_crate_files.sh): every file must parse and print back to
# exactly its lexed tokens.
# Usage: tests/syntax/roundtrip.sh BUILD_DIR   (the directory holding korvex_roundtrip)
set -euo pipefail

tool=${1:?usage: roundtrip.sh BUILD_DIR}/tests/korvex_roundtrip
files=$(bash "$(dirname "$0")/real_crate_files.sh")
printf '%s\n' "$files" | "$tool" --deep -
