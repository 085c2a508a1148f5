#!/usr/bin/env bash
# The local server alone (serve_drive) under wrk with keep-alive, next to nginx serving
# the same bytes, in the same run: a JSON body of BYTES bytes (default 3000) and a file
# of FILE_BYTES (default 100 KiB), ROUNDS rounds (default 3) of ours then nginx, with the
# ratio of p99 and throughput; servers on SERVER_CPUS, wrk on WRK_CPUS (bench_lib.sh).
# Usage: serve_wrk.sh BUILD_DIR (a Release build). Every process started here is
# stopped here, by its own pid.
set -euo pipefail
source "$(dirname "$0")/../bench_lib.sh"
B=${1:?usage: serve_wrk.sh BUILD_DIR}
SERVE=${SERVE:-"$(cd "$B" && pwd)/bench/base/serve_drive"}
BYTES=${BYTES:-3000}
FILE_BYTES=${FILE_BYTES:-102400}
ROUNDS=${ROUNDS:-3}
need_wrk_and_nginx
pin_defaults
bench_scratch ovservewrk

ng="$work/nginx"
mkdir -p "$ng/www"
head -c "$BYTES" /dev/zero | tr '\0' x >"$ng/www/body.json"
head -c "$FILE_BYTES" /dev/urandom >"$ng/www/file.bin"
start_static_peer body.json

"${SERVER_PIN[@]}" "$SERVE" "$BYTES" "$ng/www/file.bin" >"$work/serve.out" &
pids+=($!)
for _ in $(seq 1 100); do [ -s "$work/serve.out" ] && break; sleep 0.05; done
PORT=$(head -1 "$work/serve.out")
curl -sf -o /dev/null "http://127.0.0.1:$PORT/x" || { echo "serve_drive did not answer" >&2; exit 1; }

echo "== ${CLIENTS:-32} keep-alive clients, ${THREADS:-2} wrk threads, ${WRK_SECONDS:-5} s each; $BYTES B body, $FILE_BYTES B file;" \
  "servers on cpus ${SERVER_CPUS:-any}, wrk on ${WRK_CPUS:-any}"
for r in $(seq 1 "$ROUNDS"); do
  echo "-- round $r, load $(cut -d' ' -f1-3 /proc/loadavg)"
  wrk_run "body (ours)" "http://127.0.0.1:$PORT/x"
  ours_rps=$WRK_RPS ours_p99=$WRK_P99
  wrk_run "body (nginx)" "http://127.0.0.1:$NPORT/body.json"
  wrk_ratio "$ours_rps" "$ours_p99"
  wrk_run "file (ours)" "http://127.0.0.1:$PORT/f/file.bin"
  ours_rps=$WRK_RPS ours_p99=$WRK_P99
  wrk_run "file (nginx)" "http://127.0.0.1:$NPORT/file.bin"
  wrk_ratio "$ours_rps" "$ours_p99"
done
