#!/usr/bin/env bash
# The sample scenes through the native library built with g++ and with
# clang, at -O0, -O2 and -O3: every build must print the same per-step
# state hashes. Exits non-zero and shows the first differences otherwise.
#
# Usage: scripts/determinism.sh      (build folder: build/determinism, or
#        TUMBREL_DETERMINISM_BUILD=DIR scripts/determinism.sh)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TUMBREL_DETERMINISM_BUILD:-$root/build/determinism}
models=$root/samples/models
mkdir -p "$build"

builds=()
for compiler in gcc clang; do
  if [ $compiler = gcc ]; then cc=gcc; cxx=g++; else cc=clang; cxx=clang++; fi
  for opt in O0 O2 O3; do
    name=$compiler-$opt
    dir=$build/$name
    echo "== $name"
    cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_C_COMPILER=$cc -DCMAKE_CXX_COMPILER=$cxx \
      -DCMAKE_C_FLAGS_RELEASE="-$opt" -DCMAKE_CXX_FLAGS_RELEASE="-$opt" \
      -DTUMBREL_BUILD_TESTS=OFF -DTUMBREL_BUILD_BENCH=OFF >/dev/null
    cmake --build "$dir" --target scene_hash >/dev/null
    "$dir/tools/scene-hash/scene_hash" "$models" > "$build/$name.txt"
    builds+=("$name")
  done
done

reference=${builds[0]}
status=0
for name in "${builds[@]:1}"; do
  if cmp -s "$build/$reference.txt" "$build/$name.txt"; then
    echo "$name: identical to $reference"
  else
    echo "FAIL: $name differs from $reference; first differences:" >&2
    diff "$build/$reference.txt" "$build/$name.txt" | head -10 >&2
    status=1
  fi
done
[ $status -eq 0 ] && echo "all builds identical: $(wc -l < "$build/$reference.txt") steps"
exit $status
