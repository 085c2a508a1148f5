#!/usr/bin/env bash
# Live TV's stream relay beside nginx's proxy_pass of the same origin and curl straight
# from the origin (the floor): a 512 MiB body and a 6-second HLS stream (fMP4 made here
# by ffmpeg), both served by nginx on loopback as the origin. MB/s and CPU per MiB.
# Usage: relay.sh BUILD_DIR (a Release tree with ltv_relay_drive built).
# Every process started here is stopped here, by its own pid.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../bench_lib.sh"
B=${1:?usage: relay.sh BUILD_DIR}
DRIVE="$(cd "$B" && pwd)/bench/livetv/ltv_relay_drive"
RUNS=${RUNS:-3}
HLS_ROUNDS=${HLS_ROUNDS:-50}
[ -x "$DRIVE" ] || { echo "$DRIVE is not built (cmake --build $B --target ltv_relay_drive)" >&2; exit 1; }
need_wrk_and_nginx
command -v ffmpeg >/dev/null || { echo "ffmpeg is not installed (apt-get install ffmpeg)" >&2; exit 1; }
bench_scratch ovltvrelay

www="$work/origin/www"
mkdir -p "$www/hls"
chmod a+rx "$work" "$work/origin" "$www" "$www/hls"  # nginx's workers read the files as another user
head -c $((512 * 1048576)) /dev/urandom >"$www/big.bin"
# six seconds of 720p in three fMP4 parts of two seconds
ffmpeg -v error -f lavfi -i testsrc2=size=1280x720:rate=30 -t 6 -c:v libx264 -preset veryfast -b:v 6M \
  -g 60 -keyint_min 60 -sc_threshold 0 -pix_fmt yuv420p -f hls -hls_time 2 -hls_list_size 0 \
  -hls_segment_type fmp4 -hls_playlist_type vod -hls_segment_filename "$www/hls/part%d.m4s" "$www/hls/index.m3u8"
chmod a+r "$www/big.bin" "$www"/hls/*

OPORT=$(free_port)
start_nginx "$work/origin" "$OPORT" "types { application/vnd.apple.mpegurl m3u8; video/mp4 m4s mp4; }" \
  "root $www;"
pids+=("$NGINX_PID")
PPORT=$(free_port)
start_nginx "$work/proxy" "$PPORT" "upstream origin { server 127.0.0.1:$OPORT; keepalive 32; }" \
  'location / { proxy_pass http://origin; proxy_http_version 1.1; proxy_set_header Connection ""; proxy_buffering on; }'
pids+=("$NGINX_PID")
PROXY_PID=$NGINX_PID
for port in "$OPORT" "$PPORT"; do
  for _ in $(seq 1 100); do curl -sf -o /dev/null "http://127.0.0.1:$port/hls/index.m3u8" && break; sleep 0.05; done
done
# the proxy's worker has started once it answered
echo "== load: $(uptime | sed 's/.*load average: //')"
"$DRIVE" --origin "$OPORT" --nginx "$PPORT" --nginx-pid "$PROXY_PID" --runs "$RUNS" --hls-rounds "$HLS_ROUNDS"
echo "== load: $(uptime | sed 's/.*load average: //')"
