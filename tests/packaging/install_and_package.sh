#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Installs a built tree as a packager would, then packages it:
#   install_and_package.sh BUILD_DIR SOURCE_DIR
# The installed binary runs and says the project's version, the man page
# renders without a warning, the binary is hardened as Debian builds (by
# hardening-check, when installed), and the .deb holds both (with lintian,
# when installed, finding no error and no warning in it).
set -euo pipefail
build=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

version=$(sed -n 's/^project(qmprog VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")
[ -n "$version" ] || { echo "no project version in CMakeLists.txt"; exit 1; }

cmake --install "$build" --prefix "$work/prefix" --strip >/dev/null
said=$("$work/prefix/bin/qmprog" --version | head -n 1)
[ "$said" = "qmprog $version" ] || { echo "installed --version says '$said', not 'qmprog $version'"; exit 1; }
if readelf -S "$work/prefix/bin/qmprog" | grep -q '\.symtab\|\.comment'; then
  echo "installed binary is not stripped as Debian strips"
  exit 1
fi
if command -v hardening-check >/dev/null; then
  # Control-flow protection needs every object linked in to carry the mark,
  # the C library's start files too; where those lack it (Debian 12), no
  # program can have it, so that line alone is not asked for.
  cxx=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")
  only=()
  readelf -n "$("${cxx:-c++}" -print-file-name=Scrt1.o)" 2>/dev/null | grep -q 'x86 feature: IBT, SHSTK' ||
    { only=(--nocfprotection); echo "the C library's start files lack IBT and SHSTK: control-flow protection not asked for"; }
  hardening-check "${only[@]}" "$work/prefix/bin/qmprog"
else
  echo "hardening-check is not installed: the binary's hardening was not checked"
fi
man=$work/prefix/share/man/man1/qmprog.1.gz
[ -f "$man" ] || { echo "no man page at share/man/man1"; exit 1; }
warnings=$(zcat "$man" | groff -ww -z -man 2>&1)
[ -z "$warnings" ] || { echo "groff: $warnings"; exit 1; }

(cd "$build" && cpack -G DEB -B "$work/deb" >/dev/null)
deb=$(ls "$work"/deb/qmprog_"$version"_*.deb)
listing=$(dpkg-deb -c "$deb")
echo "$listing"
for path in ./usr/bin/qmprog ./usr/share/man/man1/qmprog.1.gz ./usr/share/doc/qmprog/copyright \
            ./usr/share/doc/qmprog/README.md.gz ./usr/lib/udev/rules.d/60-qmprog.rules; do
  grep -q " $path\$" <<<"$listing" || { echo "the package lacks $path"; exit 1; }
done
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for lib in libc6 libncursesw6 libtinfo6 libftdi1-2 libpq5; do
  grep -q "\b$lib\b" <<<"$depends" || { echo "the package does not depend on $lib"; exit 1; }
done
# The long description is one paragraph: every line after the summary starts
# with one blank; two would make apt show it verbatim, apart from the rest.
description=$(dpkg-deb -f "$deb" Description)
echo "Description: $description"
verbatim=$(tail -n +2 <<<"$description" | grep -v '^ [^ ]' || true)
[ -z "$verbatim" ] || { echo "description lines not in the paragraph:"; echo "$verbatim"; exit 1; }
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || { echo "the package's version is not $version"; exit 1; }
if command -v lintian >/dev/null; then
  # Informational tags are shown, not failed on.
  lintian --info --fail-on error,warning "$deb"
else
  echo "lintian is not installed: the package was not checked by it"
fi
