#!/usr/bin/env bash
# A distribution installs on a machine that has nothing but glibc: in a
# chroot that holds only the distribution, the target directory and
# glibc's own files (libc.so.6, libm.so.6 and the loader), with /proc and
# /dev/null bound in from the host as on any machine, its installer puts
# every file of distribution/sample in place and says so.
#
#   chroot_install_test.sh BUILD_DIR SOURCE_DIR [DIST]
#
# The distribution is built from distribution/sample with BUILD_DIR's
# corv-mkdist, as make dist builds it; DIST names another distribution
# directory to try instead (an older build's, say). Root only (chroot and
# bind mounts), skipped otherwise. The mounts are made in a mount namespace
# of the test's own, so they end with it whichever way it ends, and never
# show on the host.
set -euo pipefail
build=$1
source=$2
given=${3:-}
skip() { echo "skipped: $*"; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "the chroot and its bind mounts need root"
command -v unshare >/dev/null || skip "unshare is missing: install the Debian package util-linux"
unshare --mount --propagation private true 2>/dev/null || skip "this machine allows no mount namespace"

work=$(mktemp -d)
inner=
cleanup() {
  if [ -n "$inner" ]; then kill "$inner" 2>/dev/null || true; wait "$inner" 2>/dev/null || true; fi
  # The bind mounts live only in the namespace, gone with it; never cross
  # into a mount all the same.
  rm -rf --one-file-system "$work"
}
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
fail() { echo "FAIL: $*" >&2; exit 1; }

sample=$source/distribution/sample
root=$work/root
mkdir -p "$root/dist" "$root/target" "$root/proc" "$root/dev"
: >"$root/dev/null"
if [ -n "$given" ]; then
  cp -p "$given"/* "$root/dist/"
else
  "$build/bin/corv-mkdist" "$sample" "$work/dist" >/dev/null || fail "corv-mkdist failed"
  cp -p "$work/dist"/* "$root/dist/"
fi

# glibc's files, where the programs' loader looks for them.
loader=$(readelf -l "$root/dist/install" | sed -n 's/.*Requesting program interpreter: \(.*\)\]$/\1/p')
[ -n "$loader" ] || fail "the installer names no loader"
libc=$("$loader" --list "$root/dist/install" | sed -n 's/^[[:space:]]*libc\.so\.6 => \([^ ]*\) .*/\1/p')
[ -f "$libc" ] || fail "cannot find this machine's libc.so.6"
glibc="$libc $(dirname "$libc")/libm.so.6 $loader"
for file in $glibc; do
  mkdir -p "$root$(dirname "$file")"
  cp -L "$file" "$root$file"
done
what="/dist, /target, /proc, /dev/null and ${glibc// /, }"

# The installer in /dist, its drives A: (the distribution) and C: (the
# target), Enter for the offered C:\CORV\, and nothing else in its
# environment.
out=$work/out
set +e
printf '\r' | env -i DOS_DRIVES='A=/dist;C=/target' \
  unshare --mount --propagation private -- sh -c '
    mount --bind /proc "$1/proc" && mount --bind /dev/null "$1/dev/null" &&
      exec unshare --root="$1" --wd=/dist /dist/install' sh "$root" >"$out" 2>&1 &
inner=$!
wait "$inner"
code=$?
inner=
set -e
[ "$code" -eq 0 ] || fail "in a chroot of $what the installer ended with $code: $(cat "$out")"
closing="Be sure to read the READ.ME file in your Corvaline directory!

Change to C:\\CORV\\ to run SETUP.EXE to configure the options
for Corvaline v0.99!
"
[ "$(cat "$out"; echo x)" = "$closing
x" ] || fail "the output is not the closing lines: $(cat "$out")"

# Every file of the sample in its place, whole, and nothing else.
expected=$( (cd "$sample" && find MAIN DATA -type f | sed 's|^[^/]*/||'
  find DISPLAY HELP -type f; echo READ.ME; echo FILE_ID.DIZ) | LC_ALL=C sort)
actual=$(cd "$root/target/CORV" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
[ "$actual" = "$expected" ] || fail "C:\\CORV\\ holds
$actual
instead of
$expected"
for f in $expected; do
  case $f in
    DISPLAY/* | HELP/* | READ.ME | FILE_ID.DIZ) from=$sample/$f ;;
    *) from=$sample/MAIN/$f; [ -f "$from" ] || from=$sample/DATA/$f ;;
  esac
  cmp -s "$from" "$root/target/CORV/$f" || fail "$f is not installed whole"
done
[ ! -e "$root/dist/CORV~1" ] || fail "the temporary directory is left"
echo "installed in a chroot of $what: ok"
