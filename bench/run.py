#!/usr/bin/env python3
"""The expansion-time benchmark of the korvex plug-in (standard library only).

Generates, for each N, a crate of N `#[korvex] pub fn fI(...)` functions of mixed signatures in one
variant per peer, which differ only in the line that imports the attribute and the dependency: the
plug-in through the stand-in runtime (tests/e2e/runtime/korvex, which re-exports the real plug-in);
bench/peers/syn_glue, a syn + quote macro that writes the same glue; bench/peers/bridge, the
plug-in's own bridge replaying the engine's output buffers recorded beforehand (the output's cost
without the engine's); bench/peers/floor, the plug-in's output text in one `from_str` (the floor);
bench/identity, an attribute that returns the item unchanged; and with --compare, the plug-in of
another checkout. Each is built once with the nightly toolchain, then each is rebuilt --runs times,
interleaved (source touched, dependencies left alone), with `-Z time-passes`; the table gives the
median time of the compiler's `macro_expand_crate` pass for each variant, the plug-in's ratio to
each of the others, and its time per function above the floor.

    python3 bench/run.py [--n 10,100,500] [--runs 5] [--build-dir DIR] [--toolchain nightly]
                         [--compare CHECKOUT] [-v]

Cargo runs offline: the crates have path dependencies, and the syn-based peer's crates come from
Debian's packages through a directory source. The generated crates, their lock files
and the shared cargo target directory live in DIR (default: <repo>/build/bench). The measured
builds use the release profile, with proc macros and build scripts raised to opt-level 3 (cargo
builds those at opt-level 0 by default even in release), so the C++ engine is built at -O3 too
(macro/build.rs follows OPT_LEVEL). Exits non-zero when a variant does not build or a run prints no expansion time.
"""

import argparse
import json
import os
import pathlib
import re
import statistics
import subprocess
import sys
import tempfile
import time

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent
RUNTIME = ROOT / "tests" / "e2e" / "runtime" / "korvex"
IDENTITY = HERE / "identity"
SYN_GLUE = HERE / "peers" / "syn_glue"
FLOOR = HERE / "peers" / "floor"
BRIDGE_FLOOR = HERE / "peers" / "bridge"
PASS = "macro_expand_crate"
# Debian's packaged crates (librust-*-dev), the directory source that the syn-based peer builds from.
DEBIAN_REGISTRY = pathlib.Path("/usr/share/cargo/registry")
GLUE_SEPARATOR = "\n//--\n"

# The signatures of the mix, cycled through by the generated functions: (shape, parameters, return
# type or None, body). Only types that the stand-in runtime converts both ways appear: numbers of
# every width, bool, char, String and &str, options of numbers and strings, boxed slices of numbers.
# `Vec<T>` is not among them (the runtime describes it but has no conversion for it), nor is
# `JsValue`, which the identity variant has no crate to name from.
SHAPES = [
    ("add_u32", "a: u32, b: u32", "u32", "a.wrapping_add(b)"),
    ("signed", "a: i8, b: i16, c: i32, d: i64", "i64", "a as i64 + b as i64 + c as i64 + d"),
    ("float", "x: f64, y: f32", "f64", "x * y as f64"),
    ("wide", "a: u64, b: usize, c: isize", "u64", "a ^ b as u64 ^ c as u64"),
    ("flag", "flag: bool", "bool", "!flag"),
    ("str_len", "s: &str", "usize", "s.len()"),
    ("string", "s: String, times: u8", "String", "s.repeat(times as usize)"),
    ("opt_u32", "v: Option<u32>", "Option<u32>", "v.map(|x| x.wrapping_add(1))"),
    ("bytes", "bytes: Box<[u8]>", "Box<[u8]>", "bytes"),
    ("sum", "xs: Box<[f64]>", "f64", "xs.iter().sum()"),
    ("no_return", "a: u16, b: bool", None, "let _ = (a, b);"),
    ("nullary", "", None, ""),
    ("char", "c: char", "char", "c.to_ascii_uppercase()"),
    ("opt_string", "s: Option<String>", "Option<bool>", "s.map(|s| s.is_empty())"),
]

