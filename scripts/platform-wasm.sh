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
jobs=${TUMBREL_JOBS:-4}

for tool in emcmake emcc node; do
  command -v "$tool" >/dev/null || { echo "wasm: $tool not found (scripts/install-deps.sh installs it)" >&2; exit 1; }
done
# emcc's JavaScript optimiser needs Debian's node modules (acorn); a node
# not from Debian does not look for them there.
export NODE_PATH=${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs

if [ ! -f "$build/CMakeCache.txt" ]; then
  emcmake cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    "-DCMAKE_C_FLAGS_RELEASE=-O2 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" \
    -DTUMBREL_BUILD_TESTS=OFF -DTUMBREL_BUILD_BENCH=OFF >/dev/null
fi
cmake --build "$build" -j "$jobs" --target scene_hash
node "$build/tools/scene-hash/scene_hash.js" "$root/samples/models" > "$out"
