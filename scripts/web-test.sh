#!/usr/bin/env bash
# Builds tumbrel.wasm (scripts/web-build.sh) and runs the npm package's
# tests with node's test runner.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/web-build.sh" tumbrel_wasm >/dev/null
cd "$root/web"
node --test test/*.test.js
