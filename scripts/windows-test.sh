#!/usr/bin/env bash
# Builds the product, Tumbrel.dll, for 32-bit Windows (mingw-w64 i686) or
# 64-bit Windows (mingw-w64 x86-64), with its host test of the same width
# and its zip bundle; checks that the DLL imports system DLLs only; runs
# the host under Wine (export table, ordinals, on 32-bit the stack cleanup
# of every export, the sample scenes); and requires the host's per-step
# state hashes to equal the native library's, byte for byte.
#
# Usage: scripts/windows-test.sh [32|64 [OUTFILE]]     (default 32)
#   OUTFILE receives the DLL's scene hashes (default windows.txt in the
#   log folder below).
#   Build folders: build/mingw or build/mingw64 (the presets' folders, so
#   the DLL is built once), overridden by TUMBREL_WINDOWS_BUILD=DIR; the
#   native scene hashes and the logs go to build/windows or
#   build/windows64. With TUMBREL_NATIVE_HASHES=FILE the native hashes are
#   read from FILE instead of being computed here.
# Exit status: 0 identical, 3 the scenes ran but the hashes differ, 1 any
# other failure.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bits=${1:-32}
case $bits in
  32) arch=i686; preset=mingw; out=$root/build/windows
      wine_loader=wine; export WINEARCH=win32 ;;
  64) arch=x86_64; preset=mingw64; out=$root/build/windows64
      # The 64-bit loader: plain `wine` may be the 32-bit one.
      wine_loader=/usr/lib/wine/wine64
      [ -x "$wine_loader" ] || wine_loader=wine64
      export WINEARCH=win64 ;;
  *) echo "usage: $0 [32|64]" >&2; exit 2 ;;
esac
mingw=${TUMBREL_WINDOWS_BUILD:-$root/build/$preset}
objdump=$arch-w64-mingw32-objdump
models=$root/samples/models
jobs=${TUMBREL_JOBS:-$(nproc)}
mkdir -p "$out"
hashes=${2:-$out/windows.txt}
mkdir -p "$(dirname "$hashes")"

echo "== Tumbrel.dll (mingw-w64 $arch)"
cmake -S "$root" -B "$mingw" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-$arch.cmake" -DTUMBREL_BUILD_TOOLS=OFF >/dev/null
cmake --build "$mingw" -j "$jobs" --target tumbrel host_test host_implicit tumbrel-windows-bundle

echo "== imports"
# The DLL and the hosts may load system DLLs only (and the hosts
# Tumbrel.dll): no C++ runtime DLLs.
status=0
for image in "$mingw/Tumbrel.dll" "$mingw/host_test.exe" "$mingw/host_implicit.exe"; do
  allowed='^(kernel32|msvcrt|winmm|shlwapi)\.dll$'
  [ "$image" = "$mingw/host_implicit.exe" ] && allowed='^(kernel32|msvcrt|tumbrel)\.dll$'
  imports=$($objdump -p "$image" | awk '/DLL Name:/ {print $3}')
  echo "$(basename "$image"): $(echo $imports)"
  for dll in $imports; do
    if ! echo "$dll" | tr 'A-Z' 'a-z' | grep -Eq "$allowed"; then
      echo "FAIL: $(basename "$image") imports $dll, which is not a system DLL" >&2
      status=1
    fi
  done
done
[ $status -eq 0 ] || exit 1

echo "== float code"
# The library's own objects must do float arithmetic in SSE only: x87
# loads and stores pass float and double results, nothing more. The only
# other x87 instructions allowed are the ones that cannot round: sign
# operations (fabs, fchs) and the 64-bit integer conversions that 32-bit
# SSE2 lacks (fild/fistp: a 64-bit integer fits the x87 register exactly,
# and the store to double rounds once, as an SSE conversion would). No
# fused multiply-add either (the DLL is built for plain x86 and x86-64,
# which have none, and with -ffp-contract=off).
x87=$(for obj in $(find "$mingw/CMakeFiles/tumbrel_objects.dir" -name '*.obj'); do
  $objdump -d --no-show-raw-insn "$obj" |
    grep -oE '^[[:space:]]+[0-9a-f]+:[[:space:]]+(f[a-z0-9]+|v?fn?m(add|sub)[a-z0-9]+)' | awk '{print $2}'
done | grep -Ev '^f(ld|ldl|lds|ldt|ld1|ldz|stp|stps|stpl|stpt|st|sts|stl|xch|nstcw|ldcw|nstsw|wait|abs|chs|ild|ildl|ildll|ilds|istp|istpl|istpll|istps|isttp|isttpl|isttpll)$' |
  sort | uniq -c || true)
if [ -n "$x87" ]; then
  echo "FAIL: x87 arithmetic or fused multiply-add in the library's code:" >&2
  echo "$x87" >&2
  exit 1
fi
echo "SSE float arithmetic only"

echo "== bundle"
bundle=$(ls "$mingw"/Tumbrel-*-win$bits.zip)
echo "$(basename "$bundle"): $(cmake -E tar tf "$bundle" | grep -c '[^/]$') files"

if [ -n "${TUMBREL_NATIVE_HASHES:-}" ]; then
  native_hashes=$TUMBREL_NATIVE_HASHES
else
  echo "== native scene hashes"
  native=$out/native
  cmake -S "$root" -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DTUMBREL_BUILD_TESTS=OFF -DTUMBREL_BUILD_BENCH=OFF >/dev/null
  cmake --build "$native" -j "$jobs" --target scene_hash
  native_hashes=$out/native.txt
  "$native/tools/scene-hash/scene_hash" "$models" > "$native_hashes"
