#!/usr/bin/env bash
# cmake --install lays out the programs, pages and README under a prefix;
# the installed corv-mkdist builds a distribution from the self-contained
# programs under libexec, and the installed installer installs it, off a
# terminal, with the doscmd beside it as its command interpreter.
#
#   install_tree_test.sh BUILD_DIR SOURCE_DIR [SANITIZED]
#
# SANITIZED ON: a sanitizer build, whose programs need its runtimes.
set -euo pipefail
build=$1
source=$2
sanitized=${3:-OFF}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

expected='bin/corv-mkdist
bin/doscmd
bin/travox
libexec/corvaline/corv-sfx
libexec/corvaline/doscmd
libexec/corvaline/install
libexec/corvaline/travox
share/doc/corvaline/README.md
share/man/man1/corv-install.1
share/man/man1/corv-mkdist.1
share/man/man1/doscmd.1
share/man/man1/travox.1'
actual=$(cd "$prefix" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
[ "$actual" = "$expected" ] || fail "installed tree differs:
$actual"
programs='bin/corv-mkdist bin/doscmd bin/travox libexec/corvaline/corv-sfx libexec/corvaline/doscmd
  libexec/corvaline/install libexec/corvaline/travox'
for prog in $programs; do
  [ -x "$prefix/$prog" ] || fail "$prog is not executable"
done
# The programs on the PATH link the shared C++ runtime; the ones a
# distribution takes need nothing beyond glibc's files.
needed() { readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' '; }
for prog in bin/doscmd bin/travox; do
  case " $(needed "$prefix/$prog")" in *" libstdc++.so."*) ;; *) fail "$prog does not link the shared libstdc++" ;; esac
done
for prog in libexec/corvaline/corv-sfx libexec/corvaline/doscmd libexec/corvaline/install libexec/corvaline/travox; do
  [ "$sanitized" = OFF ] || break
  for lib in $(needed "$prefix/$prog"); do
    case $lib in libc.so.6 | libm.so.6 | ld-linux*.so.*) ;; *) fail "$prog needs $lib" ;; esac
  done
done

# The distribution holds the installed programs, found from where corv-mkdist stands.
dist=$work/dist
"$prefix/bin/corv-mkdist" "$source/distribution/sample" "$dist" || fail "corv-mkdist failed"
cmp -s "$dist/install" "$prefix/libexec/corvaline/install" || fail "the distribution's install is not the installed one"
cmp -s "$dist/TRAVOX" "$prefix/libexec/corvaline/travox" || fail "the distribution's TRAVOX is not libexec's travox"
cmp -s "$dist/doscmd" "$prefix/libexec/corvaline/doscmd" || fail "the distribution's doscmd is not libexec's"

# The installed installer, run in the distribution directory with COMSPEC
# unset, takes the doscmd beside it under libexec.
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
