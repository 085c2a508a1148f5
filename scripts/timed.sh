#!/usr/bin/env bash
# timed.sh LOG NAME command...  runs the command and adds "NAME wall user sys" to LOG;
# timed.sh LOG --report         prints LOG as a table (make test ends with it).
# A failing command still gets its line and the table, then its exit status is passed on.
set -uo pipefail
log=$1; shift
report() {
  echo "make test times (wall; CPU = user+sys of all processes):"
  awk '{ n=$1; gsub(/_/, " ", n); w=$2; c=$3+$4; tw+=w; tc+=c;
         printf "  %-16s %3dm%02ds wall  %4dm%02ds CPU%s\n", n, w/60, w%60, c/60, c%60, ($5!="0" ? "  (failed)" : "") }
       END { printf "  %-16s %3dm%02ds wall  %4dm%02ds CPU\n", "total", tw/60, tw%60, tc/60, tc%60 }' "$log"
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
