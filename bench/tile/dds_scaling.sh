#!/usr/bin/env bash
# Scaling of the tile build's parallel steps: the DDS writers (each format) and the
# large painters, with N workers on N cores (taskset), N = 1, 2, 4, 8 as far as the
# process may use cores. Prints the time, the speed-up over one core, the speed-up per
# core (the target is at least 0.7) and the CPU time of the whole process per
# iteration over that of one worker: the hand-out's own cost, which the machine's load
# hardly changes (the speed-ups it does). With a second bench_tile (another build of
# the same benchmarks), both run in turn for each N, so they see the same load.
set -euo pipefail
BIN=${1:?usage: dds_scaling.sh path/to/bench_tile [other/bench_tile]}
OTHER=${2:-}
export REPS=${REPS:-3} FILTER=${FILTER:-}
exec /usr/bin/python3 - "$BIN" $OTHER <<'PY'
import json, os, re, subprocess, sys

bins = sys.argv[1:]
# The cores this process may use (a cpuset or taskset may leave only some): N workers
# run on the first N of them.
allowed = sorted(os.sched_getaffinity(0))
cores = len(allowed)
reps = int(os.environ["REPS"])
pick = os.environ["FILTER"]
# name pattern with the worker count as its group; (label, benchmark filter)
cases = [(f"BC{k}", rf"^BM_Ours/{i}/{{n}}/process_time/real_time$") for i, k in ((0, 1), (1, 3), (2, 5))]
cases += [("painters", r"^BM_Wl2Painters/workers:{n}/process_time/real_time$")]
cases = [c for c in cases if not pick or re.search(pick, c[0])]

# Medians of the repetitions: wall time and the whole process's CPU time per iteration.
def run(binary, n, flt):
    out = subprocess.run(["taskset", "-c", ",".join(map(str, allowed[:n])), binary, f"--benchmark_filter={flt}",
                          f"--benchmark_repetitions={reps}", "--benchmark_format=json"],
                         check=True, capture_output=True, text=True).stdout
    runs = [b for b in json.loads(out)["benchmarks"] if b.get("run_type") == "iteration"]
    if not runs or any(b.get("error_occurred") for b in runs):
        sys.exit(f"{binary}: {flt}: no result or an error: {out[-2000:]}")
    med = lambda k: sorted(b[k] for b in runs)[len(runs) // 2]
    return med("real_time"), med("cpu_time")

load = lambda: open("/proc/loadavg").read().split()[0]
print(f"{'step':9} {'build':>5} {'cores':>5} {'ms':>8} {'speed-up':>8} {'per core':>8} {'CPU ms':>7} {'CPU/1':>6} {'load':>5}")
for label, flt in cases:
    res = {}
    for n in (1, 2, 4, 8):
        if n > cores:
            break
        for b in range(len(bins)):
            res[(b, n)] = run(bins[b], n, flt.format(n=n)) + (load(),)
    for b in range(len(bins)):
        for n in (1, 2, 4, 8):
            if (b, n) not in res:
                continue
            t, cpu, ld = res[(b, n)]
            t1, cpu1, _ = res[(b, 1)]
            s = t1 / t
            print(f"{label:9} {chr(ord('A') + b):>5} {n:5d} {t:8.2f} {s:8.2f} {s / n:8.2f} {cpu:7.2f} {cpu / cpu1:6.2f} {ld:>5}")
PY
