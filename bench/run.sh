#!/usr/bin/env bash
# Runs the benchmarks of a build folder (make bench passes it as $1): start-up time,
# the idle footprint over a minute, and /api/status under load next to nginx
# serving a static file of the same size. Every process started here is stopped
# here, by its own pid, also when a benchmark fails or the run is interrupted. Each
# benchmark program gets a bounded time (BENCH_LIMIT seconds, default 1200): one that
# hangs is stopped and named, the others still run, and the run then fails.
set -euo pipefail
source "$(dirname "$0")/bench_lib.sh"
B=${1:?usage: run.sh BUILD_DIR}
B=$(cd "$B" && pwd)
PROG="$B/daderururariz"
LOAD="$B/bench/bench_http_load"
IDLE_SECONDS=${IDLE_SECONDS:-60}
IDLE_ROUNDS=${IDLE_ROUNDS:-5}
# IDLE_AGAINST: another build of the program (an older one, say), measured beside ours.
IDLE_AGAINST=${IDLE_AGAINST:-}
IDLE_ARGS=(--wait "$IDLE_SECONDS" --rounds "$IDLE_ROUNDS")
if [[ -n "$IDLE_AGAINST" ]]; then IDLE_ARGS+=(--against "$IDLE_AGAINST"); fi
LOAD_SECONDS=${LOAD_SECONDS:-5}
CLIENTS=${CLIENTS:-32}
BENCH_LIMIT=${BENCH_LIMIT:-1200}

work=$(mktemp -d /tmp/ovbench.XXXXXX)
pids=()
running=""  # the benchmark program under way (bounded)
failed=()
cleanup() {
  trap - EXIT INT TERM
  if [ -n "$running" ]; then kill "$running" 2>/dev/null && wait "$running" 2>/dev/null || true; fi
  for p in "${pids[@]:-}"; do [ -n "$p" ] && kill "$p" 2>/dev/null && wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# bounded NAME SECONDS COMMAND...: runs a benchmark program under timeout (which stops
# its whole process group, so a program it started goes too). It runs in the
# background and is waited for, so that INT or TERM reach the traps at once.
bounded() {
  local name=$1 limit=$2
  shift 2
  timeout -k 10 "$limit" "$@" &
  running=$!
  local rc=0
  wait "$running" || rc=$?
  running=""
  if [ "$rc" -eq 124 ] || [ "$rc" -eq 137 ]; then
    echo "bench: $name did not finish within ${limit} s" >&2
    failed+=("$name")
  elif [ "$rc" -ne 0 ]; then
    echo "bench: $name failed with status $rc" >&2
    failed+=("$name")
  fi
}


start_program() {  # sets PROG_PID and PROG_PORT
  PROG_PORT=$(free_port)
  local home="$work/home-$PROG_PORT"
  mkdir -p "$home/config" "$home/data"
  env -u APPDATA -u DISPLAY HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
    DADERURURARIZ_ADDR="127.0.0.1:$PROG_PORT" "$PROG" --background >/dev/null 2>&1 &
  PROG_PID=$!
  pids+=("$PROG_PID")
  for _ in $(seq 1 200); do
    curl -sf -o /dev/null "http://127.0.0.1:$PROG_PORT/api/status" && return 0
    sleep 0.05
  done
  echo "program did not come up" >&2
  return 1
}

echo "== start-up: process start to first 200 of /api/status"
bounded bench_startup 300 "$B/bench/bench_startup" 15

echo "== idle footprint, ${IDLE_ROUNDS} rounds of ${IDLE_SECONDS} s beside the least-work peer, and after a burst of bus requests"
bounded bench_idle $((IDLE_SECONDS * IDLE_ROUNDS + 300)) "$B/bench/bench_idle" "${IDLE_ARGS[@]}"
# The same with a process list of their own: what is left is the rhythms' fixed cost.
if unshare -pf --mount-proc true 2>/dev/null; then
  echo "== idle footprint, own process list"
  bounded "bench_idle (own process list)" $((IDLE_SECONDS * IDLE_ROUNDS + 300)) \
    unshare -pf --mount-proc "$B/bench/bench_idle" "${IDLE_ARGS[@]}" --burst 0
fi

echo "== the shared set's painting no tile waits for, beside a busy loop in a session of its own"
bounded bench_idle_paint 1800 "$B/bench/tile/bench_idle_paint" --whole

start_program
echo "== /api/status under $CLIENTS keep-alive clients, ${LOAD_SECONDS} s"
bounded bench_http_load $((LOAD_SECONDS + 60)) "$LOAD" 127.0.0.1 "$PROG_PORT" /api/status "$CLIENTS" "$LOAD_SECONDS"

NGINX=$(command -v nginx || echo /usr/sbin/nginx)
if [ -x "$NGINX" ]; then
  echo "== nginx, a static file of the same size, same load"
  ng="$work/nginx"
  mkdir -p "$ng/www" "$ng/tmp"
  curl -sf "http://127.0.0.1:$PROG_PORT/api/status" >"$ng/www/status.json"
  start_static_peer status.json
  echo "bytes=$(stat -c %s "$ng/www/status.json")"
  bounded "bench_http_load (nginx)" $((LOAD_SECONDS + 60)) "$LOAD" 127.0.0.1 "$NPORT" /status.json "$CLIENTS" "$LOAD_SECONDS"
else
  echo "nginx not installed: skipped"
fi

# The World's first tile and its memory, from the program driven through the file bus
# (fresh programs pinned to one and to four cores; about 15 minutes).
WORLD_SETTLE=${WORLD_SETTLE:-60}
echo "== bench_world_program"
bounded bench_world_program 2400 "$B/bench/world/bench_world_program" "$PROG" --settle "$WORLD_SETTLE"

# The fixture tiles with water, bridges and power lines through the program on one core
# (the set painted into its cache folder first; a few minutes). PROGRAM_TILES_AGAINST:
# another build of the program, each fixture measured beside it in turn.
echo "== bench_program_tiles"
bounded bench_program_tiles 2400 "$B/bench/world/bench_program_tiles" "$PROG" ${PROGRAM_TILES_AGAINST:-} \
  --rounds "${PROGRAM_TILES_ROUNDS:-1}"

# Google Benchmark programs of other modules.
for exe in "$B"/bench/*/bench_* "$B"/bench/*/*_bench; do
  [ -f "$exe" ] && [ -x "$exe" ] || continue
  # (run above, with the program's path)
  [ "$(basename "$exe")" = bench_world_program ] || [ "$(basename "$exe")" = bench_program_tiles ] && continue
  echo "== $(basename "$exe")"
  # Only Google Benchmark programs take its options; the others read their own
  # arguments (a size or a count) and would take the option for 0.
  args=()
  if ldd "$exe" 2>/dev/null | grep -q 'libbenchmark\.so'; then args=(--benchmark_min_time=0.2); fi
  bounded "$(basename "$exe")" "$BENCH_LIMIT" "$exe" "${args[@]}"
done

if [ "${#failed[@]}" -gt 0 ]; then
  echo "bench: failed: ${failed[*]}" >&2
  exit 1
fi
echo "bench: every benchmark ran to the end"
