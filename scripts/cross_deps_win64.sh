#!/usr/bin/env bash
# Cross-builds the libraries of the Windows x86-64 build with Debian's
# mingw-w64 (posix threads) from Debian's source packages, at the versions the
# Linux build uses, into a prefix outside the clone. The prefix is keyed by
# those versions and by the build recipe, so it is built again only when one
# of them changes; each library has its own stamp, so a changed recipe builds
# only its own library. Prints the prefix on its last line.
#
#   KESTRUNE_WIN64_CACHE  where the prefixes live (default /work/.cache/kestrune-win64,
#                         or ~/.cache/kestrune-win64 without /work)
#   KESTRUNE_BUILD_JOBS   compilers at once (default 3)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
jobs="${KESTRUNE_BUILD_JOBS:-3}"
if [ -n "${KESTRUNE_WIN64_CACHE:-}" ]; then
  cache="$KESTRUNE_WIN64_CACHE"
elif [ -d /work ] && [ -w /work ]; then
  cache=/work/.cache/kestrune-win64
else
  cache="${XDG_CACHE_HOME:-$HOME/.cache}/kestrune-win64"
fi
host=x86_64-w64-mingw32
CC="$host-gcc-posix"
CXX="$host-g++-posix"
AR="$host-ar"
RANLIB="$host-ranlib"
toolchain="$here/cmake/toolchain-mingw64.cmake"

# Source package and the binary package whose version picks it: the libraries
# are the ones the Linux build links, at the same Debian versions, but for
# libsodium (the Windows secret store is DPAPI). The audio processing library
# and its abseil come after these (see "pinned" below).
sources=(
  "zlib zlib1g-dev"
  "openssl libssl-dev"
  "curl libcurl4-openssl-dev"
  "libogg libogg-dev"
  "opus libopus-dev"
  "icu libicu-dev"
  "giflib libgif-dev"
  "libwebp libwebp-dev"
  "libstb libstb-dev"
  "googletest googletest"
  "libsdl2 libsdl2-dev"
  "freetype libfreetype-dev"
  "qrencode libqrencode-dev"
  "libsndfile libsndfile1-dev"
  "libyuv libyuv-dev"
  "openh264 libopenh264-dev"
)

# A private source index of the machine's own release (its main suite and
# -updates, from the mirror it installs from; security mirrors may not serve
# sources), so that no apt
# source file of the machine is changed and no other release is looked at.
codename="$(. /etc/os-release && echo "${VERSION_CODENAME:-}")"
apt_dir="$cache/apt"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/archives/partial"
apt_opts=(-o Dir::Etc::SourceList="$apt_dir/sources.list" -o Dir::Etc::SourceParts=/nonexistent
  -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache::archives="$apt_dir/archives"
  -o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache= -o APT::Sandbox::User=root)
installed=""
for entry in "${sources[@]}"; do
  read -r src bin <<<"$entry"
  v="$(dpkg-query -W -f='${source:Version}' "$bin" 2>/dev/null || true)"
  [ -n "$v" ] || { echo "cross-deps: $bin is not installed (scripts/setup.sh installs it)" >&2; exit 1; }
  installed+="$src=$v"$'\n'
done
# The index is read again only when the Linux build's versions change.
if [ "$(cat "$apt_dir/installed" 2>/dev/null)" != "$installed" ] || [ ! -s "$apt_dir/sources.list" ]; then
  apt-get indextargets --format '$(REPO_URI) $(RELEASE)' \
    | awk -v c="$codename" '{ rank[$0] = ($2 == c) ? 1 : ($2 == c "-updates") ? 2 : 0 }
        END { for (e in rank) if (rank[e]) print rank[e], e }' \
    | sort -u | awk '{ print "deb-src " $2 " " $3 " main" }' >"$apt_dir/sources.list"
  [ -s "$apt_dir/sources.list" ] || { echo "cross-deps: no apt entry for $codename" >&2; exit 1; }
  apt-get "${apt_opts[@]}" update -qq
  printf '%s' "$installed" >"$apt_dir/installed"
