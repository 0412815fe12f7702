#!/bin/sh
# Installs, with apt-get, whatever this project needs to build and test that is missing.
# Idempotent; runs apt-get as root, or through sudo otherwise. Works from a minimal Debian 12.
set -eu

packages="
  g++ make cmake pkg-config binutils
  liblua5.1-0-dev libluajit-5.1-dev libglfw3-dev libglu1-mesa-dev libgl1-mesa-dri portaudio19-dev libstb-dev fonts-dejavu-core
  libgtest-dev libgmock-dev clang libclang-rt-14-dev
  lua-busted lua-lpeg lua-cjson
  xvfb xdotool libx11-dev jackd2 libasound2-plugins
  sox libsox-fmt-all patchelf lua-yaml lua-system
  khronos-api
  python3 python3-pil imagemagick valgrind
  libjack-jackd2-dev libasound2-dev
"

missing=""
for package in $packages; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    [ "$status" = "install ok installed" ] || missing="$missing $package"
done
[ -n "$missing" ] || exit 0

if [ "$(id -u)" = 0 ]; then
    as_root=""
elif command -v sudo >/dev/null 2>&1; then
    as_root="sudo"
else
    echo "install-deps: missing packages:$missing; run as root or install sudo" >&2
    exit 1
fi

echo "install-deps: installing$missing"
# jackd2 asks whether to enable real-time scheduling; noninteractive answers no.
$as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq
$as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing
