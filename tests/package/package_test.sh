#!/usr/bin/env bash
# The Debian package: built by CPack from the build tree, unpacked with
# dpkg-deb -x, its programs run from the unpacked tree, its man pages render
# without a warning, and lintian (where installed) finds no error.
#
#   package_test.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
command -v dpkg-deb >/dev/null || { echo "dpkg-deb is missing: install the Debian package dpkg"; exit 77; }

(cd "$work" && cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1) ||
  fail "cpack failed: $(cat "$work/cpack.log")"
deb=$(ls "$work"/out/corvaline-tools_*_*.deb)
[ -f "$deb" ] || fail "no package named corvaline-tools_VERSION_ARCH.deb"
dpkg-deb -f "$deb" Depends | grep -q 'libarchive' || fail "the package does not depend on libarchive"

root=$work/root
dpkg-deb -x "$deb" "$root"
[ ! -e "$root/usr/bin/install" ] || fail "a program named install lands in bin/"

help=$(cd "$work" && "$root/usr/bin/travox" '/?')
grep -q 'Move' <<<"$help" || fail "travox /? shows no help: $help"
set +e
"$root/usr/bin/doscmd" /c >"$work/doscmd.out" 2>&1
code=$?
set -e
[ "$code" -eq 1 ] || fail "doscmd /c ended with $code"
grep -q 'no command' "$work/doscmd.out" || fail "doscmd /c said: $(cat "$work/doscmd.out")"
"$root/usr/libexec/corvaline/install" --version | grep -q '^install (Corvaline) ' || fail "install --version"

for page in "$root"/usr/share/man/man1/*.1.gz; do
  warnings=$(zcat "$page" | groff -ww -man -Tutf8 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
  MANWIDTH=80 man -l "$page" >/dev/null 2>&1 || fail "man -l $(basename "$page")"
done
[ "$(ls "$root"/usr/share/man/man1 | wc -l)" -eq 4 ] || fail "not four man pages"

if command -v lintian >/dev/null; then
  lintian --fail-on error "$deb" >"$work/lintian.log" 2>&1 || fail "lintian: $(cat "$work/lintian.log")"
fi
echo "package $(basename "$deb"): ok"