fi
# Each library at the Linux build's version when the index still has it, else
# at the newest one of the release.
declare -A version
versions=""
while read -r line; do
  src="${line%%=*}"
  v="${line#*=}"
  known="$(apt-cache "${apt_opts[@]}" showsrc "$src" 2>/dev/null | awk -v p="$src" '$1 == "Package:" { ok = ($2 == p) } ok && $1 == "Version:" { print $2 }')"
  if ! grep -qxF "$v" <<<"$known"; then
    v="$(sort -V <<<"$known" | tail -n1)"
  fi
  [ -n "$v" ] || { echo "cross-deps: no source package $src" >&2; exit 1; }
  version[$src]="$v"
  versions+="$src=$v"$'\n'
done <<<"${installed%$'\n'}"
# The audio processing library the Linux build builds itself rather than
# takes from the machine's packages: webrtc-audio-processing 1.3 from the next
# release's sources (Debian 12 has only 0.3), on Debian 12's abseil. They are
# built into the same prefix after the others, each with a stamp that holds
# its version, and are left out of the prefix's key: a new version of them
# builds only them again.
apm_series=1.3
next_release=trixie
pinned=(abseil webrtc-audio-processing)
declare -A index_of=([webrtc-audio-processing]=next)
next_dir="$cache/apt-$next_release"
next_opts=(-o Dir::Etc::SourceList="$next_dir/sources.list" -o Dir::Etc::SourceParts=/nonexistent
  -o Dir::State::Lists="$next_dir/lists" -o Dir::Cache::archives="$next_dir/archives"
  -o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache= -o APT::Sandbox::User=root)
mkdir -p "$next_dir/lists/partial" "$next_dir/archives/partial"
# The next release's sources from the mirror of the machine's own release.
next_list="$(awk -v r="$next_release" 'NR == 1 { print "deb-src " $2 " " r " main" }' "$apt_dir/sources.list")"
if [ "$(cat "$next_dir/sources.list" 2>/dev/null)" != "$next_list" ] || [ -z "$(ls "$next_dir/lists" 2>/dev/null | grep -v partial)" ]; then
  printf '%s\n' "$next_list" >"$next_dir/sources.list"
  apt-get "${next_opts[@]}" update -qq
fi
newest_source() {  # the newest version of source package $1 in the index of options "${@:2}"
  local src="$1"
  shift
  apt-cache "$@" showsrc "$src" 2>/dev/null \
    | awk -v p="$src" '$1 == "Package:" { ok = ($2 == p) } ok && $1 == "Version:" { print $2 }' | sort -V | tail -n1
}
version[abseil]="$(newest_source abseil "${apt_opts[@]}")"
version[webrtc-audio-processing]="$(apt-cache "${next_opts[@]}" showsrc webrtc-audio-processing 2>/dev/null \
  | awk -v s="$apm_series" '$1 == "Package:" { ok = ($2 == "webrtc-audio-processing") }
      ok && $1 == "Version:" && index($2, s "-") == 1 { print $2 }' | sort -V | tail -n1)"
for src in "${pinned[@]}"; do
  [ -n "${version[$src]}" ] || { echo "cross-deps: no source package $src" >&2; exit 1; }
done
compiler="$($CXX --version | head -n1)"
key="$(printf '%s%s\n' "$versions" "$compiler" | cat - "$toolchain" | sha256sum | cut -c1-16)"
prefix="$cache/$key"
if [ "${1:-}" = --prefix ]; then
  echo "$prefix"
  exit 0
fi
mkdir -p "$prefix/lib/pkgconfig" "$prefix/include" "$prefix/stamps"
work="$cache/src-$key"

