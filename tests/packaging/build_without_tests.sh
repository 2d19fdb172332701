#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Configures and builds the station as a packager without GoogleTest would:
#   build_without_tests.sh SOURCE_DIR [CXX]
# Only the station comes out: no test, benchmark or fuzz program.
set -euo pipefail
source=$1
cxx=${2:-c++}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
cmake --no-warn-unused-cli -S "$source" -B "$work" "${generator[@]}" -DCMAKE_CXX_COMPILER="$cxx" -DBUILD_TESTING=OFF \
      -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON >"$work/configure.log" || { cat "$work/configure.log"; exit 1; }
cmake --build "$work" >"$work/build.log" || { tail -50 "$work/build.log"; exit 1; }
[ -x "$work/qmprog" ] || { echo "no qmprog was built"; exit 1; }
extra=$(find "$work" -maxdepth 1 -type f -executable \( -name 'test_*' -o -name 'bench_*' -o -name 'fuzz_*' \))
[ -z "$extra" ] || { echo "built without tests, yet made: $extra"; exit 1; }
grep -q 'add_test' "$work/CTestTestfile.cmake" 2>/dev/null && { echo "tests were registered"; exit 1; }
"$work/qmprog" --version
