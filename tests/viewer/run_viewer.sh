#!/bin/sh
# Makes a picture with tumbrel-view and checks it.
# usage: run_viewer.sh VIEWER CHECKER OUTPUT-PREFIX SCENE FRAMES SCRIPT [CHECKS...]
# SCRIPT is an input script or "". Runs under xvfb-run when it is
# installed, else on $DISPLAY; exits 77 (skipped) when there is neither.
viewer=$1 checker=$2 out=$3 scene=$4 frames=$5 script=$6
shift 6
if command -v xvfb-run >/dev/null 2>&1; then
  wrap="xvfb-run -a"
elif [ -n "${DISPLAY:-}" ]; then
  wrap=""
else
  echo "no X server and no xvfb-run: skipped"
  exit 77
fi
# Mesa's software renderer: the same picture on every machine.
export LIBGL_ALWAYS_SOFTWARE=1
# The display and driver libraries (D-Bus, Mesa) keep allocations until
# exit; the sanitizer build would count them as the viewer's leaks. The
# viewer's own code is leak-checked by its core tests.
viewer_asan="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
rm -f "$out.png" "$out.state"
if [ -n "$script" ]; then
  ASAN_OPTIONS=$viewer_asan $wrap "$viewer" "$scene" --screenshot "$out.png" --state "$out.state" --steps "$frames" \
    --script "$script" || exit 1
else
  ASAN_OPTIONS=$viewer_asan $wrap "$viewer" "$scene" --screenshot "$out.png" --state "$out.state" --steps "$frames" || exit 1
fi
exec "$checker" "$out.png" "$out.state" "$@"
