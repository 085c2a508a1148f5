#!/usr/bin/env bash
# Installs what the build, the tests and the benchmarks need. Safe to run again:
# apt-get runs only for packages that dpkg reports missing; npm ci only when the
# lock file changed since the last install.
set -euo pipefail
cd "$(dirname "$0")/.."

pkgs=(
  # build
  cmake ninja-build g++ pkg-config ccache
  libcpp-httplib-dev libcurl4-openssl-dev nlohmann-json3-dev libpugixml-dev
  libfmt-dev libssl-dev zlib1g-dev libpng-dev libjpeg62-turbo-dev
  libsimdjson-dev  # large Hub replies (the sync) read straight into records
  libzip-dev    # mod zips: reading modDesc.xml and release files
  libgif-dev    # radar loops and GIF pictures: every frame and its disposal
  libexpat1-dev  # news feeds: streaming reader behind the lenient repair pass
  libre2-dev    # linear-time regular expressions (game-log reader, log scrubbing)
  liblua5.1-0-dev  # the mod checker parses mods' Lua scripts (never runs them)
  libfreetype-dev fonts-dejavu-core fonts-dejavu-extra  # the sign font blob, made at build time
  libvorbis-dev libmpg123-dev libflac-dev  # songs decoded from memory (loudness, ringtones)
  xdotool wmctrl  # the World launcher's windows on X11: titles, "above" and minimising
  lld           # links the sanitizer test binaries much faster than ld.bfd
  # tests
  libgtest-dev libgmock-dev curl libxml2-utils desktop-file-utils
  python3 python3-pil imagemagick libsquish-dev libsodium-dev
  chromium
  libebur128-dev ffmpeg sox  # songs made at test time and the loudness they must measure
  lua5.1  # luac5.1 -p: the outside verdict on Lua syntax
  xvfb openbox x11-utils  # the window test: a private X server, a window manager, xmessage and xprop
  unzip  # zipinfo and unzip -p: outside checks of the zips we write, and the zip benchmark
  zip    # the map export's zip benchmark compares zipFolder with zip -r -6
  zbar-tools librsvg2-bin python3-qrcode  # QR oracles: zbarimg reads our codes, qrcode draws the same symbol
  # desktop notes go through notify-send; tests run a private session bus with
  # dbusmock's notification service; trash-list, trash-put and gio check the trash
  libnotify-bin dbus-daemon python3-dbusmock trash-cli libglib2.0-bin
  # PC media: the desktop's players on the session bus, read with busctl, steered with playerctl
  systemd playerctl
  # the sanitizer test build and the fuzz targets: clang 14 and its sanitizer/libFuzzer runtimes
  clang-14 libclang-rt-14-dev
  # benchmarks
  libbenchmark-dev nginx-light libstb-dev jdupes wrk
  socat libjpeg-turbo-progs  # the truck plugin socket's echo floor; cjpeg beside the JPEG ladder
  python3-feedparser  # the feed reader's speed is compared with it
  libmeshoptimizer-dev python3-shapely  # peers of the vertex weld and the minimap's line simplifier
)

missing=()
for p in "${pkgs[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
# Node.js may come from outside Debian (with its own npm); only add Debian's when absent.
command -v node >/dev/null 2>&1 || missing+=(nodejs)
command -v npm >/dev/null 2>&1 || missing+=(npm)
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" = 0 ] || sudo="sudo"
  echo "deps: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Web assets built into the pages (site fonts, hls.js) from the committed lock file.
if [ -f ui/package-lock.json ]; then
  stamp=ui/node_modules/.lock-stamp
  if [ ! -f "$stamp" ] || ! cmp -s ui/package-lock.json "$stamp"; then
    (cd ui && npm ci --no-audit --no-fund --loglevel=error)
    cp ui/package-lock.json "$stamp"
  fi
fi

# Browser-test tools from the committed lock file.
if [ -f tests/ui/package-lock.json ]; then
  stamp=tests/ui/node_modules/.lock-stamp
  if [ ! -f "$stamp" ] || ! cmp -s tests/ui/package-lock.json "$stamp"; then
    (cd tests/ui && npm ci --no-audit --no-fund --loglevel=error)
    cp tests/ui/package-lock.json "$stamp"
  fi
fi
