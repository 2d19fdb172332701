#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Installs the Debian packages that are missing, as root or through sudo:
#   scripts/setup.sh build   what building the station needs
#   scripts/setup.sh test    that, and what the tests need (the default)
set -euo pipefail
# libpq-dev: the capcode registry that several desks share on a PostgreSQL server.
build=(cmake ninja-build g++ libncurses-dev libftdi1-dev libpq-dev pkg-config)
# GoogleTest; tmux for the tests of the real binary; procps for theirs; groff
# for the man page; dpkg-dev, lintian and devscripts (hardening-check) for the
# package; clang for the fuzz target; python3-jsonschema to check show --json
# against its schema; postgresql for the registry's tests, which start a
# throw-away server of their own (initdb and pg_ctl) and race desks on it.
test=(libgtest-dev tmux procps groff dpkg-dev lintian devscripts clang
      python3-jsonschema postgresql)
case ${1:-test} in
  build) packages=("${build[@]}") ;;
  test) packages=("${build[@]}" "${test[@]}") ;;
  *) echo "usage: scripts/setup.sh [build | test]" >&2; exit 2 ;;
esac
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
$sudo apt-get update -qq
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