fi

echo "== host test under Wine ($wine_loader)"
export WINEPREFIX=$out/wineprefix WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  "$wine_loader" wineboot --init >/dev/null 2>&1 || true
fi
# Wine maps drive Z: to the Unix root.
set +e
"$wine_loader" "$mingw/host_test.exe" "Z:$mingw/Tumbrel.dll" "Z:$models" \
  > "$hashes" 2> "$out/host_test.log"
host_status=$?
set -e
cat "$out/host_test.log"
if [ $host_status -ne 0 ]; then
  wineserver -k >/dev/null 2>&1 || true
  echo "FAIL: host_test exited with $host_status" >&2
  exit 1
fi

# The same scenes with the step on four Windows threads: the same bits.
set +e
"$wine_loader" "$mingw/host_test.exe" --threads 4 "Z:$mingw/Tumbrel.dll" "Z:$models" \
  > "$out/windows-threads.txt" 2> "$out/host_test-threads.log"
host_status=$?
set -e
wineserver -k >/dev/null 2>&1 || true
if [ $host_status -ne 0 ]; then
  cat "$out/host_test-threads.log"
  echo "FAIL: host_test --threads 4 exited with $host_status" >&2
  exit 1
fi

# World states across builds: the native library writes one, the DLL
# loads it and writes its own, the native library loads the DLL's. Both
# files must be the same bytes and both runs print the same lines.
echo "== states across the native library and the DLL"
native=${native:-$out/native}
if [ ! -x "$native/tools/scene-hash/scene_hash" ]; then
  cmake -S "$root" -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DTUMBREL_BUILD_TESTS=OFF -DTUMBREL_BUILD_BENCH=OFF >/dev/null
  cmake --build "$native" -j "$jobs" --target scene_hash
fi
"$native/tools/scene-hash/scene_hash" "$models" --state "$out/native.state" >/dev/null
set +e
"$wine_loader" "$mingw/host_test.exe" "Z:$mingw/Tumbrel.dll" "Z:$models" --state \
  "Z:$out/windows.state" "Z:$out/native.state" > "$out/windows-state.txt" 2> "$out/host_state.log"
host_status=$?
set -e
wineserver -k >/dev/null 2>&1 || true
cat "$out/host_state.log"
if [ $host_status -ne 0 ]; then
  echo "FAIL: host_test --state exited with $host_status" >&2
  exit 1
fi
"$native/tools/scene-hash/scene_hash" "$models" --state "$out/native.state" \
  "$out/windows.state" > "$out/native-state.txt"
if ! cmp -s "$out/native.state" "$out/windows.state"; then
  echo "FAIL: the DLL's saved state differs from the native library's" >&2
  exit 1
fi
if ! cmp -s "$out/native-state.txt" "$out/windows-state.txt"; then
  echo "FAIL: the runs from each other's states differ; first differences:" >&2
  diff "$out/native-state.txt" "$out/windows-state.txt" | head -20 >&2
  exit 1
fi
echo "identical state files ($(wc -c < "$out/native.state") bytes) and runs from each other's states"

# A host linked through the import library and the header.
if ! "$wine_loader" "$mingw/host_implicit.exe" "Z:$models/cube10.mqo"; then
  wineserver -k >/dev/null 2>&1 || true
  echo "FAIL: host_implicit" >&2
  exit 1
fi

# The bundle's example host, from the unpacked bundle: it needs nothing
# but what the zip holds.
unpacked=$mingw/bundle/$(basename "$bundle" .zip)
if ! (cd "$unpacked" && "$wine_loader" host.exe 'models\cube10.mqo' > "$out/bundle_host.txt") ||
   ! grep -q 'body 0: .* asleep' "$out/bundle_host.txt"; then
  wineserver -k >/dev/null 2>&1 || true
  echo "FAIL: the bundle's host.exe" >&2
  exit 1
fi
echo "bundle host.exe: $(head -n 1 "$out/bundle_host.txt")"
# The instancing host: its own mesh drawn through the matrices lands
# exactly where the DLL draws the bodies.
if ! (cd "$unpacked" && "$wine_loader" instances.exe 6 400 > "$out/bundle_instances.txt") ||
   ! tr -d '\r' < "$out/bundle_instances.txt" |
     grep -q "largest gap between the host's drawing and the library's: 0$"; then
  wineserver -k >/dev/null 2>&1 || true
  echo "FAIL: the bundle's instances.exe" >&2
  exit 1
fi
echo "bundle instances.exe: $(tail -n 1 "$out/bundle_instances.txt")"
wineserver -k >/dev/null 2>&1 || true

echo "== native and Windows hashes"
if ! cmp -s "$native_hashes" "$hashes"; then
  echo "FAIL: the DLL's state hashes differ from the native library's; first differences:" >&2
  diff "$native_hashes" "$hashes" | head -20 >&2
  exit 3
fi
echo "identical: $(wc -l < "$native_hashes") steps"
if ! cmp -s "$native_hashes" "$out/windows-threads.txt"; then
  echo "FAIL: the DLL's hashes on four threads differ from the native library's:" >&2
  diff "$native_hashes" "$out/windows-threads.txt" | head -20 >&2
  exit 1
fi
echo "identical on four threads: $(wc -l < "$native_hashes") steps"
