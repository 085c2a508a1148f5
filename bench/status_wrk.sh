#!/usr/bin/env bash
# /api/status under wrk with keep-alive next to nginx serving the same bytes as a static
# file, in the same run: ROUNDS rounds (default 3), each ours then nginx, with the ratio
# of their p99 and throughput. Ours runs on SERVER_CPUS, nginx on PEER_CPUS (by default
# the same) and wrk on WRK_CPUS (see bench_lib.sh). Usage: status_wrk.sh BUILD_DIR (a
# Release build).
# Every process started here is stopped here, by its own pid.
set -euo pipefail
source "$(dirname "$0")/bench_lib.sh"
B=${1:?usage: status_wrk.sh BUILD_DIR}
PROG="$(cd "$B" && pwd)/daderururariz"
ROUNDS=${ROUNDS:-3}
need_wrk_and_nginx
pin_defaults
bench_scratch ovstatuswrk

home="$work/home"
mkdir -p "$home/config" "$home/data"
PORT=$(free_port)
"${SERVER_PIN[@]}" env -u APPDATA -u DISPLAY HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
  DADERURURARIZ_ADDR="127.0.0.1:$PORT" "$PROG" --background >"$work/prog.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 200); do curl -sf -o /dev/null "http://127.0.0.1:$PORT/api/status" && break; sleep 0.05; done
curl -sf -o /dev/null "http://127.0.0.1:$PORT/api/status" || { echo "the program did not come up" >&2; exit 1; }

ng="$work/nginx"
mkdir -p "$ng/www"
curl -sf "http://127.0.0.1:$PORT/api/status" >"$ng/www/status.json"
start_static_peer status.json

echo "== /api/status: ${CLIENTS:-32} keep-alive clients, ${THREADS:-2} wrk threads, ${WRK_SECONDS:-5} s each;" \
  "$(stat -c %s "$ng/www/status.json") B body; ours on cpus ${SERVER_CPUS:-any}, nginx on ${PEER_CPUS:-any}, wrk on ${WRK_CPUS:-any}"
for r in $(seq 1 "$ROUNDS"); do
  echo "-- round $r, load $(cut -d' ' -f1-3 /proc/loadavg)"
  wrk_run "/api/status (program)" "http://127.0.0.1:$PORT/api/status"
  ours_rps=$WRK_RPS ours_p99=$WRK_P99
  wrk_run "status.json (nginx)" "http://127.0.0.1:$NPORT/status.json"
  wrk_ratio "$ours_rps" "$ours_p99"
done
