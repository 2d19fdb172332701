#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The whole suite: a build with warnings as errors and all its tests (the
# slow packaging checks included); the same again under the address and
# undefined-behaviour sanitizers; then, where clang is installed, the
# libFuzzer target for 30 seconds over each kind of input.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh test
jobs=$(nproc)
[ "$jobs" -gt 6 ] && jobs=6
# BUILD_TESTING given: the demo may have made build/ without the tests.
scripts/build.sh build -DQM_WERROR=ON -DBUILD_TESTING=ON
(cd build && ctest --output-on-failure -j "$jobs")
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
scripts/build.sh build-asan -DQM_SANITIZE=ON -DQM_WERROR=ON
# Installing and packaging do not change under the sanitizers: once is enough.
(cd build-asan && ctest --output-on-failure -j "$jobs" -LE slow)
if command -v clang++ >/dev/null; then
  cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DQM_WERROR=ON >/dev/null
  cmake --build build-fuzz --target fuzz_station_inputs
  for kind in config agent memory log; do
    echo "fuzz_station_inputs: $kind inputs for 30 s"
    log=build-fuzz/fuzz-$kind.log
    QM_FUZZ_KIND=$kind build-fuzz/fuzz_station_inputs -max_len=256 -max_total_time=30 \
      -artifact_prefix=build-fuzz/ >"$log" 2>&1 || { tail -40 "$log"; exit 1; }
    tail -1 "$log"
  done
else
  echo "clang++ is not installed: the libFuzzer target was not run"
fi
