#!/usr/bin/env bash
# Times the pile of cubes with bench/dll_pile's C program compiled to
# WebAssembly (bench_wasm_pile in the wasm build folder) in node and built
# natively against the shared library, one after the other, and prints both.
# The state hashes at the end of the lines must match. (scripts/bench-wasm.sh
# times the JavaScript package beside Rapier.)
# A benchmark, not a test: node's JIT and a shared machine add noise.
#
# Usage: scripts/bench-wasm-dll.sh [SIDE [N [STEPS]]] [--threads N] [--level]
#        (default 20 1000 300; build folders build/wasm, or
#        TUMBREL_WASM_BUILD=DIR, and build/wasm-bench-native)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TUMBREL_WASM_BUILD:-$root/build/wasm}
native=$root/build/wasm-bench-native
models=$root/samples/models
jobs=${TUMBREL_JOBS:-4}

bash "$root/scripts/web-build.sh" bench_wasm_pile >/dev/null
cmake -S "$root" -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DTUMBREL_BUILD_TESTS=OFF -DTUMBREL_BUILD_TOOLS=OFF >/dev/null
cmake --build "$native" -j "$jobs" --target bench_dll_pile >/dev/null

echo "WebAssembly in node ($(node --version)):"
node "$build/web/bench_wasm_pile.js" "$models" "$@"
echo "native libtumbrel ($(uname -m)):"
"$native/bench/dll_pile/bench_dll_pile" "$models" "$@"