# The variants: the line that brings `korvex` into scope, and the dependencies. The syn-based peer
# and the floor emit the same glue as the plug-in, which names the runtime, so they depend on it too.
RUNTIME_DEP = f'korvex = {{ path = "{RUNTIME}" }}'
VARIANTS = {
    "korvex": ("use korvex::prelude::*;", RUNTIME_DEP),
    "syn": ("use korvex_syn_glue::korvex;", f'{RUNTIME_DEP}\nkorvex-syn-glue = {{ path = "{SYN_GLUE}" }}'),
    "bridge": ("use korvex_bridge_floor::korvex;",
               f'{RUNTIME_DEP}\nkorvex-bridge-floor = {{ path = "{BRIDGE_FLOOR}" }}'),
    "floor": ("use korvex_floor::korvex;", f'{RUNTIME_DEP}\nkorvex-floor = {{ path = "{FLOOR}" }}'),
    "identity": ("use korvex_identity::korvex;", f'korvex-identity = {{ path = "{IDENTITY}" }}'),
}
# Column titles of the table.
TITLES = {"korvex": "korvex", "base": "korvex@base", "syn": "syn+quote", "bridge": "bridge", "floor": "floor",
          "identity": "identity"}


def add_base_variant(checkout):
    """`--compare DIR`: the plug-in of another checkout (its stand-in runtime re-exports it) as the
    variant `base`, timed in the same run as this one."""
    runtime = pathlib.Path(checkout).resolve() / "tests" / "e2e" / "runtime" / "korvex"
    rest = list(VARIANTS.items())
    VARIANTS.clear()
    VARIANTS.update([rest[0], ("base", ("use korvex::prelude::*;", f'korvex = {{ path = "{runtime}" }}')), *rest[1:]])

# Cargo reads this from the folder of the generated crates: crates from the registry come from
# Debian's packages (the syn-based peer's syn, quote and proc-macro2), offline. No unstable feature is
# allowed, for every variant alike: Debian's proc-macro2 would otherwise turn on, under a nightly
# compiler, an unstable API that today's compilers no longer have.
CARGO_CONFIG = f"""\
# Generated by bench/run.py.
[build]
rustflags = ["-Zallow-features="]

[source.crates-io]
replace-with = "debian"

[source.debian]
directory = "{DEBIAN_REGISTRY}"
"""

CARGO_TOML = """\
# Generated by bench/run.py for one measurement; rewritten on every run.
[package]
name = "{name}"
version = "0.0.0"
edition = "2021"
publish = false

[lib]
path = "src/lib.rs"

[dependencies]
{dependency}

# Cargo builds proc macros at opt-level 0 even in release: raised here so that the Rust token
# bridge is measured optimised, and the C++ engine with it (macro/build.rs follows OPT_LEVEL).
[profile.release.build-override]
opt-level = 3

[workspace]
"""


def function(i):
    """The lines of function `fI` (without its attribute) and the name of its shape."""
    shape, params, ret, body = SHAPES[i % len(SHAPES)]
    arrow = f" -> {ret}" if ret else ""
    return [f"pub fn f{i}({params}){arrow} {{", f"    {body}" if body else "", "}"], shape


def generate(n, variant):
    """The source of the crate with `n` functions, and the shape of each source line's function."""
    use_line, _ = VARIANTS[variant]
    lines = [
        f"// Generated by bench/run.py: {n} exported functions of mixed signatures ({variant}).",
        "#![allow(dead_code, unused_variables, clippy::all)]",
        use_line,
        "",
    ]
    owner = {}
    for i in range(n):
        body, shape = function(i)
        start = len(lines) + 1
        lines += ["#[korvex]", *body, ""]
        for line in range(start, len(lines) + 1):
            owner[line] = shape
    return "\n".join(lines), owner


