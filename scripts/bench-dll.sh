#!/usr/bin/env bash
# Times the pile of cubes through the 32-bit Tumbrel.dll under Wine and
# through the native shared library, one after the other, and prints both
# (bench/dll_pile). The state hashes at the end of the lines must match.
# With --threads it also times the worker pool's own cost per call
# (bench_pool_latency) on Windows threads under Wine and natively.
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

# With --threads: the pool's own cost per call, the DLL's Windows threads
# under Wine and the native standard threads.
case " $* " in
  *" --threads "*)
    i686-w64-mingw32-g++ -std=c++17 -O2 -msse2 -I"$root/src" \
      "$root/bench/dll_pile/pool_latency.cpp" "$root/src/platform/worker_pool_win32.cpp" \
      -static -o "$mingw/bench_pool_latency.exe"
    cmake --build "$native" -j "$jobs" --target bench_pool_latency >/dev/null
    echo "worker pool, Windows threads under Wine:"
    wine "$mingw/bench_pool_latency.exe"
    wineserver -k >/dev/null 2>&1 || true
    echo "worker pool, standard threads ($(uname -m)):"
    "$native/bench/dll_pile/bench_pool_latency" ;;
esac
