#!/usr/bin/env bash
# run_all.sh BUILD_DIR: runs every fuzz target of the build for FUZZ_RUNS inputs
# (default 10^6), FUZZ_JOBS targets at a time (default half the cores), and
# stops with a failure when any target has a finding. FUZZ_TARGETS="a b" runs some.
set -uo pipefail
build=$1
list="$build/fuzz_targets.txt"
runs=${FUZZ_RUNS:-1000000}
jobs=${FUZZ_JOBS:-$(( ($(nproc) + 1) / 2 ))}
here=$(cd "$(dirname "$0")" && pwd)
logs="$build/fuzz-logs"
mkdir -p "$logs"
pids=() names=()
failed=0
wait_one() {
  local pid=${pids[0]} name=${names[0]}
  if wait "$pid"; then
    echo "fuzz: $name ok ($(grep -ao 'Done [0-9]* runs in [0-9]* second(s)' "$logs/$name.log" | tail -1))"
  else
    echo "fuzz: $name FAILED, see $logs/$name.log"
    grep -a -m3 -E 'property failed|ERROR|SUMMARY' "$logs/$name.log" | sed 's/^/  /'
    failed=1
  fi
  pids=("${pids[@]:1}") names=("${names[@]:1}")
}
while read -r name exe seeds work; do
  [ -n "$name" ] || continue
  if [ -n "${FUZZ_TARGETS:-}" ] && ! [[ " $FUZZ_TARGETS " == *" $name "* ]]; then continue; fi
  [ ${#pids[@]} -lt "$jobs" ] || wait_one
  bash "$here/run.sh" "$exe" "$seeds" "$work" -runs="$runs" >"$logs/$name.log" 2>&1 &
  pids+=($!) names+=("$name")
done <"$list"
while [ ${#pids[@]} -gt 0 ]; do wait_one; done
exit $failed