def write_if_changed(path, data):
    """Writes `data` (text or bytes) to `path` unless the file holds it already, so that what is
    built from the file is not rebuilt for nothing."""
    data = data.encode() if isinstance(data, str) else data
    path.parent.mkdir(parents=True, exist_ok=True)
    if not path.is_file() or path.read_bytes() != data:
        path.write_bytes(data)


class Bench:
    def __init__(self, args):
        self.args = args
        self.build_dir = pathlib.Path(args.build_dir).resolve()
        self.env = dict(os.environ)
        self.env["CARGO_TARGET_DIR"] = str(self.build_dir / "target")
        self.env["CARGO_NET_OFFLINE"] = "true"
        self.env["CARGO_TERM_COLOR"] = "never"
        # Flags of the environment would change what is measured, and rebuild the dependencies.
        for name in ("RUSTFLAGS", "CARGO_ENCODED_RUSTFLAGS", "CARGO_BUILD_RUSTFLAGS", "CARGO_INCREMENTAL"):
            self.env.pop(name, None)

    def cargo(self, crate, argv, rustc_args=(), env=None):
        cmd = ["cargo", f"+{self.args.toolchain}", *argv, "--offline", "--release", "--lib"]
        cmd += ["--manifest-path", str(crate / "Cargo.toml")]
        if rustc_args:
            cmd += ["--", *rustc_args]
        # Run in the crate's folder, so that cargo finds the configuration of the crates' folder.
        return subprocess.run(cmd, env=env or self.env, cwd=crate, capture_output=True, text=True)

    def glue_texts(self, n):
        """Writes the plug-in's output for each of the `n` functions as text (block I for `fI`), the
        glue that the floor returns, and as the engine's output buffers, which the bridge-only peer
        returns; returns the two files, or None when the engine tool fails."""
        engine = self.build_dir / "engine"
        tool = engine / "bench" / "expand_text"
        steps = [
            ["cmake", "-S", str(ROOT), "-B", str(engine), "-DCMAKE_BUILD_TYPE=Release", "-DKORVEX_BENCH=ON",
             "-DKORVEX_TESTS=OFF"],
            ["cmake", "--build", str(engine), "--target", "expand_text", "-j", str(min(8, os.cpu_count() or 1))],
        ]
        for step in steps:
            proc = subprocess.run(step, capture_output=True, text=True)
            if proc.returncode != 0:
                print(f"error: {' '.join(step[:2])} of the engine tool failed\n{indent(proc.stderr[-4000:])}",
                      file=sys.stderr)
                return None
        crate = self.build_dir / "crates" / f"bench-korvex-n{n}"
        env = dict(self.env, CARGO_PKG_NAME=crate.name, CARGO_PKG_VERSION="0.0.0", CARGO_MANIFEST_DIR=str(crate))
        items = GLUE_SEPARATOR.join("\n".join(function(i)[0]) for i in range(n))
        with tempfile.TemporaryDirectory() as scratch:
            fresh = pathlib.Path(scratch) / "wire"
            proc = subprocess.run([str(tool), "--wire", str(fresh)], input=items, env=env, capture_output=True,
                                  text=True)
            if proc.returncode != 0:
                print(f"error: the plug-in's output as text failed\n{indent(proc.stderr[-4000:])}", file=sys.stderr)
                return None
            buffers = fresh.read_bytes()
        path = self.build_dir / "glue" / f"n{n}.txt"
        wire = self.build_dir / "glue" / f"n{n}.wire"
        write_if_changed(path, proc.stdout)
        write_if_changed(wire, buffers)
        return path, wire

    def crate(self, n, variant):
        """Writes the crate of `n` functions of `variant`; returns its directory and line owners."""
        name = f"bench-{variant}-n{n}"
        crate = self.build_dir / "crates" / name
        source, owner = generate(n, variant)
        write_if_changed(crate / "Cargo.toml", CARGO_TOML.format(name=name, dependency=VARIANTS[variant][1]))
        write_if_changed(crate / "src" / "lib.rs", source + "\n")
        return crate, owner

    def build(self, crate, owner, env):
        """Builds the crate and its dependencies; on failure prints its errors by signature shape."""
        proc = self.cargo(crate, ["build", "--message-format=json"], env=env)
        if proc.returncode == 0:
            return True
        by_shape = {}
        for line in proc.stdout.splitlines():
            try:
                msg = json.loads(line)
            except ValueError:
                continue
            diag = msg.get("message") if msg.get("reason") == "compiler-message" else None
            if not diag or diag.get("level") != "error":
                continue
            spans = [s for s in diag.get("spans", []) if s.get("is_primary")]
            in_crate = spans and msg.get("target", {}).get("src_path") == str(crate / "src" / "lib.rs")
            shape = owner.get(spans[0]["line_start"], "(crate)") if in_crate else msg.get("package_id", "?")
            by_shape.setdefault(shape, diag["message"])
        sys.stdout.flush()
        print(f"error: {crate.name} does not build", file=sys.stderr)
        for shape, message in sorted(by_shape.items()):
            print(f"  {shape}: {message}", file=sys.stderr)
        if not by_shape:
            print(indent(proc.stderr[-4000:]), file=sys.stderr)
        return False

    def expansion_time(self, crate, env):
        """Rebuilds only the crate (its source touched) and returns its macro-expansion seconds."""
        now = time.time_ns()
        os.utime(crate / "src" / "lib.rs", ns=(now, now))
        proc = self.cargo(crate, ["rustc"], ["-Z", "time-passes", "-Z", "time-passes-format=json"], env=env)
        if proc.returncode != 0:
            raise BenchError(f"{crate.name}: the timed build failed\n{indent(proc.stderr[-4000:])}")
        seconds = parse_pass_time(proc.stderr, PASS)
        if seconds is None:
            raise BenchError(f"{crate.name}: no `{PASS}` time in the compiler's output\n{indent(proc.stderr[-4000:])}")
        return seconds

    def run(self):
        version = subprocess.run(["rustc", f"+{self.args.toolchain}", "--version"], env=self.env,
                                 capture_output=True, text=True)
        if version.returncode != 0:
            first = (version.stderr.strip().splitlines() or ["?"])[0]
            raise BenchError(f"cannot run rustc +{self.args.toolchain}: {first}")
        print(f"{version.stdout.strip()}; release profile, proc macros at opt-level 3; "
              f"median of {self.args.runs} rebuilds; pass `{PASS}`", flush=True)
        rows = []
        ok = True
        write_if_changed(self.build_dir / "crates" / ".cargo" / "config.toml", CARGO_CONFIG)
        for n in self.args.n:
            crates = {}
            glue = self.glue_texts(n)
            if glue is None:
                ok = False
            # The floor and the bridge-only peer are built with the glue of this N; the other variants
            # ignore the variables.
            text, wire = glue or ("", "")
            env = dict(self.env, KORVEX_BENCH_FLOOR_GLUE=str(text), KORVEX_BENCH_BRIDGE_WIRE=str(wire))
            for variant in VARIANTS:
                if variant in ("floor", "bridge") and glue is None:
                    continue
                crate, owner = self.crate(n, variant)
                started = time.monotonic()
                if self.build(crate, owner, env):
                    crates[variant] = crate
                    if self.args.verbose:
                        print(f"built {crate.name} ({time.monotonic() - started:.1f}s)", flush=True)
                else:
                    ok = False
            samples = {variant: [] for variant in crates}
            # Interleaved, so that a drift of the machine's load touches both variants alike.
            for _ in range(self.args.runs):
                for variant, crate in crates.items():
                    samples[variant].append(self.expansion_time(crate, env))
            if self.args.verbose:
                for variant, values in samples.items():
                    print(f"N={n} {variant}: " + " ".join(f"{v * 1e3:.2f}" for v in values) + " ms", flush=True)
            rows.append((n, {variant: statistics.median(values) for variant, values in samples.items()}))
        print_table(rows)
        return ok


