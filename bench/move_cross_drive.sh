#!/usr/bin/env bash
# travox moving a 1 GiB file across drives, against cp followed by rm in
# the same run, in three layouts: both drives on one host file system;
# and, as root, drive D on a file system of its own in a mount namespace
# of this run alone: a tmpfs, and an ext4 image in build/ on a loop
# device (where mkfs.ext4 and loop devices are at hand).
#
# On one file system the source has a second hard link, kept outside
# both drives. A file with two links is always copied, never renamed, and
# the delete removes one link; cp + rm of such a file does the same work.
# So this case times a copy, however travox moves a file with one link
# within one file system. The link goes after each move, untimed.
#
# Fairness, as the figures are a few per cent apart and the machine is
# shared:
# - Each round times four moves: one tool there, the other back, the
#   other there, the first back (ABBA); the next round swaps the tools.
#   So each tool runs as often first as second, in each direction, and
#   each tool's move is paired with the other's of the same round.
# - Every timed move starts from the same page-cache state, whichever
#   tool wrote its source: all dirty pages written back (sync, untimed),
#   the source's pages dropped (dd's nocache) and, for a warm source
#   (CROSS_BENCH_CACHE=warm, the default), read back in once. The pages a
#   writer leaves are as large as its writes: 1 GiB written in 8 KiB
#   pieces (head) reads and deletes in about twice the time of one written
#   in 128 KiB pieces, so a source kept as its writer left it would time
#   the tool that wrote it as much as the one that moves it. Read back,
#   every source is in the read-ahead's pages. A tmpfs keeps its pages
#   whatever is asked; it is mounted with huge=never, so they are single
#   pages whoever writes, and a source on it is always warm. A cold
#   source on the loop device is read from the image's pages on the host
#   file system, which stay. The writeback of what a move wrote falls in
#   the next move's sync.
# - The figure of a direction is the median over the rounds of the paired
#   throughput ratio travox / (cp + rm), with its lowest and highest
#   value; the median MiB/s of each tool stand beside it.
# CROSS_BENCH_ROUNDS (21), CROSS_BENCH_MIB (1024), CROSS_BENCH_CACHE
# (warm or cold), CROSS_BENCH_LAYOUTS (any of "one tmpfs ext4", all by
# default), CROSS_BENCH_RAW=1 prints every round's times.
set -euo pipefail
self="$(cd "$(dirname "$0")" && pwd)/$(basename "$0")"
cd "$(dirname "$0")/.."
travox="$PWD/build/bin/travox"
[ -x "$travox" ] || { echo "move_cross_drive: build/bin/travox is not built" >&2; exit 1; }
work="$PWD/build/bench-data/cross-drive"
rounds=${CROSS_BENCH_ROUNDS:-21}
mib=${CROSS_BENCH_MIB:-1024}
cache=${CROSS_BENCH_CACHE:-warm}
case "$cache" in
  warm | cold) ;;
  *) echo "move_cross_drive: CROSS_BENCH_CACHE is warm or cold" >&2; exit 2 ;;
esac
layouts=${CROSS_BENCH_LAYOUTS:-one tmpfs ext4}
export CROSS_BENCH_ROUNDS=$rounds CROSS_BENCH_MIB=$mib CROSS_BENCH_CACHE=$cache

if [ "${1:-}" = "--inside" ]; then
  kind=$2 linked=${3:-}
