#!/usr/bin/env python3
"""The compile-test runner of the cargo workspace beside it (standard library only).

Runs, in order: the host build and `cargo test`; the wasm-gated type check on the host; the
compile-fail cases of fail/*, whose compiler diagnostics (JSON: level, message, file, line, column
and the messages of their notes) must equal fail/<case>/expected.json; and, with --debian-rust, the
host build and tests again with Debian's rustc 1.63 / cargo 1.65 to prove that compatibility (and
the runtime and the import fixtures built for wasm32 with them), and
the real-WebAssembly check of ../wasm (its fixture built for wasm32 with that toolchain, then loaded
in Node: the custom-section frames, the describe functions and shim calls against expected.json).
Ends with a line `N passed, N failed` and exits non-zero on any failure.

    tests/e2e/run.py [--build-dir DIR] [--debian-rust] [--bless] [--only STEP ...] [-v]

DIR (default: <repo>/build/e2e) holds the cargo target directories, so repeated runs are
incremental. --bless rewrites the expected files from what the compiler says.
"""

import argparse
import json
import os
import pathlib
import shutil
import subprocess
import sys
import time

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent.parent
HOST_TARGET = "x86_64-unknown-linux-gnu"
WASM_GATED_RUSTFLAGS = '-A explicit_builtin_cfgs_in_flags --cfg target_family="wasm"'
DEBIAN_CARGO = pathlib.Path("/usr/bin/cargo")
DEBIAN_RUSTC = pathlib.Path("/usr/bin/rustc")
STEPS = ("host", "wasm-gated", "compile-fail", "debian-rust", "wasm-node")
# The stand-in runtime that generated code names; not default members, so named explicitly.
RUNTIME = ["-p", "korvex", "-p", "ecmacore", "-p", "korvex_futures"]
DEBIAN_WASM_STD = pathlib.Path("/usr/lib/rustlib/wasm32-unknown-unknown")
# Fixtures whose glue is also built for wasm32 (with the runtime, in the Debian step).
WASM_FIXTURES = ["-p", "fixture-imports", "-p", "fixture-import-functions"]
# The real-WebAssembly check: its own cargo workspace, built only with Debian's toolchain.
WASM_DIR = ROOT / "tests" / "wasm"
WASM_TARGET = "wasm32-unknown-unknown"
# Generated shims are `extern "C-unwind"`, behind a feature gate on rustc 1.63: fixtures that export
# enable it under this cfg, and RUSTC_BOOTSTRAP lets a stable compiler accept the gate.
DEBIAN_RUSTFLAGS = "--cfg korvex_feature_c_unwind"


