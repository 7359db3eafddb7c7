#!/usr/bin/env bash
# Installs the Debian packages that the build and the tests need, when any is missing. Needs root
# (or sudo) only when something must be installed.
set -euo pipefail

packages=(
  g++ cmake make python3
  libgtest-dev libgmock-dev libbenchmark-dev
  unicode-data
  rustc cargo libstd-rust-dev-wasm32
  # the fuzz targets, whose corpora the test command replays: clang with libFuzzer and the sanitizers
  clang libclang-rt-dev
  # real Rust sources for the syntax round trip
  librust-serde-dev librust-serde-json-dev librust-regex-syntax-dev librust-regex-dev
  librust-itertools-dev librust-nom-dev librust-chrono-dev
)
# Node loads the module of the real-WebAssembly check (tests/wasm); any node on PATH will do.
command -v node >/dev/null || packages+=(nodejs)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  echo "installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi

command -v cargo >/dev/null || { echo "cargo not found: install a Rust toolchain (rustup)" >&2; exit 1; }