else
  wanted() { [[ " $layouts " == *" $1 "* ]]; }
  rm -rf "$work"
  mkdir -p "$work/c/SRC" "$work/d/DST" "$work/hold"
  wanted one && bash "$self" --inside "one file system, source with two links" linked
  if [ "$(id -u)" -eq 0 ] && unshare -m --propagation private true 2>/dev/null; then
    # Each mount lives only in the namespace of its one run.
    size=$((mib + 64))
    if wanted tmpfs; then
      unshare -m --propagation private bash -c \
        '{ mount -t tmpfs -o "size=$3m,huge=never" tmpfs "$1/d/DST" 2>/dev/null ||
           mount -t tmpfs -o "size=$3m" tmpfs "$1/d/DST"; } && bash "$2" --inside "two file systems (D: tmpfs)"' \
        _ "$work" "$self" "$size"
    fi
    if wanted ext4 && command -v mkfs.ext4 >/dev/null; then
      image="$work/d.ext4"
      truncate -s $((size + mib / 8))M "$image" && mkfs.ext4 -q -F "$image"
      # A loop device that cannot be had (none free, none allowed) skips
      # this layout alone.
      unshare -m --propagation private bash -c \
        'if mount -o loop "$1/d.ext4" "$1/d/DST" 2>/dev/null; then
           bash "$2" --inside "two file systems (D: ext4 on a loop device)"
         else
           echo "cross drive, two file systems (D: ext4 on a loop device): skipped (no loop device)"
         fi' _ "$work" "$self"
      rm -f "$image"
    fi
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

# The page-cache state every timed move starts from (see above).
settle() {  # source path
  sync
  dd if="$1" iflag=nocache count=0 status=none
  if [ "$cache" = warm ]; then cat "$1" >/dev/null; fi
}

travox_there() { (cd "$work/c" && DOS_DRIVES="C=$work/c;D=$work/d" "$travox" 'C:\SRC\BIG.DAT' 'D:\DST' </dev/null >/dev/null); }
travox_back() { (cd "$work/c" && DOS_DRIVES="C=$work/c;D=$work/d" "$travox" 'D:\DST\BIG.DAT' 'C:\SRC' </dev/null >/dev/null); }
cp_there() { cp "$src" "$dst" && rm "$src"; }
cp_back() { cp "$dst" "$src" && rm "$dst"; }

move() {  # tool direction: prints the nanoseconds it took
  local from=$src to=$dst
  [ "$2" = back ] && from=$dst to=$src
  if [ -n "$linked" ]; then ln "$from" "$work/hold/BIG.DAT"; fi
  settle "$from"
  timed "$1_$2"
  check "$to"
  if [ -n "$linked" ]; then
    # A copy, and only the source's own link gone.
    if [ -e "$from" ] || [ "$(stat -c %h "$to" "$work/hold/BIG.DAT" | tr '\n' ' ')" != "1 1 " ]; then
      echo "move_cross_drive: the linked source was not copied and its own link deleted" >&2
      exit 1
    fi
    rm "$work/hold/BIG.DAT"
  fi
}

declare -A took
for ((r = 0; r < rounds; r++)); do
  if ((r % 2 == 0)); then first=travox second=cp; else first=cp second=travox; fi
  took[$first,there,$r]=$(move "$first" there)
  took[$second,back,$r]=$(move "$second" back)
  took[$second,there,$r]=$(move "$second" there)
  took[$first,back,$r]=$(move "$first" back)
done
rm -f "$src" "$dst"

# The lowest and highest of the numbers on standard input.
spread() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{ v[NR] = $1 } END { print v[1], v[NR] }'; }
rate() { awk -v ns="$1" -v mib="$mib" 'BEGIN { printf "%5.0f MiB/s", mib / (ns / 1e9) }'; }

printf 'cross drive, %s, %d MiB, source %s, %d rounds:\n' "$kind" "$mib" "$cache" "$rounds"
for dir in there back; do
  tv="" cr="" ratios=""
  for ((r = 0; r < rounds; r++)); do
    t=${took[travox,$dir,$r]} c=${took[cp,$dir,$r]}
    tv+=" $t" cr+=" $c"
    ratios+=" $(awk -v t="$t" -v c="$c" 'BEGIN { print c / t }')"
    if [ "${CROSS_BENCH_RAW:-}" = 1 ]; then
      printf '    round %2d %-5s travox %s, cp+rm %s\n' "$r" "$dir" "$(rate "$t")" "$(rate "$c")"
    fi
  done
  read -r low high < <(echo "$ratios" | spread)
  printf '  %-5s travox %s, cp+rm %s (medians); travox/(cp+rm) median %4.2f, range %4.2f-%4.2f\n' "$dir:" \
    "$(rate "$(echo "$tv" | median)")" "$(rate "$(echo "$cr" | median)")" "$(echo "$ratios" | median)" "$low" "$high"
done