class Runner:
    def __init__(self, args):
        self.args = args
        self.build_dir = pathlib.Path(args.build_dir).resolve()
        self.passed = 0
        self.failed = 0
        self.skipped = 0

    def wanted(self, step):
        return not self.args.only or step in self.args.only

    def report(self, name, ok, seconds, detail=""):
        if ok:
            self.passed += 1
        else:
            self.failed += 1
        print(f"{'PASS' if ok else 'FAIL'} {name} ({seconds:.1f}s)", flush=True)
        if detail and (not ok or self.args.verbose):
            print(indent(detail), flush=True)

    def skip(self, name, why):
        self.skipped += 1
        print(f"SKIP {name}: {why}", flush=True)

    def cargo(self, argv, env=None, target_dir=None, cargo="cargo", cwd=HERE):
        full_env = dict(os.environ if env is None else env)
        full_env["CARGO_TARGET_DIR"] = str(target_dir or self.build_dir / "target")
        full_env.setdefault("CARGO_TERM_COLOR", "never")
        start = time.monotonic()
        proc = subprocess.run([cargo, *argv], cwd=cwd, env=full_env, capture_output=True, text=True)
        return proc, time.monotonic() - start

    def cargo_step(self, name, argv, **kwargs):
        proc, seconds = self.cargo(argv, **kwargs)
        self.report(name, proc.returncode == 0, seconds, proc.stdout + proc.stderr)
        return proc.returncode == 0

    # ---- steps ----------------------------------------------------------------------------------

    # Every step names the host target explicitly, so that the proc macros and build scripts (the
    # engine among them) are built once for all steps; only the wasm-gated flags differ.
    def host(self):
        if self.cargo_step("host: cargo build", ["build", "--target", HOST_TARGET]):
            self.cargo_step("host: cargo test", ["test", "--target", HOST_TARGET])
        if self.cargo_step("host: runtime build", ["build", *RUNTIME, "--target", HOST_TARGET]):
            self.cargo_step("host: runtime test", ["test", *RUNTIME, "--target", HOST_TARGET])

    def wasm_gated(self):
        env = dict(os.environ)
        env["RUSTFLAGS"] = WASM_GATED_RUSTFLAGS
        self.cargo_step("wasm-gated: cargo check", ["check", "--target", HOST_TARGET], env=env)
        self.cargo_step("wasm-gated: runtime check", ["check", *RUNTIME, "--tests", "--target", HOST_TARGET], env=env)

    def compile_fail(self):
        for case in sorted(p for p in (HERE / "fail").iterdir() if (p / "Cargo.toml").is_file()):
            self.compile_fail_case(case)

    def compile_fail_case(self, case):
        name = f"compile-fail: {case.name}"
        package = package_name(case / "Cargo.toml")
        proc, seconds = self.cargo(["check", "-p", package, "--target", HOST_TARGET, "--message-format=json"])
        got = diagnostics(proc.stdout, case)
        expected_file = case / "expected.json"
        if proc.returncode == 0:
            self.report(name, False, seconds, "the case compiled")
            return
        if not got:
            self.report(name, False, seconds, "no diagnostics of the case itself:\n" + proc.stderr)
            return
        if self.args.bless:
            expected_file.write_text(json.dumps(got, indent=2, ensure_ascii=False) + "\n")
        try:
            expected = json.loads(expected_file.read_text())
        except (OSError, ValueError) as err:
            self.report(name, False, seconds, f"cannot read {expected_file}: {err}\ngot:\n" + dumps(got))
            return
        if got == expected:
            self.report(name, True, seconds, dumps(got))
        else:
            self.report(name, False, seconds, "expected:\n" + dumps(expected) + "\ngot:\n" + dumps(got))

    def debian_rust(self):
        name = "debian-rust: cargo 1.65 / rustc 1.63 build and test"
        if not DEBIAN_CARGO.is_file() or not DEBIAN_RUSTC.is_file():
            self.skip(name, f"{DEBIAN_CARGO} or {DEBIAN_RUSTC} is missing (apt-get install rustc cargo)")
            return
        env = debian_env()
        target_dir = self.build_dir / "target-debian"
        proc, seconds = self.cargo(["test"], env=env, target_dir=target_dir, cargo=str(DEBIAN_CARGO))
        self.report(name, proc.returncode == 0, seconds, proc.stdout + proc.stderr)
        proc, seconds = self.cargo(["test", *RUNTIME], env=env, target_dir=target_dir, cargo=str(DEBIAN_CARGO))
        self.report("debian-rust: runtime test", proc.returncode == 0, seconds, proc.stdout + proc.stderr)
        wasm = "debian-rust: runtime build for wasm32-unknown-unknown"
        if not DEBIAN_WASM_STD.is_dir():
            self.skip(wasm, f"{DEBIAN_WASM_STD} is missing (apt-get install libstd-rust-dev-wasm32)")
            return
        argv = ["build", *RUNTIME, "--target", "wasm32-unknown-unknown"]
        proc, seconds = self.cargo(argv, env=env, target_dir=target_dir, cargo=str(DEBIAN_CARGO))
        self.report(wasm, proc.returncode == 0, seconds, proc.stdout + proc.stderr)
        # The import glue compiles for the real target too, where its host imports are declared.
        argv = ["build", *WASM_FIXTURES, "--lib", "--target", "wasm32-unknown-unknown"]
        proc, seconds = self.cargo(argv, env=env, target_dir=target_dir, cargo=str(DEBIAN_CARGO))
        self.report("debian-rust: import fixtures build for wasm32-unknown-unknown", proc.returncode == 0, seconds,
                    proc.stdout + proc.stderr)

    def wasm_node(self):
        name = "wasm-node"
        node = shutil.which("node")
        for missing, why in ((not DEBIAN_CARGO.is_file() or not DEBIAN_RUSTC.is_file(),
                              f"{DEBIAN_CARGO} or {DEBIAN_RUSTC} is missing (apt-get install rustc cargo)"),
                             (not DEBIAN_WASM_STD.is_dir(),
                              f"{DEBIAN_WASM_STD} is missing (apt-get install libstd-rust-dev-wasm32)"),
                             (node is None, "node is not on PATH (apt-get install nodejs)")):
            if missing:
                self.skip(name, why)
                return
        self.node_step("wasm-node: section reader over hand-built frames", [node, WASM_DIR / "decode_test.mjs"])
        env = debian_env()
        target_dir = self.build_dir / "target-wasm"
        proc, seconds = self.cargo(["build", "--target", WASM_TARGET], env=env, target_dir=target_dir,
                                   cargo=str(DEBIAN_CARGO), cwd=WASM_DIR)
        self.report(f"wasm-node: cargo 1.65 build of the fixture for {WASM_TARGET}", proc.returncode == 0, seconds,
                    proc.stdout + proc.stderr)
        if proc.returncode == 0:
            module = target_dir / WASM_TARGET / "debug" / "korvex_wasm_section.wasm"
            self.node_step("wasm-node: section, describe functions and shims in Node", [node, WASM_DIR / "check.mjs", module])

    def node_step(self, name, argv):
        start = time.monotonic()
        proc = subprocess.run([str(a) for a in argv], cwd=WASM_DIR, capture_output=True, text=True)
        self.report(name, proc.returncode == 0, time.monotonic() - start, proc.stdout + proc.stderr)

    def run(self):
        start = time.monotonic()
        if self.wanted("host"):
            self.host()
        if self.wanted("wasm-gated"):
            self.wasm_gated()
        if self.wanted("compile-fail"):
            self.compile_fail()
        if self.wanted("debian-rust") and (self.args.debian_rust or "debian-rust" in (self.args.only or [])):
            self.debian_rust()
        if self.wanted("wasm-node") and (self.args.debian_rust or "wasm-node" in (self.args.only or [])):
            self.wasm_node()
        print(f"e2e finished in {time.monotonic() - start:.1f}s", flush=True)
        closing = f"{self.passed} passed, {self.failed} failed"
        if self.skipped:
            closing += f", {self.skipped} skipped"
        print(closing, flush=True)
        return 1 if self.failed else 0


