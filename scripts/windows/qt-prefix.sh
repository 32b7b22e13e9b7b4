#!/bin/sh
# SPDX-License-Identifier: MIT
# Prints the folder of the Qt for Windows that the Windows build uses,
# making it first when there is none:
#
#   PLUMERO_QT_WINDOWS=ARCHIVE.tar.xz  an archive of a prefix (as
#                      scripts/windows/build-qt.sh makes one, in a folder
#                      named prefix/): unpacked once into the cache
#   PLUMERO_QT_WINDOWS=FOLDER          a prefix built elsewhere, used where it is
#   unset              the cache's own build, made from Debian's source
#                      the first time (scripts/windows/build-qt.sh, about an
#                      hour and a half on two cores)
#
# The cache is ${XDG_CACHE_HOME:-~/.cache}/plumero, outside the checkout, so
# every checkout and CI run on the machine shares one Qt. Whatever is used
# must be the host's Qt version built for MinGW-w64 (moc and uic come from
# the host).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
cache=${XDG_CACHE_HOME:-$HOME/.cache}/plumero
version=$(dpkg-query -W -f='${Version}' qt6-base-dev-tools)
version=${version#*:}
version=${version%%+*}
version=${version%%-*}
name="qt-$version-mingw-w64-x86_64"
usable() { [ -f "$1/lib/cmake/Qt6/Qt6Config.cmake" ] && [ -f "$1/bin/Qt6Core.dll" ]; }

given=${PLUMERO_QT_WINDOWS:-}
if [ -n "$given" ] && [ -d "$given" ]; then
  for prefix in "$given" "$given/prefix"; do
    usable "$prefix" && { realpath "$prefix"; exit 0; }
  done
  echo "qt-prefix.sh: $given holds no Qt for Windows (lib/cmake/Qt6, bin/Qt6Core.dll)" >&2
  exit 1
elif [ -n "$given" ]; then
  [ -f "$given" ] || { echo "qt-prefix.sh: PLUMERO_QT_WINDOWS=$given: no such file" >&2; exit 1; }
  # One unpacked copy per archive, known by its checksum.
  sum=$(sha256sum "$given" | cut -c1-16)
  prefix="$cache/$name-archive-$sum"
  if ! usable "$prefix"; then
    echo "qt-prefix.sh: unpacking $given into $prefix" >&2
    rm -rf "$prefix.unpacking"
    mkdir -p "$prefix.unpacking"
    tar -C "$prefix.unpacking" -xf "$given"
    inner="$prefix.unpacking"
    [ -d "$inner/prefix" ] && inner="$inner/prefix"
    usable "$inner" || { echo "qt-prefix.sh: $given holds no Qt for Windows" >&2; exit 1; }
    rm -rf "$prefix"
    mv "$inner" "$prefix"
    rm -rf "$prefix.unpacking"
  fi
  echo "$prefix"
  exit 0
fi

prefix="$cache/$name"
if ! usable "$prefix"; then
  echo "qt-prefix.sh: no Qt for Windows in $prefix yet: building it from Debian's source" \
       "(about an hour and a half; PLUMERO_QT_WINDOWS may name one built elsewhere)" >&2
  rm -rf "$prefix"
  "$here/build-qt.sh" "$prefix" >&2
fi
echo "$prefix"
