#!/usr/bin/env bash
# Builds the library and the scene-hash program for WebAssembly with
# emscripten (build folder build/wasm, reused; or TUMBREL_WASM_BUILD=DIR),
# runs the program in node on the sample models and writes its per-step
# state hashes to OUTFILE, in the native program's format, so that they
# can be compared with the native lines byte for byte.
#
# Usage: scripts/platform-wasm.sh OUTFILE
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
[ $# -eq 1 ] || { echo "usage: $0 OUTFILE" >&2; exit 2; }
out=$1
build=${TUMBREL_WASM_BUILD:-$root/build/wasm}
bash "$root/scripts/web-build.sh" scene_hash
node "$build/tools/scene-hash/scene_hash.js" "$root/samples/models" > "$out"
