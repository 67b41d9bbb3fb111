#!/usr/bin/env bash
# travox moving a 1 GiB file across drives, against cp followed by rm in
# the same run: with both drives on one host file system, and (as root)
# with drive D on a tmpfs, so across two. Each round times four moves of
# the same file: travox there and back, then cp + rm there and back; the
# figure is the median over the rounds of each direction's throughput
# travox / (cp + rm).
set -euo pipefail
cd "$(dirname "$0")/.."
travox="$PWD/build/bin/travox"
[ -x "$travox" ] || { echo "move_cross_drive: build/bin/travox is not built" >&2; exit 1; }
work="$PWD/build/bench-data/cross-drive"
rounds=${CROSS_BENCH_ROUNDS:-5}
mib=${CROSS_BENCH_MIB:-1024}

if [ "${1:-}" = "--inside" ]; then
  kind=$2
else
  rm -rf "$work"
  mkdir -p "$work/c/SRC" "$work/d/DST"
  bash "$0" --inside "one file system"
  if [ "$(id -u)" -eq 0 ] && unshare -m --propagation private true 2>/dev/null; then
    # The mount lives only in the namespace of this one run.
    unshare -m --propagation private bash -c \
      'mount -t tmpfs -o size=$(('"$mib"' + 64))m tmpfs "$1/d/DST" && bash "$2" --inside "two file systems (D: tmpfs)"' \
      _ "$work" "$0"
  else
    echo "cross drive, two file systems: skipped (needs root and mount namespaces)"
  fi
  rm -rf "$work"
  exit 0
fi

source bench/common.bash

src="$work/c/SRC/BIG.DAT"
dst="$work/d/DST/BIG.DAT"
head -c "$((mib * 1024 * 1024))" /dev/urandom >"$src"
sum=$(cksum <"$src")
check() {  # path
  [ "$(cksum <"$1")" = "$sum" ] || { echo "move_cross_drive: the file did not arrive whole" >&2; exit 1; }
}

travox_there() { (cd "$work/c" && DOS_DRIVES="C=$work/c;D=$work/d" "$travox" 'C:\SRC\BIG.DAT' 'D:\DST' </dev/null >/dev/null); }
travox_back() { (cd "$work/c" && DOS_DRIVES="C=$work/c;D=$work/d" "$travox" 'D:\DST\BIG.DAT' 'C:\SRC' </dev/null >/dev/null); }
cp_there() { cp "$src" "$dst" && rm "$src"; }
cp_back() { cp "$dst" "$src" && rm "$dst"; }

there="" back="" tt="" tb="" ct="" cb=""
for ((r = 0; r < rounds; r++)); do
  t1=$(timed travox_there); check "$dst"
  t2=$(timed travox_back); check "$src"
  c1=$(timed cp_there); check "$dst"
  c2=$(timed cp_back); check "$src"
  tt+=" $t1" tb+=" $t2" ct+=" $c1" cb+=" $c2"
  there+=" $(awk -v a="$t1" -v b="$c1" 'BEGIN { print b / a }')"
  back+=" $(awk -v a="$t2" -v b="$c2" 'BEGIN { print b / a }')"
done
rate() { awk -v ns="$1" -v mib="$mib" 'BEGIN { printf "%6.0f MiB/s", mib / (ns / 1e9) }'; }
printf 'cross drive, %s, %d MiB, median of %d rounds:\n' "$kind" "$mib" "$rounds"
printf '  there: travox %s, cp+rm %s; back: travox %s, cp+rm %s\n' \
  "$(rate "$(echo "$tt" | median)")" "$(rate "$(echo "$ct" | median)")" \
  "$(rate "$(echo "$tb" | median)")" "$(rate "$(echo "$cb" | median)")"
printf '  median throughput travox/(cp+rm): there %4.2f, back %4.2f\n' "$(echo "$there" | median)" \
  "$(echo "$back" | median)"
rm -f "$src" "$dst"
