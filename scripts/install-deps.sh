#!/usr/bin/env bash
# Installs the Debian packages that building, testing and the demo need.
# Safe to run again: only missing packages are installed. Needs root.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libpng-dev valgrind libbullet-dev libode-dev
  libsdl2-dev libgl-dev xvfb xauth libgl1-mesa-dri pkg-config
  # The bindings' tests: Mono for C#; Debian's python3 with pytest, the
  # offline pip install (pip, setuptools, wheel), numpy and matplotlib.
  mono-mcs mono-runtime
  python3 python3-pytest python3-pip python3-setuptools python3-wheel python3-numpy
  python3-matplotlib
  # tumbrel-convert reads asset formats through Assimp.
  libassimp-dev
)
# The Windows DLLs (32- and 64-bit) are cross-compiled and tested under Wine.
windows_packages=(g++-mingw-w64-i686 g++-mingw-w64-x86-64 wine wine32:i386 wine64)
# Linux ARM64: cross compiler, qemu-user to run its programs, GoogleTest's
# sources to build it for the target.
arm64_packages=(g++-aarch64-linux-gnu qemu-user googletest)
# WebAssembly (emscripten, node; GoogleTest's sources for the unit tests
# built for wasm) and the browser demo's test (chromium; npm installs
# three.js and puppeteer-core from web/demo's lockfile). A node from
# elsewhere (that brings its own npm) is kept.
web_packages=(emscripten chromium googletest)
command -v node >/dev/null || web_packages+=(nodejs)
command -v npm >/dev/null || web_packages+=(npm)

wanted=("${packages[@]}")
[ -n "${TUMBREL_SKIP_WINDOWS:-}" ] || wanted+=("${windows_packages[@]}")
[ -n "${TUMBREL_SKIP_ARM64:-}" ] || wanted+=("${arm64_packages[@]}")
[ -n "${TUMBREL_SKIP_WEB:-}" ] || wanted+=("${web_packages[@]}")
missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages: ${missing[*]}" >&2
  echo "Run this script as root (sudo $0) or install them yourself." >&2
  exit 1
fi
if printf '%s\n' "${missing[@]}" | grep -q ':i386$'; then
  dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
apt-get -o DPkg::Lock::Timeout=600 update -q
apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends "${missing[@]}"
