#!/bin/sh
# cmake --install into a staging folder: the programs, the report layouts and the manual page are
# there, the installed elx runs and finds its report layout from the installation, and the
# installed programs carry no debug information.
#   install_test.sh BUILD_DIR EXAMPLE.VXF VERSION
set -eu
build=$1
example=$2
version=$3
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
fail() { echo "install_test: $*" >&2; exit 1; }

DESTDIR=$stage cmake --install "$build" --prefix /usr/local --strip >"$stage/install.log" ||
  { cat "$stage/install.log" >&2; fail "cmake --install failed"; }
prefix=$stage/usr/local
for f in bin/elx bin/elutrix bin/vxnetd share/elutrix/report.dfm share/man/man1/elx.1; do
  [ -f "$prefix/$f" ] || fail "$f is not installed"
done
for p in elx elutrix vxnetd; do
  [ -x "$prefix/bin/$p" ] || fail "bin/$p is not executable"
  if readelf -S "$prefix/bin/$p" | grep -q '\.debug_info'; then fail "bin/$p has debug information"; fi
done
head -n 1 "$prefix/share/man/man1/elx.1" | grep -q '^\.TH ELX 1' || fail "elx.1 is no manual page"
grep -q '^\.SS integrate$' "$prefix/share/man/man1/elx.1" || fail "elx.1 does not describe integrate"

[ "$("$prefix/bin/elx" --version)" = "elx (Elutrix) $version" ] || fail "elx --version"
[ "$("$prefix/bin/elutrix" --version)" = "elutrix (Elutrix) $version" ] || fail "elutrix --version"
# The report needs the layout, which the installation keeps in share/elutrix.
"$prefix/bin/elx" --appdir "$stage/app" report "$example" --pdf "$stage/example.pdf" || fail "elx report"
[ -s "$stage/example.pdf" ] || fail "elx report wrote no PDF"
echo "installed and ran from $prefix"
