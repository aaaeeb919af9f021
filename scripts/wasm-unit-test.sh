#!/usr/bin/env bash
# Builds the GoogleTest programs that compare the library's fast paths
# (SSE2 lanes, grids, bounds) with its plain ones for WebAssembly, as the
# package builds the library (SIMD128 unless TUMBREL_WASM_SIMD=OFF), and
# runs them in node through CTest: the lanes must give the plain code's
# bits in the browser's build too. Build folder build/wasm-tests (reused;
# or TUMBREL_WASM_TEST_BUILD=DIR).
#
# The threaded tests are left out (the WebAssembly build has no threads).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TUMBREL_WASM_TEST_BUILD:-$root/build/wasm-tests}
jobs=${TUMBREL_JOBS:-4}
for tool in emcmake emcc node; do
  command -v "$tool" >/dev/null || { echo "wasm: $tool not found (scripts/install-deps.sh installs it)" >&2; exit 1; }
done
export NODE_PATH=${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs
programs=(triangle_lanes_test mechanics_lanes_test sphere_lanes_test contact_search_test
          segment_bounds_test pair_grid_test equivalence_test hostile_numbers_test)
suites='TriangleLanes|MechanicsLanes|SphereLanesTest|ContactSearch|Pairs/ContactSearchAtTheEdge|SegmentBounds|PairGridTest|Equivalence|Hostile[A-Za-z]*|[A-Za-z]+/Hostile[A-Za-z]*'
mkdir -p "$build"
if [ ! -f "$build/CMakeCache.txt" ]; then
  # node runs each program (the toolchain's own emulator line passes a flag
  # that current node rejects); one file per program, the host's files
  # visible (the tests read the sample models).
  emcmake cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    "-DCMAKE_C_FLAGS_RELEASE=-O3 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELEASE=-O3 -DNDEBUG" \
    -DTUMBREL_BUILD_TESTS=ON -DTUMBREL_EMULATED_TESTS=ON -DTUMBREL_BUILD_BENCH=OFF \
    -DTUMBREL_BUILD_TOOLS=OFF -DTUMBREL_BUILD_BINDINGS=OFF \
    ${TUMBREL_WASM_SIMD:+-DTUMBREL_WASM_SIMD=$TUMBREL_WASM_SIMD} \
    "-DCMAKE_CROSSCOMPILING_EMULATOR=$(command -v node)" \
    "-DCMAKE_EXE_LINKER_FLAGS=-sSINGLE_FILE=1 -sNODERAWFS=1 -sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=1" \
    >/dev/null 2>"$build/configure.log" ||
    { cat "$build/configure.log" >&2; rm -f "$build/CMakeCache.txt"; exit 1; }
fi
cmake --build "$build" -j "$jobs" --target "${programs[@]}"
ctest --test-dir "$build" -j "$jobs" --output-on-failure -R "^($suites)\."
