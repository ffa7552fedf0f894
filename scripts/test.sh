#!/usr/bin/env bash
# Builds and runs every test: a normal build, then one with AddressSanitizer
# and UndefinedBehaviorSanitizer, then the threaded test programs under
# ThreadSanitizer, then each fuzz target for a short while (clang, libFuzzer,
# with both sanitizers). Set QUILLON_QUICK=1 for the normal build only.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc)

configure() {  # configure <dir> <extra cmake args...>
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DQUILLON_WERROR=ON "$@" >/dev/null
}

configure build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/release -j "$jobs"
ctest --test-dir build/release -j "$jobs" --output-on-failure --timeout 600
# The scripted visual run through real widgets, under Xvfb.
bash scripts/visual.sh build/release/visual

if [ "${QUILLON_QUICK:-0}" != "1" ]; then
  configure build/asan -DCMAKE_BUILD_TYPE=Debug -DQUILLON_SANITIZE=address,undefined -DQUILLON_BENCH=OFF
  cmake --build build/asan -j "$jobs"
  # Qt's session-bus link keeps a little memory to the exit: tests/lsan.supp.
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp" \
    ctest --test-dir build/asan -j "$jobs" --output-on-failure --timeout 900

  # The programs whose tests start threads (test_hostapp runs the host
  # program, whose run has worker threads).
  configure build/tsan -DCMAKE_BUILD_TYPE=Debug -DQUILLON_SANITIZE=thread -DQUILLON_BENCH=OFF
  cmake --build build/tsan -j "$jobs" --target test_classes test_ui test_server test_framework test_general test_plugin test_hostapp
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/tsan.supp" \
    ctest --test-dir build/tsan -j "$jobs" --output-on-failure --timeout 900 -E "_NOT_BUILT$"

  # The fuzz targets, each from its seeds for 45 seconds; an input that
  # crashes or takes more memory than any picture or packet should fails.
  CC=clang CXX=clang++ configure build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLON_FUZZ=ON \
    -DQUILLON_SANITIZE=address,undefined -DQUILLON_BENCH=OFF
  cmake --build build/fuzz -j "$jobs"
  for target in packet picture_png picture_bmp picture_jpeg; do
    mkdir -p "build/fuzz/corpus/$target"
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
      "build/fuzz/tests/fuzz/fuzz_$target" -max_total_time=45 -timeout=60 -rss_limit_mb=2048 -malloc_limit_mb=512 \
      -artifact_prefix="build/fuzz/$target-" "build/fuzz/corpus/$target" "tests/fuzz/corpus/$target" \
      >"build/fuzz/$target.log" 2>&1 || { tail -n 80 "build/fuzz/$target.log"; exit 1; }
  done
fi
