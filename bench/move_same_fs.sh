#!/usr/bin/env bash
# travox moving many small files from C:\SRC to D:\DST, two drives that are
# two directories of one host file system, and back; against mv, and cp -p
# followed by rm, of the same files in the same run. Each round times six
# moves of the same tree: travox there and back, mv there and back, cp + rm
# there and back, the three tools in turn in another order each round
# (travox first, then last), so that none always runs in the wake of
# another; the figures are the medians over the rounds of each direction's
# time and of its ratio travox/mv in the round.
#
#   SAME_FS_BENCH_ROUNDS=7 SAME_FS_BENCH_FILES="10000" bench/move_same_fs.sh
set -euo pipefail
cd "$(dirname "$0")/.."
travox="$PWD/build/bin/travox"
[ -x "$travox" ] || { echo "move_same_fs: build/bin/travox is not built" >&2; exit 1; }
source bench/common.bash
work="$PWD/build/bench-data/same-fs"
rounds=${SAME_FS_BENCH_ROUNDS:-7}
counts=${SAME_FS_BENCH_FILES:-10000}
size=${SAME_FS_BENCH_BYTES:-200}

count_in() { find "$1" -maxdepth 1 -type f | wc -l; }
expect() {  # dir count what
  [ "$(count_in "$1")" -eq "$2" ] || { echo "move_same_fs: $3 did not move every file" >&2; exit 1; }
}

travox_move() {  # from-letter from to-letter to
  (cd "$work/c" && DOS_DRIVES="C=$work/c;D=$work/d" "$travox" /L "$1:\\$2\\*.TXT" "$3:\\$4" </dev/null >/dev/null)
}
mv_move() {  # from to (host directories)
  find "$1" -maxdepth 1 -type f -exec mv -t "$2" {} +
}
cp_move() {  # from to
  find "$1" -maxdepth 1 -type f -exec cp -p -t "$2" {} + && find "$1" -maxdepth 1 -type f -delete
}

ms() { median | awk '{ printf "%7.1f ms", $1 / 1e6 }'; }
for count in $counts; do
  rm -rf "$work"
  mkdir -p "$work/c/SRC" "$work/d/DST"
  head -c $((count * size)) /dev/urandom | (cd "$work/c/SRC" && split -b "$size" -a 6 -d --additional-suffix=.TXT - F)
  expect "$work/c/SRC" "$count" "the set-up"
  src=$work/c/SRC dst=$work/d/DST
  tt="" tb="" mt="" mb="" ct="" cb="" there="" back=""
  for ((r = 0; r < rounds; r++)); do
    if ((r % 2 == 0)); then order="travox mv cp"; else order="cp mv travox"; fi
    for tool in $order; do
      case $tool in
        travox)
          t1=$(timed travox_move C SRC D DST)
          expect "$dst" "$count" travox
          t2=$(timed travox_move D DST C SRC)
          expect "$src" "$count" "travox (back)"
          ;;
        mv)
          m1=$(timed mv_move "$src" "$dst")
          expect "$dst" "$count" mv
          m2=$(timed mv_move "$dst" "$src")
          expect "$src" "$count" "mv (back)"
          ;;
        cp)
          c1=$(timed cp_move "$src" "$dst")
          expect "$dst" "$count" "cp + rm"
          c2=$(timed cp_move "$dst" "$src")
          expect "$src" "$count" "cp + rm (back)"
          ;;
      esac
    done
    tt+=" $t1" tb+=" $t2" mt+=" $m1" mb+=" $m2" ct+=" $c1" cb+=" $c2"
    there+=" $(awk -v a="$t1" -v b="$m1" 'BEGIN { print a / b }')"
    back+=" $(awk -v a="$t2" -v b="$m2" 'BEGIN { print a / b }')"
  done
  printf 'two drives, one file system, %d files of %d bytes, median of %d rounds:\n' "$count" "$size" "$rounds"
  printf '  C: to D: travox %s, mv %s, cp -p + rm %s\n' "$(echo "$tt" | ms)" "$(echo "$mt" | ms)" "$(echo "$ct" | ms)"
  printf '  D: to C: travox %s, mv %s, cp -p + rm %s\n' "$(echo "$tb" | ms)" "$(echo "$mb" | ms)" "$(echo "$cb" | ms)"
  printf '  median ratio travox/mv: C: to D: %4.2f, D: to C: %4.2f\n' "$(echo "$there" | median)" \
    "$(echo "$back" | median)"
done
rm -rf "$work"
