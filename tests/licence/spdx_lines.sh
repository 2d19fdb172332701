#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Every source names its licence in an SPDX line at its top:
#   spdx_lines.sh SOURCE_DIR
# C++ sources and headers under src/, tests/, bench/ and fuzz/ on line 1 as a
# // comment; CMake files (CMakeLists.txt, cmake/*.cmake) on line 1 as a #
# comment; scripts (every file under scripts/ and .ci/, *.sh anywhere under
# tests/, *.py) on line 2 after the shebang; the udev rule and src/layers.txt
# on line 1; the man pages under doc/ as a groff
# comment on line 1 (line 2 after a preprocessor line such as '\" t).
set -euo pipefail
cd "$1"
id='SPDX-License-Identifier: GPL-2.0-or-later'
missing=()
checked=0
while IFS= read -r -d '' f; do
  case $f in
    *.cpp | *.h | *.h.in) want="// $id" ;;
    *CMakeLists.txt | *.cmake) want="# $id" ;;
    *.[1-8]) want=".\\\" $id" ;;
    *) want="# $id" ;;
  esac
  # A shebang, or a man page's preprocessor line, must stay first.
  if head -n 1 "$f" | grep -q "^#!\|^'\\\\\" "; then
    line=$(sed -n 2p "$f")
  else
    line=$(sed -n 1p "$f")
  fi
  [ "$line" = "$want" ] || missing+=("$f")
  checked=$((checked + 1))
done < <(
  { find src tests bench fuzz cmake -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.h.in' -o -name '*.sh' \
         -o -name '*.cmake' -o -name CMakeLists.txt -o -name '*.py' \) -print0 2>/dev/null
    find packaging -type f -name '*.rules' -print0 2>/dev/null
    find src -maxdepth 1 -name layers.txt -print0
    find scripts .ci -type f -print0 2>/dev/null
    find . -maxdepth 1 -name CMakeLists.txt -print0
    find doc -maxdepth 1 -type f -name '*.[1-8]' -print0 2>/dev/null; } | sort -z)
[ "$checked" -gt 100 ] || { echo "only $checked files found: is $1 the source tree?"; exit 1; }
if [ ${#missing[@]} -gt 0 ]; then
  echo "without '$id' at the top (${#missing[@]} of $checked):"
  printf '  %s\n' "${missing[@]}"
  exit 1
fi
echo "$checked files name their licence"
