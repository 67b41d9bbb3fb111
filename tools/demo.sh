#!/usr/bin/env bash
# make demo: installs the sample distribution (build/dist, made by the
# build's dist target) in a sandbox under build/demo: the distribution on
# drive A:, the target on C:, the installer started in A:'s root as a user
# starts it from the distribution disk. On a terminal the installer is the
# user's to answer; otherwise the demo presses Enter for it (install into
# C:\CORV\) and shows what it writes. Then it lists the installed tree.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
dist=$root/build/dist
if [ ! -x "$dist/install" ] || [ ! -f "$dist/MAIN.DAT" ]; then
  echo "demo: build/dist is not built (make dist builds it)" >&2
  exit 1
fi

demo=$root/build/demo
rm -rf "$demo"
mkdir -p "$demo/a" "$demo/c"
cp -p "$dist"/* "$demo/a/"
export DOS_DRIVES="A=$demo/a;C=$demo/c"
# The installer starts the archives and the mover through the doscmd beside
# it; the user's own settings would change what the demo shows.
unset COMSPEC DOS_HOST DOS_VIDEO windir

# Every entry below a host directory as DOS shows it: size (or <DIR>), date
# and time, path.
listing() {
  (cd "$1" && find . -mindepth 1 -printf '%y %s %TY-%Tm-%Td %TH:%TM %P\n') | LC_ALL=C sort -k5 |
    LC_ALL=C awk '{ gsub("/", "\\", $5); printf "    %10s  %s %s  %s\n", $1 == "d" ? "<DIR>" : $2, $3, $4, $5 }'
}

echo "Sandbox: $demo"
echo "  A: $demo/a, the distribution directory (its root):"
listing "$demo/a"
echo "  C: $demo/c, empty"
echo

status=0
if [ -t 0 ] && [ -t 1 ]; then
  echo "The installer offers C:\\CORV\\: press Enter, or type another directory on C:"
  echo "first (one level below what is there: C:\\GAMES\\ works, C:\\GAMES\\CORV\\ does not)."
  (cd "$demo/a" && ./install) || status=$?
else
  echo "Not on a terminal: the demo presses Enter for the installer (install into C:\\CORV\\)."
  echo "It pauses between its steps by design, some six seconds in all. What it writes:"
  echo
  (cd "$demo/a" && printf '\r' | ./install) || status=$?
fi
[ "$status" -eq 0 ] || echo "demo: the installer ended with exit code $status"

echo "--- C: now holds:"
listing "$demo/c"
if [ -e "$demo/a/CORV~1" ]; then
  echo "--- the temporary directory A:\\CORV~1 is still there"
fi
exit "$status"
