#!/usr/bin/env bash
# Builds the Windows x86-64 client and its package: the folder
# <build>/win64/package/Kestrune (kestrune.exe, statically linked, with the
# fonts and pictures inside it) and the installer <build>/win64/kestrune-setup.exe,
# which registers kestrune:// links. Needs the Linux build's fetched sources
# and fonts (scripts/setup.sh).
#   KESTRUNE_BUILD       the Linux build folder; the Windows one is <it>/win64
#   KESTRUNE_BUILD_JOBS  compilers at once
#   KESTRUNE_SERVICE_HOST / KESTRUNE_EXTRA_CA  as for the Linux build (a release sets both)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${KESTRUNE_BUILD:-$here/build}"
win="$build/win64"
build_jobs="${KESTRUNE_BUILD_JOBS:-$(nproc)}"
prefix="$(KESTRUNE_BUILD_JOBS="$build_jobs" bash "$here/scripts/cross_deps_win64.sh" | tail -n1)"
service=()
[ -n "${KESTRUNE_SERVICE_HOST:-}" ] && service+=(-DKESTRUNE_SERVICE_HOST="$KESTRUNE_SERVICE_HOST")
[ -n "${KESTRUNE_EXTRA_CA+set}" ] && service+=(-DKESTRUNE_EXTRA_CA="$KESTRUNE_EXTRA_CA")
cmake -S "$here" -B "$win" -DCMAKE_TOOLCHAIN_FILE="$here/cmake/toolchain-mingw64.cmake" \
  -DKESTRUNE_WIN64_PREFIX="$prefix" -DKESTRUNE_FONTS="$build/fonts" -DKESTRUNE_THIRD_PARTY="$build/third_party" \
  -DKESTRUNE_WINDOWS_CLIENT=ON -DCMAKE_BUILD_TYPE=Release "${service[@]}" >/dev/null
cmake --build "$win" -j"$build_jobs" --target kestrune
package="$win/package/Kestrune"
rm -rf "$package" && mkdir -p "$package"
cp "$win/kestrune.exe" "$package/"
x86_64-w64-mingw32-strip "$package/kestrune.exe"
makensis -V2 -DPACKAGE_DIR="$package" -DOUT_FILE="$win/kestrune-setup.exe" "$here/scripts/windows_installer.nsi"
echo "package: $package"
echo "installer: $win/kestrune-setup.exe"
