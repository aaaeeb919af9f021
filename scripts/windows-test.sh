#!/usr/bin/env bash
# Builds the product, Tumbrel.dll (32-bit, mingw-w64 i686), and its 32-bit
# host test; checks that the DLL imports system DLLs only; runs the host
# under Wine (export table, ordinals, stack cleanup of every export, the
# sample scenes); and requires the host's per-step state hashes to equal
# the native library's, byte for byte.
#
# Usage: scripts/windows-test.sh        (build folder: build/windows, or
#        TUMBREL_WINDOWS_BUILD=DIR scripts/windows-test.sh)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TUMBREL_WINDOWS_BUILD:-$root/build/windows}
mingw=$build/mingw
native=$build/native
models=$root/samples/models
mkdir -p "$build"

echo "== Tumbrel.dll (mingw-w64 i686)"
cmake -S "$root" -B "$mingw" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" -DTUMBREL_BUILD_TOOLS=OFF >/dev/null
cmake --build "$mingw" --target tumbrel host_test host_implicit

echo "== imports"
# The DLL and the hosts may load system DLLs only (and the hosts
# Tumbrel.dll): no C++ runtime DLLs.
status=0
for image in "$mingw/Tumbrel.dll" "$mingw/host_test.exe" "$mingw/host_implicit.exe"; do
  allowed='^(kernel32|msvcrt|winmm|shlwapi)\.dll$'
  [ "$image" = "$mingw/host_implicit.exe" ] && allowed='^(kernel32|msvcrt|tumbrel)\.dll$'
  imports=$(i686-w64-mingw32-objdump -p "$image" | awk '/DLL Name:/ {print $3}')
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
# The library's own objects must do float arithmetic in SSE2 only: x87
# loads and stores pass float and double results, nothing more. The only
# other x87 instructions allowed are the ones that cannot round: sign
# operations (fabs, fchs) and the 64-bit integer conversions that 32-bit
# SSE2 lacks (fild/fistp: a 64-bit integer fits the x87 register exactly,
# and the store to double rounds once, as an SSE conversion would).
x87=$(for obj in $(find "$mingw/CMakeFiles/tumbrel_objects.dir" -name '*.obj'); do
  i686-w64-mingw32-objdump -d --no-show-raw-insn "$obj" |
    grep -oE '^[[:space:]]+[0-9a-f]+:[[:space:]]+f[a-z0-9]+' | awk '{print $2}'
done | grep -Ev '^f(ld|ldl|lds|ldt|ld1|ldz|stp|stps|stpl|stpt|st|sts|stl|xch|nstcw|ldcw|nstsw|wait|abs|chs|ild|ildl|ildll|ilds|istp|istpl|istpll|istps|isttp|isttpl|isttpll)$' |
  sort | uniq -c || true)
if [ -n "$x87" ]; then
  echo "FAIL: x87 arithmetic in the library's code:" >&2
  echo "$x87" >&2
  exit 1
fi
echo "SSE2 float arithmetic only"

echo "== native scene hashes"
cmake -S "$root" -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DTUMBREL_BUILD_TESTS=OFF -DTUMBREL_BUILD_BENCH=OFF >/dev/null
cmake --build "$native" --target scene_hash
"$native/tools/scene-hash/scene_hash" "$models" > "$build/native.txt"

echo "== host test under Wine"
export WINEPREFIX=$build/wineprefix WINEARCH=win32 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot --init >/dev/null 2>&1 || true
fi
# Wine maps drive Z: to the Unix root.
set +e
wine "$mingw/host_test.exe" "Z:$mingw/Tumbrel.dll" "Z:$models" \
  > "$build/windows.txt" 2> "$build/host_test.log"
host_status=$?
set -e
wineserver -k >/dev/null 2>&1 || true
cat "$build/host_test.log"
if [ $host_status -ne 0 ]; then
  echo "FAIL: host_test exited with $host_status" >&2
  exit 1
fi

# The same scenes with the step on four Windows threads: the same bits.
set +e
wine "$mingw/host_test.exe" --threads 4 "Z:$mingw/Tumbrel.dll" "Z:$models" \
  > "$build/windows-threads.txt" 2> "$build/host_test-threads.log"
host_status=$?
set -e
wineserver -k >/dev/null 2>&1 || true
if [ $host_status -ne 0 ]; then
  cat "$build/host_test-threads.log"
  echo "FAIL: host_test --threads 4 exited with $host_status" >&2
  exit 1
fi

# A host linked through the import library and the header.
if ! wine "$mingw/host_implicit.exe" "Z:$models/cube10.mqo"; then
  wineserver -k >/dev/null 2>&1 || true
  echo "FAIL: host_implicit" >&2
  exit 1
fi
wineserver -k >/dev/null 2>&1 || true

echo "== native and Windows hashes"
if ! cmp -s "$build/native.txt" "$build/windows.txt"; then
  echo "FAIL: the DLL's state hashes differ from the native library's; first differences:" >&2
  diff "$build/native.txt" "$build/windows.txt" | head -20 >&2
  exit 1
fi
echo "identical: $(wc -l < "$build/native.txt") steps"
if ! cmp -s "$build/native.txt" "$build/windows-threads.txt"; then
  echo "FAIL: the DLL's hashes on four threads differ from the native library's:" >&2
  diff "$build/native.txt" "$build/windows-threads.txt" | head -20 >&2
  exit 1
fi
echo "identical on four threads: $(wc -l < "$build/native.txt") steps"
