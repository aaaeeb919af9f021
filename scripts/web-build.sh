#!/usr/bin/env bash
# Builds tumbrel.wasm and its glue for the npm package under web/ (into
# web/dist) with emscripten, in build/wasm (reused; or
# TUMBREL_WASM_BUILD=DIR). The same build folder gives scene_hash for
# scripts/platform-wasm.sh. TUMBREL_WASM_SIMD=OFF builds the folder's
# library without wasm SIMD (the scalar paths; ON, the default, again).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TUMBREL_WASM_BUILD:-$root/build/wasm}
jobs=${TUMBREL_JOBS:-4}
for tool in emcmake emcc node; do
  command -v "$tool" >/dev/null || { echo "wasm: $tool not found (scripts/install-deps.sh installs it)" >&2; exit 1; }
done
# emcc's JavaScript optimiser needs Debian's node modules (acorn); a node
# not from Debian does not look for them there.
export NODE_PATH=${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs
mkdir -p "$build"
# Configured on every run (quick once the folder exists), so a folder
# made with other settings gets these.
emcmake cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  "-DCMAKE_C_FLAGS_RELEASE=-O3 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELEASE=-O3 -DNDEBUG" \
  -DTUMBREL_BUILD_TESTS=OFF -DTUMBREL_BUILD_BENCH=OFF \
  ${TUMBREL_WASM_SIMD:+-DTUMBREL_WASM_SIMD=$TUMBREL_WASM_SIMD} >/dev/null 2>"$build/configure.log" ||
  { cat "$build/configure.log" >&2; rm -f "$build/CMakeCache.txt"; exit 1; }
cmake --build "$build" -j "$jobs" --target "${@:-tumbrel_wasm}"
