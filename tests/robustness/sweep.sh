#!/usr/bin/env bash
# Runs korvex_sweep over the real crates that the syntax round trip reads: every macro entry over
# every top-level item, as written and with `pub` forced. Prints the outcome counts; fails on any
# defect.
# Usage: tests/robustness/sweep.sh BUILD_DIR   (the directory holding tests/korvex_sweep)
set -euo pipefail

tool=${1:?usage: sweep.sh BUILD_DIR}/tests/korvex_sweep
files=$(bash "$(dirname "$0")/../syntax/real_crate_files.sh")
printf '%s\n' "$files" | "$tool"