def debian_env():
    """The environment for Debian's cargo and rustc: nothing of rustup's toolchain selection."""
    env = {k: v for k, v in os.environ.items() if not k.startswith(("CARGO", "RUSTUP", "RUSTC", "RUSTDOC"))}
    env["PATH"] = "/usr/bin:" + env.get("PATH", "")
    env["RUSTC"] = str(DEBIAN_RUSTC)
    env["RUSTFLAGS"] = DEBIAN_RUSTFLAGS
    env["RUSTC_BOOTSTRAP"] = "1"
    return env


def indent(text):
    return "\n".join("    " + line for line in text.rstrip().splitlines())


def dumps(value):
    return json.dumps(value, indent=2, ensure_ascii=False)


def package_name(manifest):
    in_package = False
    for line in manifest.read_text().splitlines():
        line = line.strip()
        if line.startswith("["):
            in_package = line == "[package]"
        elif in_package and line.startswith("name"):
            return line.split("=", 1)[1].strip().strip('"')
    raise SystemExit(f"no package name in {manifest}")


def diagnostics(stdout, case):
    """The compiler's diagnostics about the case's own sources, in the form of expected.json. The
    case's directory in a message (a file path the plug-in names) reads `<case>`, wherever the
    checkout is."""
    out = []
    case_dir = case.resolve()
    here = lambda text: text.replace(str(case_dir), "<case>")
    for line in stdout.splitlines():
        try:
            msg = json.loads(line)
        except ValueError:
            continue
        if msg.get("reason") != "compiler-message":
            continue
        src = pathlib.Path(msg.get("target", {}).get("src_path", "")).resolve()
        if case_dir not in src.parents:
            continue
        diag = msg["message"]
        primary = next((s for s in diag.get("spans", []) if s.get("is_primary")), None)
        if primary is None:
            continue  # "aborting due to ..." and other summaries
        out.append({
            "level": diag["level"],
            "message": here(diag["message"]),
            "file": primary["file_name"],
            "line": primary["line_start"],
            "column": primary["column_start"],
            "notes": [f"{c['level']}: {here(c['message'])}" for c in flatten(diag.get("children", []))],
        })
    return out


def flatten(children):
    for child in children:
        yield child
        yield from flatten(child.get("children", []))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build-dir", default=str(ROOT / "build" / "e2e"),
                        help="where the cargo target directories go (default: %(default)s)")
    parser.add_argument("--debian-rust", action="store_true",
                        help="also build and test with Debian's rustc 1.63 / cargo 1.65 when installed, and run the "
                             "real-WebAssembly check (wasm-node) with them")
    parser.add_argument("--bless", action="store_true", help="rewrite the compile-fail expected files")
    parser.add_argument("--only", nargs="+", choices=STEPS, help="run only these steps")
    parser.add_argument("-v", "--verbose", action="store_true", help="show the output of passing steps")
    return Runner(parser.parse_args()).run()


if __name__ == "__main__":
    sys.exit(main())
