#!/usr/bin/env bash
# Every target the library ships on, against the native build: builds each
# cross target, runs the sample scenes there (the scene-hash program, or
# the Windows host test that shares its source) and compares the per-step
# state hashes with the native library's. Prints one line per target:
#   TARGET: identical (N steps)
#   TARGET: differs at step K (SCENE step S)
#   TARGET: failed: REASON
# and exits non-zero unless every target is identical.
#
# Targets, each in its own build folder (reused from run to run), built
# side by side:
#   win32    Tumbrel.dll, 32-bit, host test under Wine   scripts/windows-test.sh 32
#   win64    Tumbrel.dll, 64-bit, host test under wine64 scripts/windows-test.sh 64
#   aarch64  Linux ARM64, ctest and scenes under qemu    scripts/aarch64-test.sh
#   wasm     WebAssembly                                 scripts/platform-wasm.sh
# Each script is given OUTFILE and writes the target's hashes there, in
# the native scene-hash program's format.
#
# Usage: scripts/platforms.sh [TARGET...]       (default: all four)
#   TUMBREL_JOBS=N   compile jobs in all (default: the number of cores)
#   Logs: build/platforms/TARGET.log
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$root/build/platforms
models=$root/samples/models
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(win32 win64 aarch64 wasm)
mkdir -p "$out"

# A package that cannot be installed shows as the failure of its targets.
bash "$root/scripts/install-deps.sh" || echo "platforms: some packages are missing; going on" >&2

# The jobs are shared out between the targets that build at once.
jobs=${TUMBREL_JOBS:-$(nproc)}
per_target=$(( (jobs + ${#targets[@]} - 1) / ${#targets[@]} ))
export TUMBREL_JOBS=$per_target

echo "== native scene hashes (build/default)"
native=$out/native.txt
export TUMBREL_NATIVE_HASHES=$native
if ! { cmake --preset default >/dev/null &&
       cmake --build --preset default -j "$jobs" --target scene_hash >/dev/null &&
       "$root/build/default/tools/scene-hash/scene_hash" "$models" > "$native"; }; then
  echo "== platforms"
  for target in "${targets[@]}"; do
    echo "$target: failed: the native scene-hash program did not build or run"
  done
  exit 1
fi
echo "native: $(wc -l < "$native") steps"

# run TARGET: the target's check with its output in build/platforms.
run() {
  local target=$1 hashes=$out/$1.txt
  rm -f "$hashes"
  case $target in
    win32) bash "$root/scripts/windows-test.sh" 32 "$hashes" ;;
    win64) bash "$root/scripts/windows-test.sh" 64 "$hashes" ;;
    aarch64) bash "$root/scripts/aarch64-test.sh" "$hashes" ;;
    wasm)
      if [ ! -f "$root/scripts/platform-wasm.sh" ]; then
        echo "FAIL: scripts/platform-wasm.sh missing"
        return 1
      fi
      bash "$root/scripts/platform-wasm.sh" "$hashes" ;;
    *) echo "FAIL: unknown target (win32, win64, aarch64 or wasm)"; return 1 ;;
  esac
}

echo "== building and running: ${targets[*]} (logs in build/platforms)"
pids=()
for target in "${targets[@]}"; do
  ( run "$target" > "$out/$target.log" 2>&1; echo $? > "$out/$target.status" ) &
  pids+=($!)
done
wait "${pids[@]}"

# verdict TARGET: one line from the target's status, hashes and log.
verdict() {
  local target=$1 hashes=$out/$1.txt log=$out/$1.log status
  status=$(cat "$out/$target.status" 2>/dev/null || echo 1)
  if [ -s "$hashes" ] && { [ "$status" -eq 0 ] || [ "$status" -eq 3 ]; }; then
    if cmp -s "$native" "$hashes"; then
      echo "$target: identical ($(wc -l < "$native") steps)"
      return 0
    fi
    # The first line that differs (or is missing, or extra) is the step.
    local first step
    first=$(diff "$native" "$hashes" | head -n 1)
    step=${first%%[!0-9]*}
    case $first in *a*) step=$((step + 1)) ;; esac
    local where
    where=$(sed -n "${step}p" "$native" | awk '{print " (" $1 " step " $2 ")"}')
    echo "$target: differs at step $step$where"
    return 1
  fi
  local reason
  # The script's first FAIL line, else its last line.
  reason=$(grep -m 1 '^FAIL: ' "$log" | sed 's/^FAIL: //')
  [ -n "$reason" ] || reason=$(grep . "$log" | tail -n 1 | sed "s/^$target: //")
  [ -n "$reason" ] || reason="exit status $status"
  reason="$reason (build/platforms/$target.log)"
  [ "$status" -ne 0 ] || reason="no scene hashes written"
  echo "$target: failed: $reason"
  return 1
}

echo "== platforms"
overall=0
for target in "${targets[@]}"; do
  verdict "$target" || overall=1
done
exit $overall
