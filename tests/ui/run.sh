#!/usr/bin/env bash
# Browser tests: node's test runner drives Debian's chromium through playwright-core.
set -euo pipefail
cd "$(dirname "$0")"
shopt -s nullglob
files=(*.test.mjs)
if [ ${#files[@]} -eq 0 ]; then echo "ui: no browser tests"; exit 0; fi
node --test --test-concurrency=1 "${files[@]}"
