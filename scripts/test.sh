#!/usr/bin/env bash
# Builds and runs every test: the normal build and the AddressSanitizer +
# UndefinedBehaviorSanitizer build under CTest (the normal build's run
# includes the C# and Python bindings, label "bindings"), the threaded
# step's tests under ThreadSanitizer, then the Windows DLL under Wine
# against the native library, then the same scene hashes from g++ and
# clang at several optimisation levels. Exits non-zero when anything fails.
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
cmake --build --preset tsan -j "$jobs" --target equivalence_test scene_hash
ctest --preset tsan -j "$jobs"

echo "== Windows DLL"
bash scripts/windows-test.sh
echo "== Windows bundle"
cmake --preset mingw >/dev/null
cmake --build --preset mingw -j "$jobs" --target tumbrel-windows-bundle
echo "== determinism across compilers and optimisation levels"
bash scripts/determinism.sh
