#!/usr/bin/env bash
# pch_sum.sh ROOT COMMAND...  runs a compile command; when it makes a precompiled header
# (-o *.pch or *.gch) it then writes <header>.sum: the command and the digest of every
# file the header was made from (its depfile), with ROOT left out of every path.
# ccache hashes that file instead of the header itself (CCACHE_PCH_EXTSUM): the header
# holds the clone's folders, so hashing it would make every object built with it differ
# between two clones of the same sources.
set -uo pipefail
root=$1
shift
out='' dep=''
args=("$@")
for ((i = 0; i < ${#args[@]} - 1; i++)); do
  case ${args[i]} in
    -o) out=${args[i + 1]} ;;
    -MF) dep=${args[i + 1]} ;;
  esac
done
case $out in
  *.pch | *.gch) ;;
  *) exec "$@" ;;
esac
# No digest at all (ccache then hashes the header itself) unless this build made both.
rm -f "$out.sum"
# The PCH itself is kept in the cache under this clone's own paths only: one made in
# another clone names that clone's headers.
unset CCACHE_BASEDIR CCACHE_NOHASHDIR
"$@" || exit
[ -n "$dep" ] && [ -f "$dep" ] || exit 0
# (sorted once ROOT is left out: the order must not depend on where the clone is)
{
  printf '%s\n' "${args[@]}" | sed "s|$root/||g"
  sed -e '1s/^[^:]*://' -e 's/\\$//' "$dep" | tr ' ' '\n' | grep -v '^$' | xargs -d '\n' sha256sum |
    sed "s|$root/||g" | LC_ALL=C sort -u
} > "$out.sum.new" && mv "$out.sum.new" "$out.sum"
