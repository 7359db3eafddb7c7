#!/usr/bin/env bash
# The entry crate as a user gets it: `cargo package`, unpacked in a temporary folder outside the
# checkout, builds the example user crate (examples/hello) and passes its test with no CMake on the
# PATH, then builds it for wasm32 with Debian's rustc 1.63 (the `c_unwind` route of README.md); a
# missing or too old C++ compiler must end the build with one message saying what is needed.
# First checks that README.md shows the example's src/lib.rs as it is.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${KORVEX_BUILD_DIR:-$root/build}
example=$root/examples/hello
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The README's `lib.rs` block is the example's file.
python3 - "$root/README.md" "$example/src/lib.rs" <<'EOF'
import re, sys
readme, lib = open(sys.argv[1]).read(), open(sys.argv[2]).read()
section = readme.split("## Using the plug-in", 1)[-1]
block = re.search(r"```rust\n(.*?)```", section, re.S)
if not block or block.group(1) != lib:
    sys.exit(f"README.md: the `lib.rs` of 'Using the plug-in' is not {sys.argv[2]}")
EOF

cargo package --offline --allow-dirty --no-verify --quiet --manifest-path "$root/Cargo.toml" \
  --target-dir "$build/package"
crate=$(ls "$build"/package/package/korvex-macro-*.crate | sort | tail -n 1)
tar -xzf "$crate" -C "$tmp"
unpacked=$(ls -d "$tmp"/korvex-macro-*/)
for file in syntax/lex.cpp support/ffi.cpp shared/naming.cpp macro/build.rs macro/engine-costs.txt; do
  [ -f "$unpacked/$file" ] || { echo "the package lacks $file" >&2; exit 1; }
done

# The stand-in runtime and the example, pointed at the unpacked package.
mkdir -p "$tmp/runtime"
cp -r "$root/tests/e2e/runtime/korvex" "$tmp/runtime/korvex"
cp -r "$example" "$tmp/hello"
rm -rf "$tmp/hello/target" "$tmp/hello/Cargo.lock"
sed -i "s|^korvex-macro = { path = \"[^\"]*\" }|korvex-macro = { path = \"${unpacked%/}\" }|" "$tmp/runtime/korvex/Cargo.toml"
sed -i 's|^korvex = { path = "[^"]*" }|korvex = { path = "../runtime/korvex" }|' "$tmp/hello/Cargo.toml"
grep -q "path = \"${unpacked%/}\"" "$tmp/runtime/korvex/Cargo.toml"
grep -q 'path = "../runtime/korvex"' "$tmp/hello/Cargo.toml"

# A PATH of everything on this one but CMake.
mkdir "$tmp/bin"
IFS=: read -ra dirs <<<"$PATH"
for dir in "${dirs[@]}"; do
  for tool in "$dir"/*; do
    name=${tool##*/}
    case $name in cmake | ccmake | cpack | ctest) continue ;; esac
    [ -x "$tool" ] && [ ! -e "$tmp/bin/$name" ] && ln -s "$tool" "$tmp/bin/$name"
  done
done
if PATH=$tmp/bin command -v cmake >/dev/null; then
  echo "cmake is still on the test PATH" >&2
  exit 1
fi

cd "$tmp/hello"
# A missing compiler, and one that does not take C++20 (as an old one would not), each end the build
# with the one message that says what is needed.
for broken in "CXX=$tmp/no-such-compiler" "CXXFLAGS=-std=c++17"; do
  if out=$(env PATH="$tmp/bin" "$broken" cargo build --offline --target-dir "$tmp/target-broken" 2>&1); then
    echo "the build passed with $broken" >&2
    exit 1
  fi
  grep -q "error: korvex-macro: the engine needs a C++20 compiler: g++ 11 or later, or clang++ 13 or later" <<<"$out" || {
    echo "no clear message with $broken:" >&2
    echo "$out" >&2
    exit 1
  }
done
echo "a missing or too old compiler is reported as such"

PATH=$tmp/bin cargo test --offline --target-dir "$tmp/target"
if [ -x /usr/bin/cargo ] && [ -d /usr/lib/rustlib/wasm32-unknown-unknown ]; then
  PATH=$tmp/bin RUSTC=/usr/bin/rustc RUSTC_BOOTSTRAP=1 RUSTFLAGS='-Z crate-attr=feature(c_unwind)' \
    /usr/bin/cargo build --offline --release --target wasm32-unknown-unknown --target-dir "$tmp/target-wasm"
  wasm=$tmp/target-wasm/wasm32-unknown-unknown/release/hello_korvex.wasm
  [ -s "$wasm" ] || { echo "no $wasm" >&2; exit 1; }
  echo "built $(basename "$wasm") for wasm32 with $(/usr/bin/rustc --version)"
else
  echo "skipped the wasm32 build: Debian's cargo or the wasm32 standard library is missing" >&2
fi
