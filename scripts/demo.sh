#!/usr/bin/env bash
# One command from a fresh clone to a picture: installs what is missing,
# builds tumbrel-sim in the default preset, runs the demo scene and leaves
# demo.png in the repository root. Extra arguments go to tumbrel-sim.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

# The demo needs no cross tools (Windows, ARM64).
export TUMBREL_SKIP_WINDOWS=1 TUMBREL_SKIP_ARM64=1
if ! bash scripts/install-deps.sh; then
  if [ "$(id -u)" -ne 0 ] && command -v sudo >/dev/null; then
    echo "Installing the missing packages with sudo." >&2
    sudo TUMBREL_SKIP_WINDOWS=1 TUMBREL_SKIP_ARM64=1 bash scripts/install-deps.sh
  else
    exit 1
  fi
fi

cmake --preset default >/dev/null
cmake --build --preset default --target tumbrel-sim
./build/default/tools/sim/tumbrel-sim samples/scenes/demo.scene --png "$root/demo.png" "$@"
echo "The picture is $root/demo.png"
