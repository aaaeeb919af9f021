#!/usr/bin/env bash
# Builds tumbrel.wasm (scripts/web-build.sh), installs the demo's npm
# packages from its lockfile (three.js, puppeteer-core) and runs the demo
# page's tests in headless Chromium (CHROMIUM=PATH, default
# /usr/bin/chromium). Screenshots: $TUMBREL_DEMO_SHOTS.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
demo=$root/web/demo
bash "$root/scripts/web-build.sh" tumbrel_wasm >/dev/null
command -v npm >/dev/null || { echo "npm not found (scripts/install-deps.sh installs it)" >&2; exit 1; }
if [ ! -f "$demo/node_modules/.package-lock.json" ] ||
   [ "$demo/package-lock.json" -nt "$demo/node_modules/.package-lock.json" ]; then
  (cd "$demo" && npm ci --no-audit --no-fund --ignore-scripts >/dev/null)
fi
cd "$demo"
node --test test/*.test.js
