#!/usr/bin/env bash
# Runs test executables of a build folder under Valgrind's memcheck: any
# invalid access, use of uninitialised memory or leak fails the run.
#
#   scripts/memcheck.sh BUILD_DIR [TEST ...]
#
# TEST names an executable in BUILD_DIR/tests (world_test, misuse_test,
# unload_host, ...); "all" takes every *_test executable there. Without
# names a default set runs: the registry, the exports, the misuse suite,
# the world state,
# the C hosts and the load/unload host. Use a build without sanitizers
# (Valgrind cannot run AddressSanitizer binaries); Debug or Release both
# work. Every executable gets at most MEMCHECK_TIMEOUT seconds (default
# 900); MEMCHECK_JOBS of them run at once (default: the core count). memcheck.supp beside this script hides GoogleTest's printing of
# parameter padding, nothing of the library.
set -euo pipefail

if [ $# -lt 1 ]; then
  sed -n '2,16p' "$0" >&2
  exit 2
fi
build=$1
shift
tests_dir=$build/tests
timeout_s=${MEMCHECK_TIMEOUT:-900}
suppressions=$(cd "$(dirname "$0")" && pwd)/memcheck.supp

if ! command -v valgrind >/dev/null; then
  echo "memcheck: valgrind is not installed (apt-get install valgrind)" >&2
  exit 2
fi
if [ ! -d "$tests_dir" ]; then
  echo "memcheck: no tests folder in $build" >&2
  exit 2
fi
if grep -q '^TUMBREL_SANITIZE:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null; then
  echo "memcheck: $build is a sanitizer build; use a plain one" >&2
  exit 2
fi

names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  names=(world_test exports_api_test fps_test misuse_test state_test header_c_check
         header_cxx_check unload_host)
elif [ "${names[0]}" = all ]; then
  names=()
  for exe in "$tests_dir"/*_test; do
    [ -x "$exe" ] && names+=("$(basename "$exe")")
  done
  names+=(header_c_check header_cxx_check unload_host)
fi

# One executable under memcheck; its verdict goes to NAME.memcheck.status.
check_one() {
  local name=$1 exe=$tests_dir/$1 start=$SECONDS status=0 why
  if [ ! -x "$exe" ]; then
    echo "memcheck: $exe is not built" >&2
    echo "not built" > "$tests_dir/$name.memcheck.status"
    return
  fi
  # Tests find their files relative to the tests folder, as under CTest.
  (cd "$tests_dir" &&
   timeout "$timeout_s" valgrind --quiet --error-exitcode=1 --leak-check=full \
     --suppressions="$suppressions" \
     --show-leak-kinds=definite,indirect,possible \
     --errors-for-leak-kinds=definite,indirect,possible \
     --track-origins=yes "./$name" >"$name.memcheck.log" 2>&1) || status=$?
  local elapsed=$((SECONDS - start))
  if [ $status -eq 0 ]; then
    echo "memcheck: $name clean (${elapsed} s)"
    echo ok > "$tests_dir/$name.memcheck.status"
  else
    [ $status -eq 124 ] && why="timed out after ${timeout_s} s" || why="exit $status"
    echo "memcheck: $name FAILED ($why, ${elapsed} s); log: $tests_dir/$name.memcheck.log"
    tail -n 40 "$tests_dir/$name.memcheck.log"
    echo "$why" > "$tests_dir/$name.memcheck.status"
  fi
}

# The executables run side by side, as many at once as there are cores.
failed=()
start_all=$SECONDS
parallel=${MEMCHECK_JOBS:-$(nproc)}
for name in "${names[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do wait -n || true; done
  check_one "$name" &
done
wait
for name in "${names[@]}"; do
  [ "$(cat "$tests_dir/$name.memcheck.status" 2>/dev/null)" = ok ] || failed+=("$name")
done

echo "memcheck: ${#names[@]} executables in $((SECONDS - start_all)) s"
if [ ${#failed[@]} -ne 0 ]; then
  echo "memcheck: failures: ${failed[*]}" >&2
  exit 1
fi
