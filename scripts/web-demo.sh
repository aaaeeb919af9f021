#!/usr/bin/env bash
# The browser demo: builds tumbrel.wasm, installs three.js from the demo's
# lockfile and serves web/ on http://127.0.0.1:8080/demo/ (PORT=N for
# another port). Ctrl-C stops the server.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/web-build.sh" tumbrel_wasm >/dev/null
if [ ! -f "$root/web/demo/node_modules/.package-lock.json" ]; then
  (cd "$root/web/demo" && npm ci --no-audit --no-fund --ignore-scripts >/dev/null)
fi
exec node "$root/web/demo/serve.js" "${PORT:-8080}"
