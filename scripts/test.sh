#!/usr/bin/env bash
# Builds and runs every test: the normal build, then the AddressSanitizer
# + UndefinedBehaviorSanitizer build. Exits non-zero when any test fails.
set -euo pipefail
cd "$(dirname "$0")/.."
"$(dirname "$0")/install-deps.sh"

jobs=$(nproc)
for preset in default asan; do
  echo "== $preset build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done
