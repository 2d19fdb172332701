#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing:
# as root, or through sudo.
set -euo pipefail
packages=(cmake ninja-build g++ libncurses-dev libftdi1-dev pkg-config libgtest-dev tmux procps
          groff dpkg-dev lintian clang python3-jsonschema)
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