stamp_of() {  # the recipe of library $1 and, for a pinned one, the versions of all of them
  {
    declare -f "build_$1"
    if [ -n "${pinned_stamp[$1]:-}" ]; then
      for p in "${pinned[@]}"; do echo "$p=${version[$p]}"; done
    fi
  } | sha256sum | cut -c1-16
}
declare -A pinned_stamp=()
for src in "${pinned[@]}"; do pinned_stamp[$src]=1; done
fetch() {  # unpacks the source package $1 into $work/$1 and enters it
  local src="$1"
  local -a opts=("${apt_opts[@]}")
  [ "${index_of[$src]:-}" != next ] || opts=("${next_opts[@]}")
  rm -rf "$work/$src" && mkdir -p "$work/$src"
  cd "$work/$src"
  if apt-get "${opts[@]}" source --download-only -qq "$src=${version[$src]}" >/dev/null; then
    dpkg-source --no-check -x ./*.dsc >/dev/null
  else
    # A mirror that lacks Debian's part of the package still has the
    # upstream sources, which are all the cross build needs.
    local orig
    orig="$(ls ./*.orig.tar.* 2>/dev/null | head -n1)"
    [ -n "$orig" ] || return 1
    echo "cross-deps: $src: Debian's changes are missing on the mirror; building the upstream sources" >&2
    tar -xf "$orig"
  fi
  cd "$(find . -mindepth 1 -maxdepth 1 -type d | head -n1)"
}
cmake_cross() {  # configures, builds and installs the CMake project in the current folder
  nice -n 19 cmake -S . -B _build -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DKESTRUNE_WIN64_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF -DCMAKE_PREFIX_PATH="$prefix" -Wno-dev "$@" >/dev/null
  nice -n 19 cmake --build _build -j"$jobs" >/dev/null
  cmake --install _build >/dev/null
}
configure_cross() {  # an autotools project, static libraries only
  nice -n 19 ./configure -q --host="$host" --prefix="$prefix" --disable-shared --enable-static \
    CC="$CC" CXX="$CXX" AR="$AR" RANLIB="$RANLIB" CPPFLAGS="-I$prefix/include" LDFLAGS="-L$prefix/lib" "$@"
  nice -n 19 make -s -j"$jobs" >/dev/null
  make -s install >/dev/null
}
compile_all() {  # compiles the files named on stdin with "$@", -j at once, into ./_obj
  mkdir -p _obj
  xargs -P "$jobs" -I{} sh -c 'o="_obj/$(echo "{}" | tr / _).o"; exec nice -n 19 "$@" -c "{}" -o "$o"' sh "$@"
}

build_zlib() {
  ls adler32.c compress.c crc32.c deflate.c gzclose.c gzlib.c gzread.c gzwrite.c infback.c inffast.c \
    inflate.c inftrees.c trees.c uncompr.c zutil.c | compile_all "$CC" -O2 -I.
  rm -f "$prefix/lib/libz.a"
  "$AR" rcs "$prefix/lib/libz.a" _obj/*.o
  cp zlib.h zconf.h "$prefix/include/"
}
build_openssl() {
  nice -n 19 ./Configure mingw64 --cross-compile-prefix="$host-" CC=gcc-posix CXX=g++-posix \
    --prefix="$prefix" --libdir=lib no-shared no-tests no-module zlib \
    --with-zlib-include="$prefix/include" --with-zlib-lib="$prefix/lib" >/dev/null
  nice -n 19 make -s -j"$jobs" build_libs >/dev/null
  make -s install_dev >/dev/null
}
build_curl() {
  cmake_cross -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DCURL_USE_OPENSSL=ON -DCURL_ZLIB=ON \
    -DCURL_DISABLE_LDAP=ON -DUSE_LIBIDN2=OFF -DCURL_USE_LIBSSH2=OFF -DUSE_NGHTTP2=OFF \
    -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DENABLE_MANUAL=OFF -DOPENSSL_ROOT_DIR="$prefix" \
    -DZLIB_ROOT="$prefix" -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none
}
build_libogg() { configure_cross; }
build_opus() { configure_cross --disable-doc --disable-extra-programs; }
# ICU: only the common library (character properties and case mapping, whose
# data is compiled in) with the stub data library; the full data and the
# tools that make it need a native build of ICU besides.
build_icu() {
  cd source
  find common -name '*.cpp' | compile_all "$CXX" -std=c++17 -O2 -DU_COMMON_IMPLEMENTATION \
    -DU_STATIC_IMPLEMENTATION -DU_DISABLE_RENAMING=0 -Icommon
  echo stubdata/stubdata.cpp | compile_all "$CXX" -std=c++17 -O2 -DU_STATIC_IMPLEMENTATION -Icommon
  rm -f "$prefix/lib/libicuuc.a"
  "$AR" rcs "$prefix/lib/libicuuc.a" _obj/*.o
  mkdir -p "$prefix/include/unicode"
  cp common/unicode/*.h "$prefix/include/unicode/"
  cat >"$prefix/lib/pkgconfig/icu-uc.pc" <<PC
prefix=$prefix
Name: icu-uc
Description: ICU common library (cross-built, static)
Version: ${version[icu]%%-*}
Cflags: -I\${prefix}/include -DU_STATIC_IMPLEMENTATION
Libs: -L\${prefix}/lib -licuuc -ladvapi32
PC
}
build_giflib() {
  ls dgif_lib.c egif_lib.c gifalloc.c gif_err.c gif_font.c gif_hash.c openbsd-reallocarray.c quantize.c \
    | compile_all "$CC" -O2 -I.
  rm -f "$prefix/lib/libgif.a"
  "$AR" rcs "$prefix/lib/libgif.a" _obj/*.o
  cp gif_lib.h "$prefix/include/"
}
build_libwebp() {
  cmake_cross -DWEBP_BUILD_ANIM_UTILS=OFF -DWEBP_BUILD_CWEBP=OFF -DWEBP_BUILD_DWEBP=OFF \
    -DWEBP_BUILD_GIF2WEBP=OFF -DWEBP_BUILD_IMG2WEBP=OFF -DWEBP_BUILD_VWEBP=OFF -DWEBP_BUILD_WEBPINFO=OFF \
    -DWEBP_BUILD_WEBPMUX=OFF -DWEBP_BUILD_EXTRAS=OFF -DWEBP_BUILD_LIBWEBPMUX=ON
}
# stb: the same three modules Debian's compiled libstb holds for us.
build_libstb() {
  cat >_stb.c <<'C'
#define STB_IMAGE_IMPLEMENTATION
#include "stb_image.h"
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include "stb_image_write.h"
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include "stb_image_resize.h"
C
  echo _stb.c | compile_all "$CC" -O2 -I.
  rm -f "$prefix/lib/libstb.a"
  "$AR" rcs "$prefix/lib/libstb.a" _obj/*.o
  mkdir -p "$prefix/include/stb"
  cp stb_image.h stb_image_write.h stb_image_resize.h "$prefix/include/stb/"
}
build_googletest() { cmake_cross -DINSTALL_GTEST=ON -DBUILD_GMOCK=ON -Dgtest_disable_pthreads=OFF; }
build_libsdl2() {
  cmake_cross -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_TESTS=OFF -DSDL_STATIC_PIC=OFF
}
build_freetype() {
  cmake_cross -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON \
    -DFT_REQUIRE_ZLIB=ON -DZLIB_ROOT="$prefix"
}
build_qrencode() { cmake_cross -DWITH_TOOLS=OFF -DWITH_TESTS=OFF; }
build_libsndfile() {
  cmake_cross -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF -DENABLE_EXTERNAL_LIBS=OFF \
    -DENABLE_MPEG=OFF -DENABLE_CPACK=OFF -DINSTALL_MANPAGES=OFF
}
build_libyuv() {
  # Its CMake file builds the library and a tool; only the library is wanted.
  nice -n 19 cmake -S . -B _build -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DKESTRUNE_WIN64_PREFIX="$prefix" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_POSITION_INDEPENDENT_CODE=OFF >/dev/null
  nice -n 19 cmake --build _build -j"$jobs" --target yuv >/dev/null
  cp _build/libyuv.a "$prefix/lib/"
  cp -r include/libyuv include/libyuv.h "$prefix/include/"
}
build_openh264() {
  # No assembler on the machine: the C paths only.
  nice -n 19 make -s -j"$jobs" OS=mingw_nt ARCH=x86_64 USE_ASM=No CC="$CC" CXX="$CXX" AR="$AR" \
    PREFIX="$prefix" libraries >/dev/null
  make -s OS=mingw_nt ARCH=x86_64 USE_ASM=No CC="$CC" CXX="$CXX" AR="$AR" PREFIX="$prefix" install-static >/dev/null
}
# abseil: static, C++17 like the library that uses it.
build_abseil() {
  cmake_cross -DCMAKE_CXX_STANDARD=17 -DABSL_PROPAGATE_CXX_STD=ON -DABSL_BUILD_TESTING=OFF \
    -DABSL_ENABLE_INSTALL=ON -DBUILD_TESTING=OFF
  # Its pkg-config files name the Windows system libraries in quotes
  # ("advapi32"), which a linker reads as file names.
  sed -i -E 's/"([A-Za-z0-9_]+)"/-l\1/g' "$prefix"/lib/pkgconfig/absl_*.pc
}
# webrtc-audio-processing: its meson build with a cross file for the posix
# thread compilers, static, on the prefix's abseil alone. Debian's byte-order
# change to the WAV files includes glibc's <byteswap.h> and <endian.h>, which
# mingw-w64 lacks: two small headers give their calls (Windows x86-64 is
# little-endian).
build_webrtc-audio-processing() {
  mkdir -p _compat
  cat >_compat/byteswap.h <<'H'
#pragma once
#define bswap_16(x) __builtin_bswap16(x)
#define bswap_32(x) __builtin_bswap32(x)
#define bswap_64(x) __builtin_bswap64(x)
H
  cat >_compat/endian.h <<'H'
#pragma once
#define htole16(x) (x)
#define le16toh(x) (x)
#define htole32(x) (x)
#define le32toh(x) (x)
#define htole64(x) (x)
#define le64toh(x) (x)
H
  cat >_cross.ini <<INI
[binaries]
c = '$CC'
cpp = '$CXX'
ar = '$AR'
strip = '$host-strip'
windres = '$host-windres'
pkgconfig = 'pkg-config'

[properties]
pkg_config_libdir = ['$prefix/lib/pkgconfig']

[built-in options]
c_args = ['-I$PWD/_compat']
cpp_args = ['-I$PWD/_compat']

[host_machine]
system = 'windows'
cpu_family = 'x86_64'
cpu = 'x86_64'
endian = 'little'
INI
  PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig" PKG_CONFIG_PATH="" nice -n 19 meson setup _build \
    --cross-file _cross.ini --prefix="$prefix" --libdir=lib --buildtype=release \
    --default-library=static --wrap-mode=nodownload >/dev/null
  nice -n 19 ninja -C _build -j"$jobs" >/dev/null
  meson install -C _build --no-rebuild >/dev/null
  # Its own sources need mingw-w64's non-ANSI declarations, but a program
  # that includes its headers must not get them: with them <numbers> of
  # C++20 wants GNU's quad literals.
  sed -i 's/ -U__STRICT_ANSI__//' "$prefix/lib/pkgconfig/webrtc-audio-processing-1.pc"
  # The speech probability comes from the library's neural voice detector,
  # whose two headers the library does not install (as on Linux).
  local inc="$prefix/include/webrtc-audio-processing-1/modules/audio_processing"
  mkdir -p "$inc/agc2"
  cp webrtc/modules/audio_processing/include/audio_frame_view.h "$inc/include/"
  cp webrtc/modules/audio_processing/agc2/vad_with_level.h "$inc/agc2/"
}

# Header-only libraries come from the Debian packages of the Linux build: a
# folder of links to just those, so no other Linux header is on the path.
mkdir -p "$prefix/include-hdr"
for h in boost nlohmann utf8cpp; do
  [ -e "/usr/include/$h" ] || { echo "cross-deps: /usr/include/$h is missing" >&2; exit 1; }
  ln -sfn "/usr/include/$h" "$prefix/include-hdr/$h"
done

built=()
for entry in "${sources[@]}"; do
  read -r src _ <<<"$entry"
  built+=("$src")
done
for src in "${built[@]}" "${pinned[@]}"; do
  s="$(stamp_of "$src")"
  [ "$(cat "$prefix/stamps/$src" 2>/dev/null)" = "$s" ] && continue
  if [ "$src" = webrtc-audio-processing ] && ! { command -v meson && command -v ninja; } >/dev/null 2>&1; then
    echo "cross-deps: meson and ninja are missing (scripts/setup.sh installs them)" >&2
    exit 1
  fi
  echo "cross-deps: building $src ${version[$src]}" >&2
  started=$SECONDS
  (
    set -e
    fetch "$src"
    "build_$src"
  )
  echo "$s" >"$prefix/stamps/$src"
  echo "cross-deps: $src done in $((SECONDS - started)) s" >&2
  rm -rf "${work:?}/$src"
done
rm -rf "$work"
# Earlier prefixes (other versions) are removed: only the current one is kept.
for old in "$cache"/*; do
  [ -d "$old/stamps" ] && [ "$old" != "$prefix" ] && rm -rf "$old"
done
echo "$prefix"
