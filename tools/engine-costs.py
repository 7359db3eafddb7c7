#!/usr/bin/env python3
"""Measures what each engine source adds to a unity chunk and writes macro/engine-costs.txt, from
which macro/build.rs balances its chunks.

    python3 tools/engine-costs.py [--jobs 8] [--cxx c++] [--runs 1]

Two costs per source, in CPU time of compiling as macro/build.rs does (C++20, -Og): that of its
#include lines alone, which a chunk pays once for all its sources that share them, and that of the
source less its includes, which is what it adds to a chunk: its own code and the templates that
only it instantiates. The file is a table, one source a line; a source that it does not list is
estimated from its size. Rerun after a large change; a stale
table only balances the chunks less well.
"""

import argparse
import os
import pathlib
import re
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

ROOT = pathlib.Path(__file__).resolve().parent.parent
ENGINE_DIRS = ("shared", "syntax", "support")
OUT = ROOT / "macro" / "engine-costs.txt"


def cpu_seconds(cmd):
    # Each compile runs in its own process; its child accounting is read from wait4.
    proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    proc.returncode = os.waitstatus_to_exitcode(status)
    err = proc.stderr.read().decode(errors="replace")
    proc.stderr.close()
    if proc.returncode != 0:
        raise SystemExit(f"{' '.join(cmd)} failed:\n{err}")
    return usage.ru_utime + usage.ru_stime


def measure(source, cxx, runs, scratch):
    rel = source.relative_to(ROOT)
    text = source.read_text()
    # The includes at the top, up to the first line of code (an X-macro table included further down
    # belongs to the code).
    includes = ""
    for line in text.splitlines():
        if re.match(r"\s*#\s*include\b", line):
            includes += line + "\n"
        elif line.strip() and not line.lstrip().startswith(("//", "#")):
            break
    headers = pathlib.Path(scratch) / (str(rel).replace("/", "_") + ".includes.cpp")
    headers.write_text(includes)
    # The source's own folder is on the path too, for the headers list compiled from elsewhere.
    flags = [cxx, "-std=c++20", "-Og", "-fPIC", "-DNDEBUG", "-I", str(ROOT), "-I", str(source.parent), "-c",
             "-o", os.devnull]
    # The least of the runs of each compile: a busy machine only ever adds time.
    whole = min(cpu_seconds(flags + [str(source)]) for _ in range(runs))
    alone = min(cpu_seconds(flags + [str(headers)]) for _ in range(runs))
    return rel, max(whole - alone, 0.0), alone


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--jobs", type=int, default=8)
    parser.add_argument("--cxx", default=os.environ.get("CXX", "c++"))
    parser.add_argument("--runs", type=int, default=2, help="the least of this many measurements is kept")
    args = parser.parse_args()
    sources = sorted(p for d in ENGINE_DIRS for p in (ROOT / d).rglob("*.cpp"))
    with tempfile.TemporaryDirectory() as scratch, ThreadPoolExecutor(args.jobs) as pool:
        costs = list(pool.map(lambda s: measure(s, args.cxx, args.runs, scratch), sources))
    lines = [
        "# The compile cost of each engine source in CPU milliseconds at -Og, written by",
        "# tools/engine-costs.py and read by macro/build.rs to balance its chunks: what the source adds",
        "# to a unity chunk (its code), then what its headers cost (paid once per chunk). Sources not",
        "# listed are estimated from their size.",
    ]
    lines += [f"{round(body * 1000):6d} {round(headers * 1000):6d} {rel}" for rel, body, headers in costs]
    OUT.write_text("\n".join(lines) + "\n")
    total = sum(body for _, body, _ in costs)
    print(f"{len(costs)} sources, {total:.1f} CPU-s in all; written to {OUT.relative_to(ROOT)}")


if __name__ == "__main__":
    sys.exit(main())
