#!/usr/bin/env bash
# Browser tests: node's test runner drives Debian's chromium through playwright-core.
set -euo pipefail
cd "$(dirname "$0")"
shopt -s nullglob
files=(*.test.mjs)
if [ ${#files[@]} -eq 0 ]; then echo "ui: no browser tests"; exit 0; fi
# UI_JOBS files at a time (make test: its JOBS); each file has its own program and browser.
node --test --test-concurrency="${UI_JOBS:-1}" "${files[@]}"