class BenchError(Exception):
    pass


def parse_pass_time(stderr, name):
    """The seconds of the pass `name` in the `-Z time-passes` output, in either of its formats."""
    for line in stderr.splitlines():
        if not line.startswith("time:"):
            continue
        rest = line[len("time:"):].strip()
        if rest.startswith("{"):
            try:
                record = json.loads(rest)
            except ValueError:
                continue
            if record.get("pass") == name:
                return float(record["time"])
        else:
            match = re.match(r"([0-9.]+);.*\s" + re.escape(name) + r"$", rest)
            if match:
                return float(match.group(1))
    return None


def print_table(rows):
    """Median milliseconds of each variant, korvex's ratio to each other variant, and korvex's extra
    time per function above the floor."""
    others = [v for v in VARIANTS if v != "korvex"]
    head = [f"{'N':>6}"] + [f"{TITLES[v] + ' ms':>13}" for v in VARIANTS]
    head += [f"{'/' + TITLES[v]:>10}" for v in others] + [f"{'us/fn>floor':>11}"]
    print("  ".join(head))
    for n, medians in rows:
        korvex = medians.get("korvex")
        cells = [f"{n:>6}"] + [fmt_ms(medians.get(v), 13) for v in VARIANTS]
        for v in others:
            base = medians.get(v)
            cells.append(f"{korvex / base:>9.2f}x" if korvex is not None and base else f"{'-':>10}")
        floor = medians.get("floor")
        cells.append(f"{(korvex - floor) / n * 1e6:>11.1f}" if korvex is not None and floor is not None else f"{'-':>11}")
        print("  ".join(cells), flush=True)


