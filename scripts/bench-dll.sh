#!/usr/bin/env bash
# Times the pile of cubes through the 32-bit Tumbrel.dll under Wine and
# through the native shared library, one after the other, and prints both
# (bench/dll_pile). The state hashes at the end of the lines must match.
# A benchmark, not a test: Wine and a shared machine add noise.
#
# Usage: scripts/bench-dll.sh [SIDE [N [STEPS]]] [--threads N] [--level]
#        (default 20 1000 300, one thread, the pile; --level: the level of
#        heaps of bench/threads, about N bodies; build folder
#        build/windows, or TUMBREL_WINDOWS_BUILD=DIR)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TUMBREL_WINDOWS_BUILD:-$root/build/windows}
mingw=$build/mingw
native=$build/native-bench
models=$root/samples/models
jobs=${TUMBREL_JOBS:-$(nproc)}
mkdir -p "$build"

cmake -S "$root" -B "$mingw" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" -DTUMBREL_BUILD_TOOLS=OFF >/dev/null
cmake --build "$mingw" -j "$jobs" --target tumbrel bench_dll_pile >/dev/null
cmake -S "$root" -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DTUMBREL_BUILD_TESTS=OFF -DTUMBREL_BUILD_TOOLS=OFF >/dev/null
cmake --build "$native" -j "$jobs" --target bench_dll_pile >/dev/null

export WINEPREFIX=$build/wineprefix WINEARCH=win32 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot --init >/dev/null 2>&1 || true
fi
echo "32-bit Tumbrel.dll under Wine:"
wine "$mingw/bench_dll_pile.exe" "Z:$models" "$@"
wineserver -k >/dev/null 2>&1 || true
echo "native libtumbrel ($(uname -m)):"
"$native/bench/dll_pile/bench_dll_pile" "$models" "$@"
