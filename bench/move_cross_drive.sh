#!/usr/bin/env bash
# travox moving a 1 GiB file across drives, against cp followed by rm in
# the same run: with both drives on one host file system, and (as root)
# with drive D on a tmpfs, so across two.
#
# Fairness, as the figures are a few per cent apart and the machine is
# shared:
# - Each round times four moves: one tool there, the other back, the
#   other there, the first back (ABBA); the next round swaps the tools.
#   So each tool runs as often first as second, in each direction, and
#   each tool's move is paired with the other's of the same round.
# - Every timed move starts from the same page-cache state: all dirty
#   pages written back (sync, untimed), and the source then either wholly
#   cached and clean (CROSS_BENCH_CACHE=warm, the default: it was read
#   through once more) or dropped from the cache (cold: dd's nocache,
#   which asks the kernel to forget that file's pages; a tmpfs keeps them
#   whatever is asked, so a source on it is always warm). The writeback of
#   what a move wrote falls in the next move's sync, untimed for both.
# - The figure of a direction is the median over the rounds of the paired
#   throughput ratio travox / (cp + rm), with its lowest and highest
#   value; the median MiB/s of each tool stand beside it.
# CROSS_BENCH_ROUNDS (11), CROSS_BENCH_MIB (1024), CROSS_BENCH_CACHE
# (warm or cold), CROSS_BENCH_RAW=1 prints every round's times.
set -euo pipefail
cd "$(dirname "$0")/.."
travox="$PWD/build/bin/travox"
[ -x "$travox" ] || { echo "move_cross_drive: build/bin/travox is not built" >&2; exit 1; }
work="$PWD/build/bench-data/cross-drive"
rounds=${CROSS_BENCH_ROUNDS:-11}
mib=${CROSS_BENCH_MIB:-1024}
cache=${CROSS_BENCH_CACHE:-warm}
case "$cache" in
  warm | cold) ;;
  *) echo "move_cross_drive: CROSS_BENCH_CACHE is warm or cold" >&2; exit 2 ;;
esac
export CROSS_BENCH_ROUNDS=$rounds CROSS_BENCH_MIB=$mib CROSS_BENCH_CACHE=$cache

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

# The page-cache state every timed move starts from (see above).
settle() {  # source path
  sync
  if [ "$cache" = warm ]; then
    cat "$1" >/dev/null
  else
    dd if="$1" iflag=nocache count=0 status=none
  fi
}

travox_there() { (cd "$work/c" && DOS_DRIVES="C=$work/c;D=$work/d" "$travox" 'C:\SRC\BIG.DAT' 'D:\DST' </dev/null >/dev/null); }
travox_back() { (cd "$work/c" && DOS_DRIVES="C=$work/c;D=$work/d" "$travox" 'D:\DST\BIG.DAT' 'C:\SRC' </dev/null >/dev/null); }
cp_there() { cp "$src" "$dst" && rm "$src"; }
cp_back() { cp "$dst" "$src" && rm "$dst"; }

move() {  # tool direction: prints the nanoseconds it took
  local from=$src to=$dst
  [ "$2" = back ] && from=$dst to=$src
  settle "$from"
  timed "$1_$2"
  check "$to"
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
