#!/usr/bin/env bash
# Installs a built tree as a packager would, then packages it:
#   install_and_package.sh BUILD_DIR SOURCE_DIR
# The installed binary runs and says the project's version, the man page
# renders without a warning, and the .deb holds both (with lintian, when
# installed, finding no error in it).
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
if readelf -S "$work/prefix/bin/qmprog" | grep -q '\.symtab'; then
  echo "installed binary is not stripped"
  exit 1
fi
man=$work/prefix/share/man/man1/qmprog.1.gz
[ -f "$man" ] || { echo "no man page at share/man/man1"; exit 1; }
warnings=$(zcat "$man" | groff -ww -z -man 2>&1)
[ -z "$warnings" ] || { echo "groff: $warnings"; exit 1; }

(cd "$build" && cpack -G DEB -B "$work/deb" >/dev/null)
deb=$(ls "$work"/deb/qmprog_"$version"_*.deb)
listing=$(dpkg-deb -c "$deb")
echo "$listing"
for path in ./usr/bin/qmprog ./usr/share/man/man1/qmprog.1.gz ./usr/share/doc/qmprog/copyright; do
  grep -q " $path\$" <<<"$listing" || { echo "the package lacks $path"; exit 1; }
done
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for lib in libc6 libncursesw6 libtinfo6; do
  grep -q "\b$lib\b" <<<"$depends" || { echo "the package does not depend on $lib"; exit 1; }
done
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || { echo "the package's version is not $version"; exit 1; }
if command -v lintian >/dev/null; then
  lintian --fail-on error "$deb"
else
  echo "lintian is not installed: the package was not checked by it"
fi
