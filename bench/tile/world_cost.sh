#!/usr/bin/env bash
# What a World tile costs where a player meets it, this build beside another (an older
# program, say), in one run: the dense detail-3 tile on 1 and 4 workers and the town
# centre on 4 (seconds, CPU seconds, peak; dense_compare.sh), the shared set painted on
# 1 and 4 cores (wall, CPU, peak, and whether both painted the same set), and the
# painting no tile waits for beside a busy loop in a session of its own (the loop's
# share of its core, the memory the painting holds; this build only: the other build's
# placement is the "our session" row, where the program painted before).
# Usage: world_cost.sh path/to/bench_tile [other/bench_tile]
set -euo pipefail
BIN=${1:?usage: world_cost.sh path/to/bench_tile [other/bench_tile]}
OTHER=${2:-}
HERE=$(cd "$(dirname "$0")" && pwd)
echo "== the dense tiles"
bash "$HERE/dense_compare.sh" "$BIN" $OTHER
echo "== the shared set painted, no sheet cache"
OV_BENCH_BEFORE="$OTHER" "$BIN" --benchmark_filter='^BM_SharedSetBeside/' | grep '^--'
echo "== the painting no tile waits for, beside a busy loop in a session of its own"
"$(dirname "$BIN")/bench_idle_paint" --seconds "${ROUND_SECONDS:-30}" --whole
