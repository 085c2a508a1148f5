#!/usr/bin/env bash
# The BeamNG phone API under wrk with keep-alive: /v1/file of a 100 KiB PNG and
# /v1/status, each next to nginx serving the same bytes as a static file in the same
# run, ROUNDS rounds of ours then nginx (requests/s, p99 latency and their ratio; the
# servers on SERVER_CPUS and wrk on WRK_CPUS, see bench_lib.sh). Usage: api_wrk.sh BUILD_DIR (a Release build).
# Every process started here is stopped here, by its own pid.
set -euo pipefail
source "$(dirname "$0")/../bench_lib.sh"
B=${1:?usage: api_wrk.sh BUILD_DIR}
PROG="$(cd "$B" && pwd)/daderururariz"
ROUNDS=${ROUNDS:-3}
need_wrk_and_nginx
pin_defaults
bench_scratch ovbeamwrk

# A home whose farm game the program finds (so /v1/file has an exchange folder) and one
# BeamNG user folder for the token file.
home="$work/home"
vorn="$home/Documents/My Games/FarmingSimulator2025/modSettings/QM25_Ostrevane_Mod/vorn"
mkdir -p "$vorn" "$home/.config" "$home/local/BeamNG.drive/current/settings"
echo '<game time="12:00" seq="1" profile="T" modVersion="1.0.0.0" gameVersion="1.4.0.0"/>' >"$vorn/game.xml"
# 100 KiB of PNG: random pixels do not compress, so the file stays near its raw size.
/usr/bin/python3 - "$vorn/pic.png" <<'PY'
import os, struct, sys, zlib
w, h = 184, 185
raw = b"".join(b"\0" + os.urandom(w * 3) for _ in range(h))
def chunk(t, d): return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d))
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) + chunk(b"IDAT", zlib.compress(raw, 0)) + chunk(b"IEND", b"")
open(sys.argv[1], "wb").write(png)
PY

PORT=$(free_port)
BPORT=$(free_port)
"${SERVER_PIN[@]}" env -u APPDATA -u DISPLAY HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
  LOCALAPPDATA="$home/local" DADERURURARIZ_ADDR="127.0.0.1:$PORT" DADERURURARIZ_BEAM_ADDR="127.0.0.1:$BPORT" \
  "$PROG" --background >"$work/prog.log" 2>&1 &
pids+=($!)
tokfile="$home/local/BeamNG.drive/current/settings/ovphone/token.txt"
for _ in $(seq 1 400); do [ -s "$tokfile" ] && break; sleep 0.05; done
[ -s "$tokfile" ] || { echo "the program wrote no token file" >&2; exit 1; }
TOKEN=$(tr -d '\r\n' <"$tokfile")
H=(-H "Origin: local://local" -H "X-OV-Token: $TOKEN")
# The first request finds the game folder; wait until the file is served.
for _ in $(seq 1 400); do
  curl -sf -o "$work/got.png" "${H[@]}" "http://127.0.0.1:$BPORT/v1/file/pic.png" && break
  sleep 0.05
done
cmp -s "$work/got.png" "$vorn/pic.png" || { echo "/v1/file did not serve the picture" >&2; exit 1; }

ng="$work/nginx"
mkdir -p "$ng/www" "$ng/tmp"
cp "$vorn/pic.png" "$ng/www/pic.png"
curl -sf "${H[@]}" "http://127.0.0.1:$BPORT/v1/status" >"$ng/www/status.json"
start_static_peer pic.png

echo "== ${CLIENTS:-32} keep-alive clients, ${THREADS:-2} wrk threads, ${WRK_SECONDS:-5} s each; $(stat -c %s "$vorn/pic.png") B picture," \
  "$(stat -c %s "$ng/www/status.json") B status; servers on cpus ${SERVER_CPUS:-any}, wrk on ${WRK_CPUS:-any}"
for r in $(seq 1 "$ROUNDS"); do
  echo "-- round $r, load $(cut -d' ' -f1-3 /proc/loadavg)"
  wrk_run "/v1/file (program)" "http://127.0.0.1:$BPORT/v1/file/pic.png" "${H[@]}"
  ours_rps=$WRK_RPS ours_p99=$WRK_P99
  wrk_run "pic.png (nginx)" "http://127.0.0.1:$NPORT/pic.png"
  wrk_ratio "$ours_rps" "$ours_p99"
  wrk_run "/v1/status (program)" "http://127.0.0.1:$BPORT/v1/status" "${H[@]}"
  ours_rps=$WRK_RPS ours_p99=$WRK_P99
  wrk_run "status.json (nginx)" "http://127.0.0.1:$NPORT/status.json"
  wrk_ratio "$ours_rps" "$ours_p99"
done
