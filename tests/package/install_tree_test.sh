#!/usr/bin/env bash
# cmake --install lays out the programs, pages and README under a prefix;
# the installed corv-mkdist builds a distribution from the installed
# programs, and the installed installer installs it, off a terminal, with
# the installed doscmd as its command interpreter.
#
#   install_tree_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

expected='bin/corv-mkdist
bin/doscmd
bin/travox
libexec/corvaline/corv-sfx
libexec/corvaline/install
share/doc/corvaline/README.md
share/man/man1/corv-install.1
share/man/man1/corv-mkdist.1
share/man/man1/doscmd.1
share/man/man1/travox.1'
actual=$(cd "$prefix" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
[ "$actual" = "$expected" ] || fail "installed tree differs:
$actual"
for prog in bin/corv-mkdist bin/doscmd bin/travox libexec/corvaline/corv-sfx libexec/corvaline/install; do
  [ -x "$prefix/$prog" ] || fail "$prog is not executable"
done

# The distribution holds the installed programs, found from where corv-mkdist stands.
dist=$work/dist
"$prefix/bin/corv-mkdist" "$source/distribution/sample" "$dist" || fail "corv-mkdist failed"
cmp -s "$dist/install" "$prefix/libexec/corvaline/install" || fail "the distribution's install is not the installed one"
cmp -s "$dist/TRAVOX" "$prefix/bin/travox" || fail "the distribution's TRAVOX is not the installed travox"
cmp -s "$dist/doscmd" "$prefix/bin/doscmd" || fail "the distribution's doscmd is not the installed one"

# The installed installer, run in the distribution directory with COMSPEC
# unset, has no doscmd beside it: it takes the one in the prefix's bin/.
target=$work/c
mkdir "$target"
out=$work/out
(cd "$dist" && printf '\r' | env -u COMSPEC DOS_DRIVES="A=$dist;C=$target" \
  "$prefix/libexec/corvaline/install" >"$out") || fail "install ended with $?"
closing="Be sure to read the READ.ME file in your Corvaline directory!

Change to C:\\CORV\\ to run SETUP.EXE to configure the options
for Corvaline v0.99!
"
[ "$(cat "$out"; echo x)" = "$closing
x" ] || fail "the output is not the closing lines: $(cat "$out")"
for folder in MAIN DATA; do
  for f in "$source/distribution/sample/$folder"/*; do
    cmp -s "$f" "$target/CORV/$(basename "$f")" || fail "$folder/$(basename "$f") is not installed whole"
  done
done
for folder in DISPLAY HELP; do
  for f in "$source/distribution/sample/$folder"/*; do
    cmp -s "$f" "$target/CORV/$folder/$(basename "$f")" || fail "$folder/$(basename "$f") is not installed whole"
  done
done
cmp -s "$source/distribution/sample/READ.ME" "$target/CORV/READ.ME" || fail "READ.ME is not copied"
[ ! -e "$dist/CORV~1" ] || fail "the temporary directory is left"
echo "installed tree, distribution and installation: ok"
