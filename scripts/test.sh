#!/usr/bin/env bash
# Builds and runs every test: the normal build and the AddressSanitizer +
# UndefinedBehaviorSanitizer build under CTest (the normal build's run
# includes the C# and Python bindings, label "bindings"), the threaded
# step's tests under ThreadSanitizer, then every cross target (the Windows
# DLLs under Wine, Linux ARM64 under qemu with its tests, WebAssembly in
# node) against the native library, then the same scene hashes from g++
# and clang at several optimisation levels. Exits non-zero when anything
# fails.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

jobs=$(nproc)
for preset in default asan; do
  echo "== $preset build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done

echo "== tsan build (the threaded step under ThreadSanitizer)"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs" --target equivalence_test worker_pool_test scene_hash
ctest --preset tsan -j "$jobs"

echo "== every platform: Windows DLLs (32- and 64-bit, with their bundles), Linux ARM64, WebAssembly"
bash scripts/platforms.sh
echo "== determinism across compilers and optimisation levels"
bash scripts/determinism.sh
