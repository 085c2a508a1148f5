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
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'; }

# nginx as the peer our server is measured against (one worker, no access log,
# keep-alive for the whole run), its files in $1, listening on 127.0.0.1:$2; $3 is
# what else its http block holds (upstreams) and $4 the server block's body. Starts
# it in the background; its pid is in NGINX_PID. $NGINX names the binary.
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
  "$NGINX" -c "$ng/nginx.conf" -p "$ng" 2>/dev/null &
  NGINX_PID=$!
}

# nginx serving the folder $1/www on 127.0.0.1:$2.
start_static_nginx() { start_nginx "$1" "$2" "" "root $1/www;"; }
