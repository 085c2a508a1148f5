#!/usr/bin/env bash
# Scaling of our DDS writers: each format with N workers on N cores (taskset),
# N = 1, 2, 4, 8 as far as the machine has cores. Prints the time, the speed-up
# over one core and the speed-up per core (the target is at least 0.7).
set -euo pipefail
BIN=${1:?usage: dds_scaling.sh path/to/bench_tile}
cores=$(nproc)
out=$(mktemp /tmp/ddsscale.XXXXXX)
trap 'rm -f "$out"' EXIT
for n in 1 2 4 8; do
  [ "$n" -le "$cores" ] || break
  taskset -c "0-$((n - 1))" "$BIN" --benchmark_filter="^BM_Ours/[0-9]+/$n/real_time\$" \
    --benchmark_repetitions="${REPS:-3}" --benchmark_report_aggregates_only=true \
    --benchmark_format=json 2>/dev/null >>"$out"
done
python3 - "$out" <<'PY'
import json, re, sys
text = open(sys.argv[1]).read()
dec, pos, runs = json.JSONDecoder(), 0, []
while pos < len(text):
    while pos < len(text) and text[pos].isspace():
        pos += 1
    if pos >= len(text):
        break
    doc, pos = dec.raw_decode(text, pos)
    runs += [b for b in doc["benchmarks"] if b.get("aggregate_name") == "median"]
times = {}
for b in runs:
    k, n = map(int, re.match(r"BM_Ours/(\d+)/(\d+)", b["name"]).groups())
    times[(k, n)] = b["real_time"]
print(f"{'format':6} {'cores':>5} {'ms':>9} {'speed-up':>9} {'per core':>9}")
for k, name in enumerate(("BC1", "BC3", "BC5")):
    for n in (1, 2, 4, 8):
        if (k, n) in times:
            s = times[(k, 1)] / times[(k, n)]
            print(f"{name:6} {n:5d} {times[(k, n)]:9.1f} {s:9.2f} {s / n:9.2f}")
PY
