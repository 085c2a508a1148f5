#!/usr/bin/env bash
# The call page's signal relay under wrk with keep-alive: GET (poll) and POST of
# /api/voice/signal through the program to the voice test Hub, next to nginx as a
# reverse proxy in front of the same Hub in the same run, ROUNDS rounds of ours then
# nginx (requests/s, p99 and their ratio; servers on SERVER_CPUS, wrk on WRK_CPUS).
# Usage: signal_relay.sh BUILD_DIR (a Release build; tests/ui's node modules installed).
# Every process started here is stopped here, by its own pid.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../bench_lib.sh"
B=${1:?usage: signal_relay.sh BUILD_DIR}
PROG="$(cd "$B" && pwd)/daderururariz"
CLIENTS=${CLIENTS:-16}
ROUNDS=${ROUNDS:-3}
need_wrk_and_nginx
pin_defaults
bench_scratch ovrelay

home="$work/home"
mkdir -p "$home"
"${SERVER_PIN[@]}" node "$here/relay_hub.mjs" "$home" >"$work/hub.out" 2>"$work/hub.err" &
pids+=($!)
for _ in $(seq 1 200); do [ -s "$work/hub.out" ] && break; sleep 0.05; done
[ -s "$work/hub.out" ] || { cat "$work/hub.err" >&2; echo "the voice Hub did not start" >&2; exit 1; }
read -r HUB TOKEN ID < <(/usr/bin/python3 -c 'import json,sys; j=json.loads(sys.stdin.readline()); print(j["url"], j["token"], j["id"])' <"$work/hub.out")

PORT=$(free_port)
"${SERVER_PIN[@]}" env -u APPDATA -u DISPLAY HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
  BROWSER=true DADERURURARIZ_ADDR="127.0.0.1:$PORT" "$PROG" --background >"$work/prog.log" 2>&1 &
pids+=($!)
ORIGIN="Origin: http://127.0.0.1:$PORT"
POLL="/api/voice/signal?id=$ID&epoch=1&after=1000000000"
# The program relays only for the call its Hub poll brought in.
for _ in $(seq 1 600); do
  curl -sf -o /dev/null -H "$ORIGIN" "http://127.0.0.1:$PORT$POLL" && break
  sleep 0.05
done
curl -sf -o /dev/null -H "$ORIGIN" "http://127.0.0.1:$PORT$POLL" || { echo "the program does not relay the call" >&2; exit 1; }

ng="$work/nginx"
NPORT=$(free_port)
start_nginx "$ng" "$NPORT" "upstream hub { server ${HUB#http://}; keepalive 32; }" \
  'location / { proxy_pass http://hub; proxy_http_version 1.1; proxy_set_header Connection ""; }'
pids+=("$NGINX_PID")
AUTH="Authorization: Bearer $TOKEN"
NPOLL="/api/calls/signal?id=$ID&after=1000000000&epoch=1"
for _ in $(seq 1 100); do curl -sf -o /dev/null -H "$AUTH" "http://127.0.0.1:$NPORT$NPOLL" && break; sleep 0.05; done

body="{\"id\":\"$ID\",\"epoch\":\"1\",\"kind\":\"ice\",\"data\":\"candidate:1 1 udp 2122260223 127.0.0.1 50000 typ host\"}"
cat >"$work/post.lua" <<LUA
wrk.method = "POST"
wrk.body = '$body'
wrk.headers["Content-Type"] = "application/json"
LUA

echo "== $CLIENTS keep-alive clients, ${THREADS:-2} wrk threads, ${WRK_SECONDS:-5} s each; Hub: ${HUB_PROCS:-2} node processes (tests/ui/voicehub.mjs);" \
  "the program, nginx and the Hub on cpus ${SERVER_CPUS:-any}, wrk on ${WRK_CPUS:-any}"
HUB_PORT=${HUB##*:}
# Connections to the Hub closed by our side linger in TIME-WAIT: their growth over a run
# counts the connections the program opened and dropped again.
hub_closed() { ss -Htan state time-wait "( dport = :$HUB_PORT )" | wc -l; }
# A warm-up of both sides first (connections to the Hub opened, node's code compiled),
# not counted.
WRK_SECONDS=${WARM_SECONDS:-2} wrk_run "warm-up poll (program)" "http://127.0.0.1:$PORT$POLL" -H "$ORIGIN" >/dev/null
WRK_SECONDS=${WARM_SECONDS:-2} wrk_run "warm-up poll (nginx)" "http://127.0.0.1:$NPORT$NPOLL" -H "$AUTH" >/dev/null
poll_ratios=() post_ratios=()
for r in $(seq 1 "$ROUNDS"); do
  echo "-- round $r, load $(cut -d' ' -f1-3 /proc/loadavg)"
  before=$(hub_closed)
  wrk_run "poll (program)" "http://127.0.0.1:$PORT$POLL" -H "$ORIGIN"
  ours_rps=$WRK_RPS ours_p99=$WRK_P99
  echo "  Hub connections the program closed during the run: $(($(hub_closed) - before))"
  wrk_run "poll (nginx)" "http://127.0.0.1:$NPORT$NPOLL" -H "$AUTH"
  wrk_ratio "$ours_rps" "$ours_p99"
  poll_ratios+=("$WRK_RATIO")
  wrk_run "POST (program)" "http://127.0.0.1:$PORT/api/voice/signal" -H "$ORIGIN" -s "$work/post.lua"
  ours_rps=$WRK_RPS ours_p99=$WRK_P99
  wrk_run "POST (nginx)" "http://127.0.0.1:$NPORT/api/calls/signal" -H "$AUTH" -s "$work/post.lua"
  wrk_ratio "$ours_rps" "$ours_p99"
  post_ratios+=("$WRK_RATIO")
done
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2)}'; }
echo "== median p99 ratio over $ROUNDS rounds: poll $(median "${poll_ratios[@]}")x, POST $(median "${post_ratios[@]}")x the peer's"
