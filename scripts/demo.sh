#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds the station (nothing else: no GoogleTest, no tests) and starts it in
# demo/ on the simulated pager. Ends with status 0 when the station ends by F10.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build
echo "qmprog demo: building the station ..."
# A build folder made by the tests is used as it is: only the station is built.
[ -f build/build.ninja ] || cmake -S . -B build -G Ninja -DBUILD_TESTING=OFF >/dev/null
log=build/demo-build.log
cmake --build build --target qmprog >"$log" 2>&1 || { cat "$log"; exit 1; }
demo=${QM_DEMO_DIR:-demo}
mkdir -p "$demo"
if [ ! -f "$demo/QM300P2.DAT" ]; then
  # An agent file whose password is 12 34 56 (agent code 12).
  { head -c 100 /dev/zero; printf '\x12\x34\x56'; head -c 25 /dev/zero; } > "$demo/QM300P2.DAT"
fi
echo "qmprog demo: the agent password is 123456."
echo "The simulated pager's memory is kept in $demo/pager.sim."
read -r -p "Press ENTER to start the station (F10 ends it) ... " _ || true
qmprog=$PWD/build/qmprog
cd "$demo"
status=0
"$qmprog" --sim pager.sim || status=$?
# The station's own end (F10, or a refused login) is status 1.
[ "$status" -eq 1 ] && exit 0
exit "$status"
