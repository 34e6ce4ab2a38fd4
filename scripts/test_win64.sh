#!/usr/bin/env bash
# The Windows x86-64 cross build and its tests under wine64: builds the
# libraries when the cache has none for their versions
# (scripts/cross_deps_win64.sh), then the layers that build for Windows and
# their tests, and runs the tests. Needs the Linux build's fonts (setup.sh).
#   KESTRUNE_BUILD       the Linux build folder; the Windows one is <it>/win64
#   KESTRUNE_BUILD_JOBS  compilers at once
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${KESTRUNE_BUILD:-$here/build}"
win="$build/win64"
build_jobs="${KESTRUNE_BUILD_JOBS:-$(nproc)}"
test_jobs="${KESTRUNE_TEST_JOBS:-$(nproc)}"
prefix="$(KESTRUNE_BUILD_JOBS="$build_jobs" bash "$here/scripts/cross_deps_win64.sh" | tail -n1)"
launcher=()
if command -v ccache >/dev/null 2>&1 && [ "${KESTRUNE_CCACHE:-1}" != 0 ]; then
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$here}"
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$here" -B "$win" -DCMAKE_TOOLCHAIN_FILE="$here/cmake/toolchain-mingw64.cmake" \
  -DKESTRUNE_WIN64_PREFIX="$prefix" -DKESTRUNE_FONTS="$build/fonts" -DCMAKE_BUILD_TYPE=Release \
  "${launcher[@]}" >/dev/null
cmake --build "$win" -j"$build_jobs"
cd "$win"
ctest --output-on-failure -j"$test_jobs"
