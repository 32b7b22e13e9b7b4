#!/bin/sh
# SPDX-License-Identifier: MIT
# Installs the Debian packages that a task needs, by purpose, so that each
# make target asks for no more than it uses and there is one list to keep:
#
#   scripts/install-deps.sh [GROUP...]      (no group: run build test)
#   scripts/install-deps.sh --list [GROUP...]   each group's packages, one line
#                                             a group (no group: all of them)
#
# It prints one line for each group with something missing; apt-get's own
# output goes to build/install-deps.log, whose end is shown if it fails.
#
#   run      running the program: Qt's widgets, its Wayland platform, Qt's
#            translations (its dialogs in the user's language), a font
#   build    compiling it: compiler, CMake, Qt's development files
#   test     the test suite: GoogleTest, a private X server and its tools,
#            the picture checks, Valgrind for the leak test, mandoc for the
#            man pages checked against the programs, a D-Bus daemon for
#            each test's own session bus, and dbus-x11 as desktops have it
#            (so the suite shows that nothing starts a bus by itself)
#   bench    make bench: Google Benchmark, the X client libraries and
#            XDamage, Xvfb, and the programs measured against ours
#            (mtPaint, KolourPaint) with a D-Bus session for each; sway and
#            the Wayland client library for the same rows on Wayland
#   asan     make asan: nothing beyond test (GCC brings its sanitizers)
#   fuzz     make fuzz: clang and its libFuzzer runtime, GoogleTest, Qt's
#            development files (the save's names are fuzzed with Qt Core);
#            the release's default clang, whatever its version
#   package  make package: shlibdeps, strip, the man page checker, lintian
#            and the desktop and AppStream validators
#   windows  make windows, make windows-test: MinGW-w64 (-posix threads),
#            Ninja, the host's Qt tools, GoogleTest's sources, Wine with its
#            fonts, a private X server and its tools
#   debian13 CI's run of make test in a fresh Debian 13 system (.ci/debian13)
set -eu

run="libqt6widgets6 libqt6gui6 qt6-wayland qt6-translations-l10n fonts-dejavu-core"
build="cmake make g++ pkg-config qt6-base-dev qt6-base-dev-tools libgl-dev"
test="libgtest-dev xvfb openbox xdotool x11-utils imagemagick python3 python3-pil valgrind
      sway wayvnc grim clang-format mandoc dbus-daemon dbus-x11"
bench="libbenchmark-dev libx11-dev libxtst-dev libxdamage-dev xvfb python3 dbus-daemon
       mtpaint kolourpaint breeze-icon-theme sway libwayland-dev libwayland-bin"
asan=""
fuzz="cmake make clang libclang-rt-dev libgtest-dev python3 qt6-base-dev"
package="dpkg-dev file binutils gzip mandoc lintian appstream desktop-file-utils"
windows="g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools ninja-build
         cmake qt6-base-dev qt6-base-dev-tools xz-utils libgtest-dev wine64 fonts-wine
         xvfb xdotool x11-utils x11-xserver-utils imagemagick python3 python3-pil"
debian13="debootstrap debian-archive-keyring git"

groups="run build test bench asan fuzz package windows debian13"
listing=false
if [ "${1:-}" = --list ]; then
  listing=true
  shift
  [ $# -gt 0 ] || set -- $groups
fi
[ $# -gt 0 ] || set -- run build test
for group in "$@"; do
  case " $groups " in
    *" $group "*) ;;
    *) echo "install-deps.sh: unknown group '$group' ($groups)" >&2
       exit 2 ;;
  esac
done
packages_of() { eval "echo \$$1"; }

if $listing; then
  for group in "$@"; do
    echo "$group:" $(packages_of "$group")
  done
  exit 0
fi

# Installed packages and the names they provide: newer releases ship Qt's
# libraries under new names (libqt6widgets6t64) that provide the old ones.
installed=$(dpkg-query -W -f='${db:Status-Abbrev}|${Package}|${Provides}\n' 2>/dev/null |
  awk -F'|' '$1 ~ /^ii/ { print $2; n = split($3, p, ", "); for (i = 1; i <= n; i++) { split(p[i], w, " "); print w[1] } }')
# What each group misses, a package counted with the first group that names it.
missing=""
lines=""
for group in "$@"; do
  of_group=""
  for p in $(packages_of "$group"); do
    case " $missing " in *" $p "*) continue ;; esac
    printf '%s\n' "$installed" | grep -qx -- "$p" && continue
    missing="$missing $p"
    of_group="$of_group $p"
  done
  [ -z "$of_group" ] || lines="$lines$(printf '  %-8s%s' "$group:" "$of_group")
"
done
[ -z "$missing" ] && exit 0

# apt-get and dpkg print hundreds of lines; they go to the log, kept beside
# the build (or in a temporary file where the checkout cannot be written).
top=$(cd "$(dirname "$0")/.." && pwd)
log="$top/build/install-deps.log"
if ! { mkdir -p "$top/build" && : >"$log"; } 2>/dev/null; then
  log=$(mktemp "${TMPDIR:-/tmp}/plumero-install-deps.XXXXXX")
fi
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
echo "install-deps: installing what is missing (apt-get's output: $log)"
printf '%s' "$lines"
if ! { $SUDO apt-get update &&
       $SUDO env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y \
         --no-install-recommends $missing; } >>"$log" 2>&1 </dev/null; then
  echo "install-deps: installing failed; the end of $log:" >&2
  tail -n 25 "$log" >&2
  exit 1
fi
