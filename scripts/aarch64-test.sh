#!/usr/bin/env bash
# Builds the library, its unit tests and the scene-hash program for Linux
# ARM64 with Debian's cross compiler (preset aarch64, folder
# build/aarch64); checks that the library's code has no fused
# multiply-add (aarch64 has it, and contraction would change results);
# runs the tests under qemu-aarch64 through ctest; and requires the
# per-step scene hashes to equal the native library's, byte for byte.
#
# Usage: scripts/aarch64-test.sh [OUTFILE]
#   OUTFILE receives the ARM64 scene hashes (default
#   build/aarch64/scene-hashes.txt). With TUMBREL_NATIVE_HASHES=FILE the
#   native hashes are read from FILE instead of being computed here.
# Exit status: 0 identical, 3 the scenes ran but the hashes differ, 1 any
# other failure.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/aarch64
hashes=${1:-$build/scene-hashes.txt}
models=$root/samples/models
jobs=${TUMBREL_JOBS:-$(nproc)}
emulator=(qemu-aarch64 -L /usr/aarch64-linux-gnu)

echo "== build (aarch64-linux-gnu)"
cmake --preset aarch64 >/dev/null
cmake --build --preset aarch64 -j "$jobs"

echo "== float code"
# -ffp-contract=off on every compile of the library, and no fused
# multiply-add instruction (scalar fmadd/fmsub/fnmadd/fnmsub, vector
# fmla/fmls) in its objects.
commands=$(ninja -C "$build" -t commands tumbrel_objects | grep -c -- '-c .*/src/.*\.cpp' || true)
contract_off=$(ninja -C "$build" -t commands tumbrel_objects | grep -- '-c .*/src/.*\.cpp' |
  grep -c -- '-ffp-contract=off' || true)
if [ "$commands" -eq 0 ] || [ "$commands" -ne "$contract_off" ]; then
  echo "FAIL: $((commands - contract_off)) of $commands library compiles lack -ffp-contract=off" >&2
  exit 1
fi
fused=$(for obj in $(find "$build/CMakeFiles/tumbrel_objects.dir" -name '*.o'); do
  aarch64-linux-gnu-objdump -d --no-show-raw-insn "$obj" |
    grep -oE '[[:space:]](fn?m(add|sub)|fml[as])[[:space:]]' | tr -d '[:space:]'; echo
done | grep . | sort | uniq -c || true)
if [ -n "$fused" ]; then
  echo "FAIL: fused multiply-add in the library's code:" >&2
  echo "$fused" >&2
  exit 1
fi
echo "-ffp-contract=off on all $commands library sources, no fused multiply-add"

echo "== tests under qemu-aarch64"
set +e
ctest --preset aarch64 -j "$jobs" > "$build/ctest.log" 2>&1
ctest_status=$?
set -e
grep -E 'tests passed|tests failed|Failed|\*\*\*' "$build/ctest.log" || true
if [ $ctest_status -ne 0 ]; then
  echo "FAIL: ARM64 tests failed under qemu-aarch64 (build/aarch64/ctest.log)" >&2
  exit 1
fi

if [ -n "${TUMBREL_NATIVE_HASHES:-}" ]; then
  native_hashes=$TUMBREL_NATIVE_HASHES
else
  echo "== native scene hashes"
  native=$build-native
  cmake -S "$root" -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DTUMBREL_BUILD_TESTS=OFF -DTUMBREL_BUILD_BENCH=OFF >/dev/null
  cmake --build "$native" -j "$jobs" --target scene_hash
  native_hashes=$native/native.txt
  "$native/tools/scene-hash/scene_hash" "$models" > "$native_hashes"
fi

echo "== scene hashes under qemu-aarch64"
mkdir -p "$(dirname "$hashes")"
if ! "${emulator[@]}" "$build/tests/scene-hash/scene_hash" "$models" > "$hashes"; then
  echo "FAIL: scene_hash failed under qemu-aarch64" >&2
  exit 1
fi
if ! cmp -s "$native_hashes" "$hashes"; then
  echo "FAIL: the ARM64 state hashes differ from the native library's; first differences:" >&2
  diff "$native_hashes" "$hashes" | head -20 >&2
  exit 3
fi
echo "identical: $(wc -l < "$native_hashes") steps"

# World states across the architectures: the native library writes one,
# ARM64 loads it and writes its own, the native library loads ARM64's;
# the same bytes and the same runs from each other's states.
echo "== states across the native library and ARM64"
native=${native:-$build-native}
if [ ! -x "$native/tools/scene-hash/scene_hash" ]; then
  cmake -S "$root" -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DTUMBREL_BUILD_TESTS=OFF -DTUMBREL_BUILD_BENCH=OFF >/dev/null
  cmake --build "$native" -j "$jobs" --target scene_hash
fi
"$native/tools/scene-hash/scene_hash" "$models" --state "$build/native.state" >/dev/null
if ! "${emulator[@]}" "$build/tests/scene-hash/scene_hash" "$models" --state \
       "$build/aarch64.state" "$build/native.state" > "$build/aarch64-state.txt"; then
  echo "FAIL: scene_hash --state failed under qemu-aarch64" >&2
  exit 1
fi
"$native/tools/scene-hash/scene_hash" "$models" --state "$build/native.state" \
  "$build/aarch64.state" > "$build/native-state.txt"
if ! cmp -s "$build/native.state" "$build/aarch64.state" ||
   ! cmp -s "$build/native-state.txt" "$build/aarch64-state.txt"; then
  echo "FAIL: ARM64's saved state or its runs from the native state differ" >&2
  exit 1
fi
echo "identical state files ($(wc -c < "$build/native.state") bytes) and runs from each other's states"
