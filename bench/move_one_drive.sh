#!/usr/bin/env bash
# travox moving many files into another directory of the same drive,
# against GNU mv on the same files in the same run.
set -euo pipefail
cd "$(dirname "$0")/.."
travox="$PWD/build/bin/travox"
[ -x "$travox" ] || { echo "move_one_drive: build/bin/travox is not built" >&2; exit 1; }
work="$PWD/build/bench-data/one-drive"

now() { date +%s.%N; }
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { print b - a }'; }
div() { awk -v a="$1" -v b="$2" 'BEGIN { print a / b }'; }

make_files() {  # directory count
  mkdir -p "$1"
  (cd "$1" && seq -f "F%06g.DAT" 1 "$2" | xargs touch)
}

rounds=${MOVE_BENCH_ROUNDS:-3}
min() { awk -v a="$1" -v b="$2" 'BEGIN { print (b == "" || a < b) ? a : b }'; }

# Each tool moves the same fresh tree in turn, several rounds; the best
# round of each counts, as the machine's other load only ever adds time.
declare -A tr_time
for count in 10000 100000; do
  best_travox=
  best_mv=
  for ((r = 0; r < rounds; r++)); do
    rm -rf "$work"
    mkdir -p "$work"
    make_files "$work/SRC" "$count"
    mkdir -p "$work/DST"
    start=$(now)
    (cd "$work" && DOS_DRIVES="C=$work" "$travox" 'C:\SRC\*.*' 'C:\DST' </dev/null >/dev/null)
    t_travox=$(seconds "$start" "$(now)")
    moved=$(find "$work/DST" -maxdepth 1 -type f | wc -l)
    [ "$moved" -eq "$count" ] || { echo "travox moved $moved of $count files" >&2; exit 1; }

    rm -rf "$work/SRC" "$work/DST"
    make_files "$work/SRC" "$count"
    mkdir -p "$work/DST"
    start=$(now)
    find "$work/SRC" -maxdepth 1 -type f -exec mv -t "$work/DST" {} +
    t_mv=$(seconds "$start" "$(now)")
    best_travox=$(min "$t_travox" "$best_travox")
    best_mv=$(min "$t_mv" "$best_mv")
  done

  tr_time[$count]=$best_travox
  printf 'one drive, %6d files, best of %d: travox %7.3f s, mv %7.3f s, travox/mv %5.2f\n' \
    "$count" "$rounds" "$best_travox" "$best_mv" "$(div "$best_travox" "$best_mv")"
done
printf 'one drive: travox 100000 files / 10000 files %5.2f\n' \
  "$(div "${tr_time[100000]}" "${tr_time[10000]}")"
rm -rf "$work"
