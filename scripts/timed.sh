#!/usr/bin/env bash
# timed.sh LOG NAME command...  runs the command and adds "NAME wall user sys" to LOG;
# timed.sh LOG --report         prints LOG as a table (make test ends with it).
# A failing command still gets its line and the table, then its exit status is passed on.
# The table's last row is the CPU time of the two build steps per 1,000 lines of the C++
# they compile (what git tracks under src/ and tests/, and the build's own generators):
# the cost of the code's size, comparable between runs with the same ccache state (a
# cold run: an empty ccache or CCACHE_DISABLE=1).
set -uo pipefail
log=$1; shift
report() {
  local lines
  lines=$(git ls-files -z -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'cmake/*.cpp' | xargs -0 cat | wc -l)
  echo "make test times (wall; CPU = user+sys of all processes):"
  awk -v lines="$lines" '{ n=$1; gsub(/_/, " ", n); w=$2; c=$3+$4; tw+=w; tc+=c;
         if ($1 == "build" || $1 == "g++_build") bc+=c;
         printf "  %-16s %3dm%02ds wall  %4dm%02ds CPU%s\n", n, w/60, w%60, c/60, c%60, ($5!="0" ? "  (failed)" : "") }
       END { printf "  %-16s %3dm%02ds wall  %4dm%02ds CPU\n", "total", tw/60, tw%60, tc/60, tc%60;
             if (lines > 0) printf "  %-16s %9.1f s CPU per 1,000 lines (%d lines of program and test code)\n",
                                   "build cost", bc / (lines / 1000), lines }' "$log"
}
if [ "$1" = --report ]; then report; exit 0; fi
name=${1// /_}; shift
exec 3>&2
TIMEFORMAT='%R %U %S'
{ time "$@" 2>&3; } 2> "$log.t"
rc=$?
echo "$name $(tail -n1 "$log.t") $rc" >> "$log"
rm -f "$log.t"
if [ $rc -ne 0 ]; then report; fi
exit $rc
