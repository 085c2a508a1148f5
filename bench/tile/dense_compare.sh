#!/usr/bin/env bash
# The dense tiles' whole builds beside another build of the same benchmarks (an older
# program, say), each case in a process of its own, the two builds in turn: the dense
# detail-3 tile on 1 and 4 workers and the town-centre fixture on 4 workers. Prints the
# seconds per build (the benchmark's own figure, the shared texture set left out), the
# process's CPU seconds per build and its peak resident size (which holds the set), or
# that a case did not finish within CAP seconds (default 300, the set's painting
# included). Usage: dense_compare.sh path/to/bench_tile [other/bench_tile]
set -euo pipefail
BIN=${1:?usage: dense_compare.sh path/to/bench_tile [other/bench_tile]}
OTHER=${2:-}
export CAP=${CAP:-300} CASES=${CASES:-}
exec /usr/bin/python3 - "$BIN" $OTHER <<'PY'
import json, os, re, subprocess, sys, tempfile

bins = sys.argv[1:]
cap = int(os.environ["CAP"])
cases = [("centre tile, 4 workers", r"^BM_CentreTile/workers:4/"),
         ("dense tile, 4 workers", r"^BM_Gen2WholeTile/detail:3/workers:4/"),
         ("dense tile, 1 worker", r"^BM_Gen2WholeTile/detail:3/workers:1/")]
pick = os.environ["CASES"]
cases = [c for c in cases if not pick or re.search(pick, c[0])]

def run(binary, flt):
    with tempfile.NamedTemporaryFile("r", suffix=".mem") as mem, tempfile.NamedTemporaryFile("r", suffix=".json") as out:
        try:
            p = subprocess.run(["/usr/bin/time", "-o", mem.name, "-f", "%M", "timeout", str(cap), binary,
                                f"--benchmark_filter={flt}", f"--benchmark_out={out.name}",
                                "--benchmark_out_format=json"], capture_output=True, text=True)
        except OSError as e:
            return f"cannot run: {e}"
        if p.returncode == 124:
            return f"did not finish in {cap} s"
        text = out.read()
        try:  # a run that ended abnormally leaves its report cut short
            runs = [b for b in json.loads(text)["benchmarks"] if b.get("run_type") == "iteration"] if text else []
        except (ValueError, KeyError):
            runs = []
        if p.returncode != 0 or not runs or any(b.get("error_occurred") for b in runs):
            return f"failed (exit {p.returncode}): {(p.stderr or p.stdout)[-300:]}"
        peak = int(mem.read().split()[-1]) / 1024  # the largest of timeout and the benchmark
        b = runs[0]
        scale = {"ms": 1e-3, "us": 1e-6, "ns": 1e-9, "s": 1}[b.get("time_unit", "ns")]
        return f"{b['real_time'] * scale:8.2f} s  CPU {b['cpu_time'] * scale:7.2f} s  peak {peak:6.0f} MiB"

print(f"{'case':24} {'build':>5}  figures")
for name, flt in cases:
    for k, binary in enumerate(bins):
        print(f"{name:24} {'this' if k == 0 else 'other':>5}  {run(binary, flt)}", flush=True)
PY
