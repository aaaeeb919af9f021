#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan + UBSan) and runs each one on
# its corpus for a bounded time. Usage: scripts/fuzz.sh [SECONDS_PER_TARGET]
# The committed corpus in fuzz/corpus/<target>/ is read; new inputs go to
# build/fuzz/corpus-<target>/ (merge them in by hand with -merge=1).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"

status=0
for target in build/fuzz/fuzz/*/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  name=${name#fuzz_}
  corpus=fuzz/corpus/$name
  work=build/fuzz/corpus-$name
  mkdir -p "$corpus" "$work"
  echo "== fuzzing $name for ${seconds}s"
  if ! "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="build/fuzz/$name-" "$work" "$corpus" 2>"build/fuzz/$name.log"; then
    echo "fuzz target $name failed; see build/fuzz/$name.log" >&2
    tail -n 40 "build/fuzz/$name.log" >&2
    status=1
  else
    grep -E '^(#[0-9]+\s+DONE|Done)' "build/fuzz/$name.log" | tail -n 1 || true
  fi
done
exit $status
