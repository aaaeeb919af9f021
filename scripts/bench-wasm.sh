#!/usr/bin/env bash
# The pile of cubes in Tumbrel's WebAssembly build and in Rapier's under
# node (bench/wasm_pile), appending its rows to bench/results/wasm_pile.csv.
#
#   scripts/bench-wasm.sh [--native[=BUILD]] [wasm_pile options]
#
# Builds web/dist first (scripts/web-build.sh, incremental; a dist built
# elsewhere is used as it is when emscripten is missing) and installs
# Rapier with npm ci in bench/wasm_pile. The options go to wasm_pile.js
# (--sides=20 --n=1000,2000 --steps=600 by default; see
# bench/wasm_pile/README.md). --native also runs the native bench_pile of
# BUILD (build/default) on the same scenes with Bullet, after the wasm
# runs, and checks that Tumbrel's state hashes are the same in both.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bench=$root/bench/wasm_pile

native=""
args=()
sides="--sides=20"
counts="--n=1000,2000"
steps="--steps=600"
for arg in "$@"; do
  case "$arg" in
    --native) native=$root/build/default ;;
    --native=*) native=${arg#--native=} ;;
    --sides=*) sides=$arg; args+=("$arg") ;;
    --n=*) counts=$arg; args+=("$arg") ;;
    --steps=*) steps=$arg; args+=("$arg") ;;
    --quick) counts="--n=125"; steps="--steps=100"; args+=("$arg") ;;
    --sides|--n|--steps|--engines|--warmup|--label|--csv)
      echo "bench-wasm: write $arg=VALUE" >&2; exit 2 ;;
    *) args+=("$arg") ;;
  esac
done

for tool in node npm; do
  command -v "$tool" >/dev/null || { echo "bench-wasm: $tool not found (scripts/install-deps.sh installs it)" >&2; exit 1; }
done
if command -v emcc >/dev/null; then
  bash "$root/scripts/web-build.sh" tumbrel_wasm >/dev/null
elif [ -f "$root/web/dist/tumbrel-wasm.wasm" ]; then
  echo "bench-wasm: emscripten not found; timing the web/dist already there" >&2
else
  echo "bench-wasm: no web/dist and no emscripten to build it (scripts/install-deps.sh installs it)" >&2
  exit 1
fi
(cd "$bench" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)

wasm_out=$(mktemp)
native_out=$(mktemp)
trap 'rm -f "$wasm_out" "$native_out"' EXIT
node "$bench/wasm_pile.js" "${args[@]}" | tee "$wasm_out"

[ -n "$native" ] || exit 0
if [ ! -f "$native/CMakeCache.txt" ]; then
  echo "bench-wasm: no native build in $native (cmake --preset default)" >&2
  exit 1
fi
cmake --build "$native" -j "${TUMBREL_JOBS:-4}" --target bench_pile >/dev/null
echo
"$native/bench/pile/bench_pile" --scenes=pile "$sides" "$counts" "$steps" --engines=tumbrel,bullet --no-csv |
  tee "$native_out"
# The hash lines: "  pile side S N=n drop: HASH", the wasm ones with the
# world's own hash after them.
hashes() { grep -E '^  pile side [0-9]+ N=[0-9]+ drop: [0-9a-f]{16}' "$1" | cut -d' ' -f3-8 | sort; }
echo
if [ -n "$(hashes "$native_out")" ] && diff <(hashes "$wasm_out") <(hashes "$native_out") >/dev/null; then
  echo "bench-wasm: Tumbrel's state hashes are the same in the WebAssembly and the native runs"
else
  echo "bench-wasm: Tumbrel's state hashes differ between the WebAssembly and the native runs:" >&2
  diff <(hashes "$wasm_out") <(hashes "$native_out") >&2 || true
  exit 1
fi
