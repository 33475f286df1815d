#!/usr/bin/env bash
# Installs what building, testing and running need, from Debian's packages.
# Does nothing when everything is there; safe to run again.
# `install-deps.sh fuzz` adds what make fuzz needs (clang with libFuzzer).
set -euo pipefail
packages=(
  cmake ninja-build g++ make pkg-config ccache
  qt6-base-dev qt6-serialport-dev libgl-dev
  libgtest-dev libgmock-dev
  libmodbus-dev ser2net
  # independent Modbus TCP peers of the gateway's tests (kxctl serve)
  python3-pymodbus mbpoll
  # pymodbus's client package imports its serial half, which needs this
  python3-serial-asyncio
  fonts-noto-cjk
  xvfb xauth
  # make package and its test: CPack's DEB generator computes the package's
  # dependencies with dpkg-shlibdeps (dpkg-dev; it also needs `file`, which
  # lintian pulls in); the test checks the package with lintian, the desktop
  # entry with desktop-file-validate, the metainfo with appstreamcli, the
  # manual pages with man, and the completion with bash-completion's loader.
  dpkg-dev lintian desktop-file-utils appstream man-db bash-completion
  # the package test runs the zsh completion of kxctl in zsh as well
  zsh
  # the end-to-end test of kxctl --json reads the JSON with Python's json module
  python3
  # kxctl serve --mqtt: the client library; its tests run a real broker and
  # read it with an independent subscriber, and make their TLS CA with openssl
  libmosquitto-dev mosquitto mosquitto-clients openssl
)
if [ "${1:-}" = fuzz ]; then
  packages+=(clang libclang-rt-14-dev)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  SUDO=sudo
else
  SUDO=
fi
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
