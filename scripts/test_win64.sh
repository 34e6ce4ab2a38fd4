#!/usr/bin/env bash
# The Windows x86-64 cross build and its tests under wine64: builds the
# libraries when the cache has none for their versions
# (scripts/cross_deps_win64.sh), then the whole client (kestrune.exe) and the
# tests of the layers that run without a display, and runs them; then the
# Linux build's test of the Windows program (label "wine"): kestrune.exe under
# wine64 on a private X display against the loopback service. Needs the Linux
# build's fetched sources and fonts (setup.sh); configures the Linux build
# when it has not been.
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
  -DKESTRUNE_WIN64_PREFIX="$prefix" -DKESTRUNE_FONTS="$build/fonts" -DKESTRUNE_THIRD_PARTY="$build/third_party" \
  -DKESTRUNE_WINDOWS_CLIENT=ON -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" >/dev/null
started=$(date +%s)
cmake --build "$win" -j"$build_jobs"
echo "test-win64: the Windows build took $(($(date +%s) - started)) s"
status=0
(cd "$win" && ctest --output-on-failure -j"$test_jobs") || status=1

[ -f "$build/CMakeCache.txt" ] ||
  cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
cmake --build "$build" -j"$build_jobs" --target test_windows_client_e2e
# Like the Linux end-to-end tests: a failed run is run again (at most three
# runs in all), and the retry is named in the output.
cd "$build"
if ! ctest --output-on-failure -L '^wine$'; then
  echo "test-win64: RETRY of the Windows program's test" >&2
  ctest --output-on-failure -L '^wine$' --rerun-failed --repeat until-pass:2 || status=1
fi
exit "$status"
