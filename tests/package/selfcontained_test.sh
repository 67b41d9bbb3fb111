#!/usr/bin/env bash
# The programs of a distribution, built from distribution/sample as make
# dist builds it: each one (install, TRAVOX, doscmd, and the archive program
# of each .DAT) needs no shared library beyond glibc's libc.so.6, libm.so.6
# and loader, nor a glibc newer than the one that README and the man pages
# name; each is stripped, its debugging information kept under
# BUILD_DIR/debug by build id; and the whole distribution stays under
# 4 MiB. Prints each file's size.
#
#   selfcontained_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

dist=$work/dist
"$build/bin/corv-mkdist" "$source/distribution/sample" "$dist" >/dev/null || fail "corv-mkdist failed"

# The oldest glibc that README and the man pages name, the same in all.
readme=$(grep -ohE '[0-9]+\.[0-9]+ or later' "$source/README.md" "$source"/docs/*.1 | sort -u | grep -oE '^[0-9.]+') ||
  fail "README names no oldest glibc (\"glibc X.Y or later\")"
[ "$(wc -l <<<"$readme")" -eq 1 ] || fail "README and the man pages name different glibc versions: $readme"
grep -q "glibc $readme or later" "$source/README.md" || fail "README names no oldest glibc (\"glibc X.Y or later\")"
newest=0.0
for prog in install TRAVOX doscmd MAIN.DAT DATA.DAT DISPLAY.DAT HELP.DAT; do
  file=$dist/$prog
  for lib in $(readelf -d "$file" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p'); do
    case $lib in libc.so.6 | libm.so.6 | ld-linux*.so.*) ;; *) fail "$prog needs the shared library $lib" ;; esac
  done
  for version in $(objdump -T "$file" | grep -oE 'GLIBC_[0-9]+\.[0-9]+' | sed 's/GLIBC_//' | sort -u); do
    newest=$(printf '%s\n%s\n' "$newest" "$version" | sort -V | tail -n 1)
  done
  sections=$(readelf -SW "$file")
  if grep -qE ' \.(symtab|debug_[a-z]+) ' <<<"$sections"; then fail "$prog is not stripped"; fi
  id=$(readelf -n "$file" | sed -n 's/.*Build ID: \([0-9a-f]*\)$/\1/p')
  [ -n "$id" ] || fail "$prog has no build id"
  debug=$build/debug/.build-id/${id:0:2}/${id:2}.debug
  [ -f "$debug" ] || fail "$prog's debugging information is not in $debug"
  # Read whole, not through grep -q: readelf must not meet a closed pipe.
  debugSections=$(readelf -SW "$debug" 2>/dev/null)
  grep -q ' \.debug_info ' <<<"$debugSections" || fail "$debug holds no debugging information"
  [ "$(readelf -n "$debug" 2>/dev/null | sed -n 's/.*Build ID: \([0-9a-f]*\)$/\1/p')" = "$id" ] ||
    fail "$debug is not $prog's"
done
[ "$(printf '%s\n%s\n' "$newest" "$readme" | sort -V | tail -n 1)" = "$readme" ] ||
  fail "the programs need glibc $newest, newer than the glibc $readme that README names"

total=0
for file in "$dist"/*; do
  size=$(stat -c %s "$file")
  total=$((total + size))
  printf '%10d  %s\n' "$size" "$(basename "$file")"
done
printf '%10d  in all (%d KiB); the programs need glibc %s or later\n' "$total" $((total / 1024)) "$newest"
limit=$((4 * 1024 * 1024))
[ "$total" -lt "$limit" ] || fail "the distribution is $total bytes, not under 4 MiB ($limit)"
echo "distribution programs self-contained and stripped: ok"
