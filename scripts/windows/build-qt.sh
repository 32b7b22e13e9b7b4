#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds the minimal Qt for Windows that the Windows build links against:
# Qt's base module from Debian's own qt6-base source package, cross-built
# for x86_64-w64-mingw32 with MinGW-w64 GCC (-posix threads), using the
# host's Qt tools (moc, uic, rcc) of the same version.
#
#   scripts/windows/build-qt.sh PREFIX [WORKDIR]
#
# Installs into PREFIX, which appears only once the build is complete (the
# work is done in WORKDIR, by default PREFIX.work, removed at the end). It
# takes about an hour and a half on two cores. The source is fetched with
# apt-get through a private deb-src list made from the system's Debian or
# Ubuntu entries: the system's apt configuration and lists are left alone.
#
# Left out: SQL, network, OpenGL, D-Bus, print support, concurrent, XML,
# JPEG, Vulkan and tablet events (the source package lacks wintab.h);
# Core, Gui, Widgets and Test are built, with Qt's bundled zlib, PCRE2,
# HarfBuzz, FreeType and libpng.
set -eu
[ $# -ge 1 ] || { echo "usage: $0 PREFIX [WORKDIR]" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
toolchain="$here/../../cmake/windows/mingw-w64-x86_64.cmake"
prefix=$(realpath -m "$1")
work=$(realpath -m "${2:-$prefix.work}")
[ ! -e "$prefix" ] || { echo "build-qt.sh: $prefix exists already" >&2; exit 1; }
started=$(date +%s)
say() { echo "build-qt.sh: $* ($(( $(date +%s) - started )) s)"; }

# The source package whose version the host's tools have: moc and uic of
# one version generate code for the same version's headers.
version=$(dpkg-query -W -f='${Version}' qt6-base-dev-tools)
upstream=${version%%-*}         # 6.4.2+dfsg
upstream=${upstream#*:}
say "Qt $upstream for Windows into $prefix"

rm -rf "$work"
mkdir -p "$work/src" "$work/lists/partial"
# deb-src entries for the system's own archive: its deb822 files and
# one-line entries, the Debian and Ubuntu ones only (others may carry no
# sources).
: > "$work/sources.list"
for file in /etc/apt/sources.list.d/*.sources; do
  [ -f "$file" ] || continue
  grep -qE 'debian\.org|ubuntu\.com|debian/?$' "$file" || continue
  sed 's/^Types:.*$/Types: deb-src/' "$file" > "$work/$(basename "$file")"
done
if [ -f /etc/apt/sources.list ]; then
  sed -n 's/^deb \(.*\(debian\|ubuntu\).*\)$/deb-src \1/p' /etc/apt/sources.list > "$work/sources.list"
fi
apt="-o Dir::Etc::SourceList=$work/sources.list -o Dir::Etc::SourceParts=$work
     -o Dir::State::Lists=$work/lists -o Dir::Cache=$work/cache -o Debug::NoLocking=1"
mkdir -p "$work/cache/archives/partial"
apt-get $apt -qq update
(cd "$work/src" && apt-get $apt -qq source --download-only "qt6-base=$version")
tar -C "$work/src" -xf "$work/src/qt6-base_${upstream}.orig.tar.xz"
qt=$(find "$work/src" -maxdepth 1 -type d -name 'qtbase-everywhere-src-*' | head -n 1)
# With OpenGL off, 6.4's Windows platform plugin still compiles its
# dynamic-GL check; later versions guard it themselves.
sed -i 's/^#if QT_CONFIG(dynamicgl)$/#if QT_CONFIG(dynamicgl) \&\& QT_CONFIG(opengl)/' \
  "$qt/src/plugins/platforms/windows/qwindowswindow.cpp"
say "source ready"

host_cmake=$(dirname "$(dirname "$(dpkg -L qt6-base-dev | grep -m1 '/cmake/Qt6/Qt6Config.cmake$')")")
cmake -G Ninja -S "$qt" -B "$work/build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="$host_cmake" \
  -DCMAKE_INSTALL_PREFIX="$work/prefix" -DCMAKE_BUILD_TYPE=Release \
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
  -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_opengl=OFF -DFEATURE_dbus=OFF \
  -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_testlib=ON \
  -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_harfbuzz=OFF \
  -DFEATURE_system_freetype=OFF -DFEATURE_system_jpeg=OFF -DFEATURE_jpeg=OFF \
  -DFEATURE_vulkan=OFF -DFEATURE_tabletevent=OFF > "$work/configure.log"
say "configured"
cmake --build "$work/build" --parallel "${JOBS:-$(nproc)}"
cmake --install "$work/build" > "$work/install.log"
# A relocatable prefix: qt-cmake chain-loads the toolchain file kept inside.
cp "$toolchain" "$work/prefix/lib/cmake/Qt6/mingw-w64-x86_64.cmake"
sed -i "s|set(__qt_initially_configured_toolchain_file \".*\")|set(__qt_initially_configured_toolchain_file \"\${CMAKE_CURRENT_LIST_DIR}/mingw-w64-x86_64.cmake\")|" \
  "$work/prefix/lib/cmake/Qt6/qt.toolchain.cmake"
mkdir -p "$(dirname "$prefix")"
mv "$work/prefix" "$prefix"
rm -rf "$work"
say "built and installed"
