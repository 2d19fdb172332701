#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Configures (first time, or with options) and builds one build folder:
#   scripts/build.sh DIR [cmake options]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$1
shift
if [ ! -f "$dir/build.ninja" ] || [ $# -gt 0 ]; then
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
fi
cmake --build "$dir"
