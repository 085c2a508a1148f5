#!/usr/bin/env bash
# run.sh EXE SEEDS WORK [libFuzzer options...]
# Runs one fuzz target over its seed folder and a fresh working corpus (new inputs go
# to WORK, never into the source tree), then fuzzes as the options say. A finding is
# kept as WORK/../<name>-crash-... and fails the run.
set -euo pipefail
exe=$1 seeds=$2 work=$3
shift 3
rm -rf "$work"
mkdir -p "$work"
artifacts="$(dirname "$work")/artifacts"
mkdir -p "$artifacts"
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
exec "$exe" -artifact_prefix="$artifacts/$(basename "$exe")-" -timeout=20 -rss_limit_mb=2048 \
  -print_final_stats=1 "$@" "$work" "$seeds"
