#!/usr/bin/env python3
"""The first-build benchmark of the korvex plug-in (standard library only).

What a user pays once per fresh target folder (every CI run, every `cargo clean`): the time of
`cargo build` of a crate of N `#[korvex] pub fn` functions from an empty target folder, with the
plug-in (its build script compiling the C++ engine, the entry crate, the stand-in runtime), side
by side with the same crate on a peer attribute macro written the usual Rust way on syn + quote +
proc-macro2 (bench/peers/syn_attr by default; Debian's librust-*-dev sources through a directory
source, offline). The two builds alternate, --runs times each; the table gives each side's
median and the median of the pairwise ratios korvex / peer.

    python3 bench/first_build.py [--n 100] [--runs 3] [--jobs J] [--peer DIR] [--runtime DIR]
                                 [--profile dev] [--build-dir DIR] [--toolchain T] [-v]

The functions are those of the expansion benchmark (bench/run.py). The peer is any proc-macro crate
whose attribute is named `korvex` and takes those functions. Everything is written to --build-dir
(default <repo>/build/bench-first). Exits non-zero when a build fails.
"""

import argparse
import os
import pathlib
import re
import resource
import shutil
import statistics
import subprocess
import sys
import time

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent
sys.path.insert(0, str(HERE))
import run as expansion  # noqa: E402  (the generated functions are the expansion benchmark's)

RUNTIME = ROOT / "tests" / "e2e" / "runtime" / "korvex"
DEBIAN_REGISTRY = pathlib.Path("/usr/share/cargo/registry")

# Offline, with crates.io replaced by the sources that Debian's librust-*-dev packages install.
CARGO_CONFIG = f"""\
[source.crates-io]
replace-with = "debian"

[source.debian]
directory = "{DEBIAN_REGISTRY}"

[net]
offline = true
"""


class BenchError(Exception):
    pass


def package_name(manifest):
    match = re.search(r'^name\s*=\s*"([^"]+)"', manifest.read_text(), re.M)
    if not match:
        raise BenchError(f"{manifest}: no package name")
    return match.group(1)


def write_crate(crate, name, use_line, dependency, n):
    expansion.VARIANTS[name] = (use_line, dependency)
    source, _ = expansion.generate(n, name)
    (crate / "src").mkdir(parents=True, exist_ok=True)
    (crate / ".cargo").mkdir(exist_ok=True)
    # The expansion benchmark's manifest: its release-profile override does not touch these dev builds.
    (crate / "Cargo.toml").write_text(expansion.CARGO_TOML.format(name=name, dependency=dependency))
    (crate / "src" / "lib.rs").write_text(source.replace("bench/run.py", "bench/first_build.py") + "\n")
    (crate / ".cargo" / "config.toml").write_text(CARGO_CONFIG)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--n", type=int, default=100, help="functions in the user crate")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--jobs", type=int, default=None, help="cargo -j (default: cargo's own, the cores)")
    parser.add_argument("--peer", default=str(HERE / "peers" / "syn_attr"), help="the peer macro crate")
    parser.add_argument("--profile", default="dev", help="cargo profile of the builds (dev: `cargo build`)")
    parser.add_argument("--runtime", default=str(RUNTIME), help="the korvex side's runtime crate (it names the plug-in)")
    parser.add_argument("--build-dir", default=str(ROOT / "build" / "bench-first"))
    parser.add_argument("--toolchain", default=None, help="rustup toolchain (default: the one on PATH)")
    parser.add_argument("-v", "--verbose", action="store_true")
    args = parser.parse_args()

    build_dir = pathlib.Path(args.build_dir).resolve()
    peer = pathlib.Path(args.peer).resolve()
    if not (DEBIAN_REGISTRY / ".").is_dir() or not any(DEBIAN_REGISTRY.glob("syn-*")):
        raise BenchError(f"no syn sources in {DEBIAN_REGISTRY}: apt-get install librust-syn-dev librust-quote-dev")
    peer_crate = package_name(peer / "Cargo.toml").replace("-", "_")
    sides = {
        "korvex": ("use korvex::prelude::*;", f'korvex = {{ path = "{pathlib.Path(args.runtime).resolve()}" }}'),
        "peer": (f"use {peer_crate}::korvex;", f'{package_name(peer / "Cargo.toml")} = {{ path = "{peer}" }}'),
    }
    crates = {}
    for side, (use_line, dependency) in sides.items():
        crate = build_dir / "crates" / f"first-build-{side}"
        write_crate(crate, f"first-build-{side}", use_line, dependency, args.n)
        crates[side] = crate

    env = dict(os.environ)
    env["CARGO_TERM_COLOR"] = "never"
    for name in ("RUSTFLAGS", "CARGO_ENCODED_RUSTFLAGS", "CARGO_BUILD_RUSTFLAGS", "CARGO_INCREMENTAL", "NUM_JOBS"):
        env.pop(name, None)
    cargo = ["cargo"] + ([f"+{args.toolchain}"] if args.toolchain else [])

    def first_build(side):
        target = build_dir / "target" / side
        shutil.rmtree(target, ignore_errors=True)
        cmd = [*cargo, "build", "--profile", args.profile, "--manifest-path", str(crates[side] / "Cargo.toml")]
        if args.jobs:
            cmd += ["-j", str(args.jobs)]
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        started = time.monotonic()
        proc = subprocess.run(cmd, env={**env, "CARGO_TARGET_DIR": str(target)}, capture_output=True, text=True,
                              cwd=crates[side])
        seconds = time.monotonic() - started
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
        if proc.returncode != 0:
            raise BenchError(f"the {side} build failed:\n{proc.stderr[-4000:]}")
        if args.verbose:
            print(f"  {side}: {seconds:.1f}s, {cpu:.0f} CPU-s", flush=True)
        return seconds, cpu

    rustc = subprocess.run([*(["rustc", f"+{args.toolchain}"] if args.toolchain else ["rustc"]), "--version"],
                           capture_output=True, text=True, env=env).stdout.strip()
    print(f"{rustc}; `cargo build --profile {args.profile}` from an empty target folder; {args.n} functions; "
          f"jobs {args.jobs or os.cpu_count()}; peer {peer.relative_to(ROOT) if peer.is_relative_to(ROOT) else peer}",
          flush=True)
    times = {side: [] for side in sides}
    cpus = {side: [] for side in sides}
    ratios = []
    for run in range(args.runs):
        # Alternate which side goes first, so that neither always follows the other's cache state.
        order = list(sides) if run % 2 == 0 else list(reversed(sides))
        now = {side: first_build(side) for side in order}
        for side in sides:
            times[side].append(now[side][0])
            cpus[side].append(now[side][1])
        ratios.append(now["korvex"][0] / now["peer"][0])
    korvex, peer_median = statistics.median(times["korvex"]), statistics.median(times["peer"])
    print(f"{'':>10} {'median s':>9} {'runs s':>24} {'median CPU-s':>13}")
    for side in sides:
        print(f"{side:>10} {statistics.median(times[side]):9.1f} {' '.join(f'{t:.1f}' for t in times[side]):>24} "
              f"{statistics.median(cpus[side]):13.0f}")
    print(f"first-build ratio korvex / peer: {statistics.median(ratios):.2f}x "
          f"(median of {args.runs} pairs; medians {korvex:.1f}s / {peer_median:.1f}s)")


if __name__ == "__main__":
    try:
        main()
    except BenchError as err:
        print(f"error: {err}", file=sys.stderr)
        sys.exit(1)
