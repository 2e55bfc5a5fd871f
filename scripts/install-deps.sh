#!/usr/bin/env bash
# Installs the Debian packages that are missing, and only those.
#   install-deps.sh run   what the main job needs: a compiler, CMake and the command line's libraries
#   install-deps.sh       everything that building and testing need (the Windows cross compilers,
#                         Wine, Xvfb, the test tools, cpp-httplib's source for the Windows builds)
set -euo pipefail
run_packages=(
  build-essential cmake ninja-build pkg-config
  libcli11-dev nlohmann-json3-dev libssl-dev libudev-dev libcpp-httplib-dev
)
test_packages=(
  git
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  clang libclang-rt-14-dev
  g++-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64
  wine wine64 fonts-wine xvfb xdotool x11-utils imagemagick librsvg2-bin
  srecord socat file python3
  umockdev help2man bash-completion
  chromium
)
packages=("${run_packages[@]}")
[ "${1:-}" = "run" ] || packages+=("${test_packages[@]}")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}" >&2
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
# The Windows builds' web server: cpp-httplib's single header from its Debian source package.
[ "${1:-}" = "run" ] || "$(dirname "$0")/fetch-httplib-source.sh"
