#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Runs scripts/demo.sh on a copy of the source as a fresh machine would, with
# apt-get and dpkg-query replaced by fakes that say nothing is installed and
# write down what they were asked for:
#   demo_installs_only_build_tools.sh SOURCE_DIR
# The demo asks for the build tools alone (no GoogleTest, clang, tmux or
# lintian), configures without the tests, so GoogleTest is never looked for,
# and reaches the login screen; then the password and F10 end it with 0.
# tmux is the test's own terminal; without it the test is skipped (77).
set -euo pipefail
source=$1
command -v tmux >/dev/null || { echo "tmux is not installed: skipped"; exit 77; }
work=$(mktemp -d)
socket=qm-demo-$$
trap 'tmux -L "$socket" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT

mkdir "$work/src" "$work/fake"
tar -C "$source" --exclude='./build*' --exclude=./demo --exclude=./.git -cf - . | tar -C "$work/src" -xf -
cat >"$work/fake/dpkg-query" <<'FAKE'
#!/bin/sh
exit 1
FAKE
cat >"$work/fake/apt-get" <<FAKE
#!/bin/sh
echo "\$*" >>"$work/apt-get.log"
FAKE
# setup.sh goes through sudo when not root.
printf '#!/bin/sh\nexec "$@"\n' >"$work/fake/sudo"
chmod +x "$work/fake/"*

tmux -L "$socket" -f /dev/null new-session -d -x 80 -y 25 \
  "env PATH='$work/fake:$PATH' TERM=screen '$work/src/scripts/demo.sh'; echo DEMO-EXIT=\$?; sleep 60"
screen() { tmux -L "$socket" capture-pane -p; }
wait_for() {
  for _ in $(seq 600); do
    screen | grep -qF -- "$1" && return 0
    sleep 0.2
  done
  echo "never shown: $1"; screen; [ -f "$work/src/build/demo-build.log" ] && tail -20 "$work/src/build/demo-build.log"
  exit 1
}
wait_for "Press ENTER to start the station"
long=$(screen | awk 'length > 80')
[ -z "$long" ] || { echo "demo lines wider than 80 columns:"; echo "$long"; exit 1; }
tmux -L "$socket" send-keys Enter
wait_for "PLEASE ENTER YOUR PASSWORD2:"
tmux -L "$socket" send-keys 123456
wait_for "Capcode #1 - "
tmux -L "$socket" send-keys F10
wait_for "DEMO-EXIT="
screen | grep -q "DEMO-EXIT=0" || { echo "the demo did not end with 0:"; screen; exit 1; }

echo "apt-get was asked:"
cat "$work/apt-get.log"
asked=$(sed -n 's/^install -y -qq //p' "$work/apt-get.log")
expected=$(bash -c "source <(sed -n '/^build=/p' '$source/scripts/setup.sh'); echo \"\${build[*]}\"")
[ "$asked" = "$expected" ] || { echo "the demo asked for '$asked', not the build tools '$expected'"; exit 1; }
for p in libgtest-dev googletest clang tmux lintian groff devscripts; do
  grep -qw -- "$p" <<<"$asked" && { echo "the demo installs $p"; exit 1; }
done
cache=$work/src/build/CMakeCache.txt
grep -qx 'BUILD_TESTING:BOOL=OFF' "$cache" || { echo "the demo configured with the tests"; exit 1; }
if grep -qiE '^(GTest_DIR|GTEST_INCLUDE_DIR)' "$cache"; then
  echo "the demo's configure looked for GoogleTest"
  exit 1
fi
echo "the demo installed only: $asked"
