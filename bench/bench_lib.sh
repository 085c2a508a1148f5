# Sourced by the benchmark scripts.

# A wrk benchmark's tools: wrk, and nginx as the peer (its binary in NGINX).
need_wrk_and_nginx() {
  command -v wrk >/dev/null || { echo "wrk is not installed (apt-get install wrk)" >&2; exit 1; }
  NGINX=$(command -v nginx || echo /usr/sbin/nginx)
  [ -x "$NGINX" ] || { echo "nginx is not installed (apt-get install nginx-light)" >&2; exit 1; }
}

# A scratch folder in $work, removed when the script ends, and the list $pids of the
# processes the script starts, each stopped by its own pid when it ends.
bench_scratch() {
  work=$(mktemp -d "/tmp/$1.XXXXXX")
  pids=()
  trap bench_cleanup EXIT
}
bench_cleanup() {
  for p in "${pids[@]:-}"; do [ -n "$p" ] && kill "$p" 2>/dev/null && wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}

# A free TCP port on the loopback address.
free_port() { /usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'; }

# nginx as the peer our server is measured against (one worker, no access log,
# keep-alive for the whole run), its files in $1, listening on 127.0.0.1:$2; $3 is
# what else its http block holds (upstreams) and $4 the server block's body. Starts
# it in the background (on PEER_CPUS after pin_defaults); its pid is in NGINX_PID. $NGINX names
# the binary.
start_nginx() {
  local ng=$1 port=$2 extra=$3 body=$4
  mkdir -p "$ng/tmp"
  cat >"$ng/nginx.conf" <<CONF
worker_processes 1;
daemon off;
pid $ng/nginx.pid;
error_log $ng/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  client_body_temp_path $ng/tmp;
  proxy_temp_path $ng/tmp;
  fastcgi_temp_path $ng/tmp;
  uwsgi_temp_path $ng/tmp;
  scgi_temp_path $ng/tmp;
  keepalive_requests 1000000;
  $extra
  server { listen 127.0.0.1:$port; $body }
}
CONF
  "${PEER_PIN[@]}" "$NGINX" -c "$ng/nginx.conf" -p "$ng" 2>/dev/null &
  NGINX_PID=$!
}

# nginx serving the folder $1/www on 127.0.0.1:$2.
start_static_nginx() { start_nginx "$1" "$2" "" "root $1/www;"; }

# The static peer of a benchmark: nginx serving the files the caller put in $ng/www
# (ng=$work/nginx), readable by its workers, which drop to an unprivileged user when
# started as root; listens on a free port (NPORT), its pid joins $pids, and it answers
# the file $1 before this returns.
start_static_peer() {
  chmod 755 "$work" "$ng" "$ng/www"
  chmod 644 "$ng/www/"*
  NPORT=$(free_port)
  start_static_nginx "$ng" "$NPORT"
  pids+=("$NGINX_PID")
  for _ in $(seq 1 100); do curl -sf -o /dev/null "http://127.0.0.1:$NPORT/$1" && break; sleep 0.05; done
}

# Core pinning: servers (ours and nginx) on SERVER_CPUS, wrk on WRK_CPUS, so that the load
# client does not take the servers' cores; PEER_CPUS (default SERVER_CPUS) gives nginx
# cores of its own. By default the lower half of the cores serve and the upper half load;
# set either to "" to leave it unpinned. SERVER_PIN, PEER_PIN and WRK_PIN are the command
# prefixes (taskset, which becomes the program: $! stays its pid).
pin_defaults() {
  local n
  n=$(nproc)
  if [ "$n" -ge 4 ]; then
    : "${SERVER_CPUS=0-$((n / 2 - 1))}"
    : "${WRK_CPUS=$((n / 2))-$((n - 1))}"
  else
    : "${SERVER_CPUS=}"
    : "${WRK_CPUS=}"
  fi
  : "${PEER_CPUS=$SERVER_CPUS}"
  SERVER_PIN=()
  PEER_PIN=()
  WRK_PIN=()
  if [ -n "$SERVER_CPUS" ]; then SERVER_PIN=(taskset -c "$SERVER_CPUS"); fi
  if [ -n "$PEER_CPUS" ]; then PEER_PIN=(taskset -c "$PEER_CPUS"); fi
  if [ -n "$WRK_CPUS" ]; then WRK_PIN=(taskset -c "$WRK_CPUS"); fi
}
SERVER_PIN=()
PEER_PIN=()
WRK_PIN=()

# wrk_run NAME URL [wrk options...]: one wrk run of WRK_SECONDS (default 5) with CLIENTS
# keep-alive connections (default 32) over THREADS threads (default 2) on WRK_CPUS; prints
# its requests/s, p50 and p99 (and the count of answers that were not 2xx or 3xx) and
# leaves them in WRK_RPS, WRK_P50 and WRK_P99 (milliseconds).
wrk_run() {
  local name=$1 url=$2
  shift 2
  local out errs
  out=$("${WRK_PIN[@]}" wrk -t"${THREADS:-2}" -c"${CLIENTS:-32}" -d"${WRK_SECONDS:-5}s" --latency "$@" "$url")
  WRK_RPS=$(awk '/^Requests\/sec/ {print $2}' <<<"$out")
  local ms='{v = $2; f = 1; if (v ~ /us$/) f = 0.001; else if (v ~ /ms$/) f = 1; else if (v ~ /s$/) f = 1000;
            gsub(/[a-z]+$/, "", v); printf "%.3f", v * f}'
  WRK_P99=$(awk '$1 == "99%" '"$ms" <<<"$out")
  WRK_P50=$(awk '$1 == "50%" '"$ms" <<<"$out")
  errs=$(awk '/Non-2xx/ {print $NF}' <<<"$out")
  printf '%-30s %12s req/s   p50 %8s ms   p99 %8s ms%s\n' "$name" "$WRK_RPS" "$WRK_P50" "$WRK_P99" "${errs:+   non-2xx $errs}"
}

# wrk_ratio RPS P99: the last wrk_run (the peer) against these figures (ours); the p99
# ratio is left in WRK_RATIO.
wrk_ratio() {
  WRK_RATIO=$(awk -v p="$2" -v pp="$WRK_P99" 'BEGIN { printf "%.2f", (pp > 0 ? p / pp : 0) }')
  awk -v r="$1" -v p="$2" -v pr="$WRK_RPS" -v pp="$WRK_P99" \
    'BEGIN { printf "%-30s p99 %.2fx the peer'"'"'s, throughput %.2fx the peer'"'"'s\n", "  ratio", (pp > 0 ? p / pp : 0), (pr > 0 ? r / pr : 0) }'
}
