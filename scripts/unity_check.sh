#!/usr/bin/env bash
# Compiles every module, module test binary and the end-to-end tests as ONE unity batch
# (syntax only) and lists the files that clash in a batch; then compiles every source of
# the program's modules alone (syntax only, no PCH) and lists those that do not compile
# outside a batch (a header they use but do not include; target alone_check, which the
# test build also builds). See cmake/speed.cmake.
set -uo pipefail
cd "$(dirname "$0")/.."
dir=build/unitycheck
jobs=${JOBS:-$(nproc)}
status=0
CC=clang-14 CXX=clang++-14 cmake -S . -B $dir -G Ninja -DCMAKE_BUILD_TYPE=Debug -DOV_UNITY_CHECK=ON -DOV_TESTS=ON > $dir.cmake.log 2>&1 || { cat $dir.cmake.log; exit 1; }
mapfile -t objs < <(ninja -C $dir -t targets all | grep -o '^[^:]*/Unity/[^:]*\.o')
ninja -C $dir -j "$jobs" -k 0 "${objs[@]}" > $dir/check.log 2>&1
if grep -q 'error:' $dir/check.log; then
  echo "unity-check: clashes (rename the helper or add the file to OV_UNITY_SKIP in cmake/speed.cmake):"
  grep 'error:' $dir/check.log | sed 's/:[0-9]*:[0-9]*: error:/:/' | sort -u
  status=1
else
  echo "unity-check: no clashes"
fi
# (the same tree: alone_check compiles each source with its module's flags, no PCH)
ninja -C $dir -j "$jobs" -k 0 alone_check > $dir/alone.log 2>&1
if grep -q 'error:' $dir/alone.log; then
  echo "unity-check: sources that do not compile alone (include what they use):"
  grep 'error:' $dir/alone.log | sort -u
  status=1
else
  echo "unity-check: all $(find $dir/alone -name '*.ok' | wc -l) sources of the program compile alone"
fi
exit $status
