#!/bin/sh
# SPDX-License-Identifier: MIT
# Installs the Debian packages that a task needs, by purpose, so that each
# make target asks for no more than it uses and there is one list to keep:
#
#   tools/install-deps.sh [GROUP...]      (no group: run build test)
#
#   run      running the program: Qt's widgets, its Wayland platform, a font
#   build    compiling it: compiler, CMake, Qt's development files
#   test     the test suite: GoogleTest, a private X server and its tools,
#            the picture checks, Valgrind for the leak test, a D-Bus daemon
#            for each test's own session bus, and dbus-x11 as desktops have
#            it (so the suite shows that nothing starts a bus by itself)
#   bench    make bench: Google Benchmark, the X client libraries and
#            XDamage, Xvfb, and the programs measured against ours
#            (mtPaint, KolourPaint) with a D-Bus session for each; sway and
#            the Wayland client library for the same rows on Wayland
#   asan     make asan: nothing beyond test (GCC brings its sanitizers)
#   fuzz     make fuzz: clang and its libFuzzer runtime, GoogleTest (no Qt);
#            the release's default clang, whatever its version
#   package  make package: shlibdeps, strip, the man page checker, lintian
#            and the desktop and AppStream validators
#   windows  make windows, make windows-test: MinGW-w64 (-posix threads),
#            Ninja, the host's Qt tools, GoogleTest's sources, Wine with its
#            fonts, a private X server and its tools
#   debian13 CI's run of make test in a fresh Debian 13 system (.ci/debian13)
set -eu

run="libqt6widgets6 libqt6gui6 qt6-wayland fonts-dejavu-core"
build="cmake make g++ pkg-config qt6-base-dev qt6-base-dev-tools libgl-dev"
test="libgtest-dev xvfb openbox xdotool x11-utils imagemagick python3 python3-pil valgrind
      sway wayvnc grim clang-format dbus-daemon dbus-x11"
bench="libbenchmark-dev libx11-dev libxtst-dev libxdamage-dev xvfb python3 dbus-daemon
       mtpaint kolourpaint breeze-icon-theme sway libwayland-dev libwayland-bin"
asan=""
fuzz="cmake make clang libclang-rt-dev libgtest-dev python3"
package="dpkg-dev file binutils gzip mandoc lintian appstream desktop-file-utils"
windows="g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools ninja-build
         cmake qt6-base-dev qt6-base-dev-tools xz-utils libgtest-dev wine64 fonts-wine
         xvfb xdotool x11-utils x11-xserver-utils imagemagick python3 python3-pil"
debian13="debootstrap debian-archive-keyring git"

[ $# -gt 0 ] || set -- run build test
wanted=""
for group in "$@"; do
  case "$group" in
    run) wanted="$wanted $run" ;;
    build) wanted="$wanted $build" ;;
    test) wanted="$wanted $test" ;;
    bench) wanted="$wanted $bench" ;;
    asan) wanted="$wanted $asan" ;;
    fuzz) wanted="$wanted $fuzz" ;;
    package) wanted="$wanted $package" ;;
    windows) wanted="$wanted $windows" ;;
    debian13) wanted="$wanted $debian13" ;;
    *) echo "install-deps.sh: unknown group '$group' (run build test bench asan fuzz package windows debian13)" >&2
       exit 2 ;;
  esac
done

# Installed packages and the names they provide: newer releases ship Qt's
# libraries under new names (libqt6widgets6t64) that provide the old ones.
installed=$(dpkg-query -W -f='${db:Status-Abbrev}|${Package}|${Provides}\n' 2>/dev/null |
  awk -F'|' '$1 ~ /^ii/ { print $2; n = split($3, p, ", "); for (i = 1; i <= n; i++) { split(p[i], w, " "); print w[1] } }')
missing=""
for p in $wanted; do
  case " $missing " in *" $p "*) continue ;; esac
  printf '%s\n' "$installed" | grep -qx -- "$p" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
echo "Installing:$missing"
$SUDO apt-get update -qq
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y -qq \
  --no-install-recommends $missing
