#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test under a private X
# display (with a window manager) and a private D-Bus session.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${KESTRUNE_BUILD:-$here/build}"
# KESTRUNE_BUILD_JOBS limits the compilers on a shared machine; ccache, when
# installed, keeps repeated runs on fresh clones short.
build_jobs="${KESTRUNE_BUILD_JOBS:-$(nproc)}"
test_jobs="${KESTRUNE_TEST_JOBS:-$(nproc)}"
bash "$here/scripts/setup.sh"
launcher=()
if command -v ccache >/dev/null 2>&1 && [ "${KESTRUNE_CCACHE:-1}" != 0 ]; then
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$here}"
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
cmake --build "$build" -j"$build_jobs"

mkdir -p "$here/artifacts"
export KESTRUNE_ARTIFACTS="$here/artifacts"
cleanup() { [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true; [ -n "${wm_pid:-}" ] && kill "$wm_pid" 2>/dev/null || true; }
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ] || [ -n "${CI:-}" ]; then
  for n in $(seq 91 120); do [ -e "/tmp/.X11-unix/X$n" ] || { display=":$n"; break; }; done
  Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  export DISPLAY="$display"
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  openbox >/dev/null 2>&1 &
  wm_pid=$!
fi
export NO_AT_BRIDGE=1
cd "$build"
status=0
# Unit, service and race tests run once: a failure is a failure.
# (The Windows program's test, label "wine", runs with the Windows build below.)
dbus-run-session -- ctest --output-on-failure -j"$test_jobs" -LE '^(e2e|wine)$' "$@" || status=1
# End-to-end tests drive real windows with real input: one that fails is run
# again (at most three runs in all), and the retry is named in the output, so
# an intermittent failure stays visible without holding up the run.
if ! dbus-run-session -- ctest --output-on-failure -j"$test_jobs" -L '^e2e$' "$@"; then
  echo "test: RETRY of the failed end-to-end tests:" >&2
  sed 's/^[0-9]*:/  /' Testing/Temporary/LastTestsFailed.log >&2 || true
  # The failed run's screenshots are kept beside the retry's, as "<test>.failed".
  sed -n 's/^[0-9]*:e2e\.//p' Testing/Temporary/LastTestsFailed.log | while read -r name; do
    [ -d "$KESTRUNE_ARTIFACTS/e2e/$name" ] || continue
    rm -rf "$KESTRUNE_ARTIFACTS/e2e/$name.failed"
    mv "$KESTRUNE_ARTIFACTS/e2e/$name" "$KESTRUNE_ARTIFACTS/e2e/$name.failed"
  done || true
  dbus-run-session -- ctest --output-on-failure -j"$test_jobs" -L '^e2e$' --rerun-failed --repeat until-pass:2 "$@" \
    || status=1
fi
# The unit, service and race tests once more, built with AddressSanitizer and
# UndefinedBehaviorSanitizer into a build dir of their own (label "sanitize");
# any finding fails the test that made it. KESTRUNE_SANITIZE_RUN=0 skips it.
if [ "${KESTRUNE_SANITIZE_RUN:-1}" != 0 ]; then
  asan_build="${KESTRUNE_ASAN_BUILD:-$here/build-asan}"
  # The fetched sources and fonts are the main build's.
  if cmake -S "$here" -B "$asan_build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" \
      -DKESTRUNE_THIRD_PARTY="$build/third_party" -DKESTRUNE_FONTS="$build/fonts" \
      -DKESTRUNE_SANITIZE=address,undefined -DKESTRUNE_BENCH=OFF >/dev/null; then
    # Only the programs the run needs: the service and the test programs of
    # KESTRUNE_SANITIZE_TESTS (folder names, or "all" for every unit test
    # program); the others' tests show as not built and are left out.
    sanitize_tests="${KESTRUNE_SANITIZE_TESTS:-base media ui audio platform admin state net}"
    mapfile -t asan_targets < <(cmake --build "$asan_build" --target help \
      | sed -n 's/^\.\.\. \(test_[a-z_]*\)$/\1/p' | grep -v -E '^test_(e2e|windows_.*)$' \
      | if [ "$sanitize_tests" = all ]; then cat; else grep -x -E "test_($(echo $sanitize_tests | tr ' ' '|'))"; fi)
    # A sanitized compiler takes more memory: at most one per 3 GB available.
    mem_gb=$(awk '/^MemAvailable:/ { print int($2 / 1048576) }' /proc/meminfo)
    asan_jobs=$(( mem_gb / 3 > 0 ? mem_gb / 3 : 1 ))
    [ "$asan_jobs" -gt "$build_jobs" ] && asan_jobs="$build_jobs"
    if cmake --build "$asan_build" -j"$asan_jobs" --target "${asan_targets[@]}" kestrune-service; then
      # Leak checking stays on: every test binary exits through its own code.
      export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:check_initialization_order=1:strict_init_order=1"
      export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
      asan_log="$asan_build/sanitize-run.log"
      if ! (cd "$asan_build" && dbus-run-session -- ctest --output-on-failure -j"$test_jobs" -L '^sanitize$' \
          -LE '^(e2e|wine)$' -E '^fuzz\.|_NOT_BUILT' "$@") 2>&1 | tee "$asan_log"; then
        # A sanitizer's finding fails the run. A test that only ran out of
        # time under the sanitizers' slowdown (a loaded machine, a deadline
        # of its own) gets two more runs, named in the output.
        if grep -q -E 'ERROR: (Address|Leak)Sanitizer|runtime error:' "$asan_log"; then
          status=1
        else
          echo "test: RETRY of the failed sanitized tests:" >&2
          sed 's/^[0-9]*:/  /' "$asan_build/Testing/Temporary/LastTestsFailed.log" >&2 || true
          (cd "$asan_build" && dbus-run-session -- ctest --output-on-failure -j"$test_jobs" --rerun-failed \
            --repeat until-pass:2 "$@") || status=1
        fi
      fi
      unset ASAN_OPTIONS UBSAN_OPTIONS
    else
      status=1
    fi
  else
    status=1
  fi
fi
# The Windows x86-64 cross build and its tests under wine64 (the libraries
# are built once per version set, into a cache outside the clone).
if [ "${KESTRUNE_WINDOWS:-1}" != 0 ]; then
  KESTRUNE_BUILD="$build" KESTRUNE_BUILD_JOBS="$build_jobs" KESTRUNE_TEST_JOBS="$test_jobs" \
    bash "$here/scripts/test_win64.sh" || status=1
fi
exit "$status"