def fmt_ms(seconds, width):
    return f"{'failed':>{width}}" if seconds is None else f"{seconds * 1e3:>{width}.2f}"


def indent(text):
    return "\n".join("    " + line for line in text.rstrip().splitlines())


def counts(text):
    values = [int(part) for part in text.split(",") if part.strip()]
    if not values or any(v <= 0 for v in values):
        raise argparse.ArgumentTypeError("a comma-separated list of positive numbers")
    return values


def main():
    parser = argparse.ArgumentParser(
        description="Measures the macro-expansion time of the korvex plug-in against an identity "
        "attribute (the floor) on generated crates of N exported functions, with the nightly "
        "compiler's -Z time-passes, and prints the ratio for each N.")
    parser.add_argument("--n", type=counts, default=[10, 100, 500], metavar="N,N,...",
                        help="the numbers of functions of the generated crates (default: 10,100,500)")
    parser.add_argument("--runs", type=int, default=5,
                        help="timed rebuilds of each crate; the table shows their median (default: 5)")
    parser.add_argument("--build-dir", default=str(ROOT / "build" / "bench"),
                        help="generated crates and the cargo target directory (default: build/bench)")
    parser.add_argument("--toolchain", default="nightly",
                        help="the rustup toolchain that builds and times the crates; it must accept "
                        "-Z flags (default: nightly)")
    parser.add_argument("--compare", metavar="DIR",
                        help="also time the plug-in of the checkout DIR (for example an older commit) as `base`")
    parser.add_argument("-v", "--verbose", action="store_true", help="print every sample and build time")
    args = parser.parse_args()
    if args.compare:
        add_base_variant(args.compare)
    if args.runs < 1:
        parser.error("--runs must be at least 1")
    try:
        return 0 if Bench(args).run() else 1
    except BenchError as err:
        print(f"error: {err}", file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main())
