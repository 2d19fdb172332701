#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Configures the station against a libftdi1 older than 1.5 (a .pc file of
# version 1.4 first in PKG_CONFIG_PATH): the configure must fail, naming it.
#   old_libftdi_refused.sh SOURCE_DIR
set -euo pipefail
source=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
real=$(pkg-config --variable=pcfiledir libftdi1)
mkdir -p "$work/pc"
sed 's/^Version:.*/Version: 1.4/' "$real/libftdi1.pc" >"$work/pc/libftdi1.pc"
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
if PKG_CONFIG_PATH="$work/pc" cmake -S "$source" -B "$work/build" "${generator[@]}" -DBUILD_TESTING=OFF \
     >"$work/configure.log" 2>&1; then
  echo "configured against libftdi1 1.4"
  exit 1
fi
grep -q 'libftdi1>=1.5' "$work/configure.log" || { cat "$work/configure.log"; exit 1; }
echo "libftdi1 1.4 refused"
