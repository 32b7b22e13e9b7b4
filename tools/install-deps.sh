#!/bin/sh
# Installs the Debian packages that building, running and testing need.
# Used by `make run`, `make test` and CI, so there is one list to keep.
# `install-deps.sh bench` adds what only `make bench` needs: the programs it
# measures ours against, a D-Bus session for each, and XDamage to watch them.
set -eu

PACKAGES="
cmake make g++ pkg-config
qt6-base-dev qt6-base-dev-tools libgl-dev
libgtest-dev libbenchmark-dev
xvfb xdotool x11-utils imagemagick python3-pil
libx11-dev libxtst-dev
fonts-dejavu-core
clang libclang-rt-14-dev valgrind
"
BENCH_PACKAGES="mtpaint kolourpaint breeze-icon-theme dbus-daemon libxdamage-dev"
if [ "${1:-}" = bench ]; then PACKAGES="$PACKAGES $BENCH_PACKAGES"; fi

missing=""
for p in $PACKAGES; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing="$missing $p"
done
[ -z "$missing" ] && exit 0

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
echo "Installing:$missing"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $missing
