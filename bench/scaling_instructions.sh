#!/usr/bin/env bash
# The scaling benchmark in instructions: for each dimension of bench/engine/scaling_bench.cpp, the
# instructions of one expansion at N and at 8N elements (callgrind, counting only that call), and the
# ratio of the instructions per element. Unlike the timed table, this one does not move with the
# machine's load or with how much of the larger output fits in the caches.
#
#     bash bench/scaling_instructions.sh BUILD_DIR [N]
#
# BUILD_DIR is a CMake build with -DKORVEX_BENCH=ON (the scaling_bench target built); N defaults to
# 100. Needs valgrind.
set -euo pipefail
build=${1:?usage: scaling_instructions.sh BUILD_DIR [N]}
n=${2:-100}
bench="$build/bench/scaling_bench"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

count() {  # dimension, elements -> instructions of the measured call
  valgrind --tool=callgrind --toggle-collect='*measured_call*' --callgrind-out-file="$out/cg" \
    "$bench" --single "$2" --only "$1" >/dev/null 2>"$out/log" || { cat "$out/log" >&2; exit 1; }
  awk '/^(summary|totals):/ {print $2; exit}' "$out/cg"
}

printf '%-32s %6s %12s %6s %12s %7s\n' dimension N Ir/element 8N Ir/element ratio
for dim in "struct fields (attribute pass)" "struct fields (derive pass)" "impl methods" \
  "numeric enum variants" "string enum variants" "dynamic union variants" "extern block items" \
  "function arguments" "nesting of types (generics)" "nesting of types (tuples)"; do
  small=$n large=$((8 * n))
  case $dim in nesting*) small=$((n / 16 > 0 ? n / 16 : 1)) large=$((8 * n / 16)) ;; esac
  a=$(count "$dim" "$small")
  b=$(count "$dim" "$large")
  awk -v d="$dim" -v s="$small" -v l="$large" -v a="$a" -v b="$b" \
    'BEGIN { printf "%-32s %6d %12.0f %6d %12.0f %6.2fx\n", d, s, a / s, l, b / l, (b / l) / (a / s) }'
done
