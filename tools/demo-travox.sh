#!/usr/bin/env bash
# make demo-travox: shows travox at work on a sample tree in a sandbox
# with two drives, C: and D:, under build/demo-travox. Runs unattended: the
# keys a user would press are fed on standard input.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
travox="$root/build/bin/travox"
[ -x "$travox" ] || { echo "demo: build/bin/travox is not built (run make)" >&2; exit 1; }

demo="$root/build/demo-travox"
rm -rf "$demo"
mkdir -p "$demo/c/WORK" "$demo/d/DEST"
printf 'first letter\r\n' >"$demo/c/WORK/LETTER.TXT"
printf 'shopping: milk, bread\r\n' >"$demo/c/WORK/LIST.TXT"
printf 'minutes of the meeting\r\n' >"$demo/c/WORK/MINUTES.TXT"
printf 'quarterly report\r\n' >"$demo/c/WORK/REPORT.DOC"
printf 'an older list\r\n' >"$demo/d/DEST/LIST.TXT"
printf 'older minutes\r\n' >"$demo/d/DEST/MINUTES.TXT"
export DOS_DRIVES="C=$demo/c;D=$demo/d"
unset DOS_HOST windir

# Runs travox in C:\WORK with the given keys on standard input.
run() {
  local keys=$1
  shift
  printf '\n$ travox'
  printf " '%s'" "$@"
  [ -n "$keys" ] && printf '      (keys: %s)' "$keys"
  printf '\n'
  (cd "$demo/c/WORK" && printf '%b' "$keys" | "$travox" "$@")
}

tree() {
  printf '\n--- the drives now:\n'
  (cd "$demo" && find c d -type f | sort | sed 's/^/    /')
}

echo "Sandbox: $demo, drives $DOS_DRIVES"
tree

if [ -f "$root/mover/listing.cpp" ]; then
  echo
  echo "=== Option D lists the files first and asks; here the answer is no."
  run 'n' /D '*.TXT' 'D:\DEST'
fi

echo
echo "=== Across drives: LIST.TXT clashes (help, then Yes); MINUTES.TXT"
echo "=== clashes too and gets the new name MINUTES.OLD."
run '?yrminutes.old\r' '*.TXT' 'D:\DEST'
tree

echo
echo "=== On one drive: a rename into a new directory, created on Enter."
run '\r' 'REPORT.DOC' 'C:\ARCHIVE'
tree

echo
echo "=== Back again with option O: every clash is written over, no question."
printf 'a newer letter\r\n' >"$demo/c/WORK/LETTER.TXT"
run '' /O 'C:\WORK\LETTER.TXT' 'D:\DEST'
printf '\n--- D:\\DEST\\LETTER.TXT now holds: '
cat "$demo/d/DEST/LETTER.TXT"
