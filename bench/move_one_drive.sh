#!/usr/bin/env bash
# travox moving many files into another directory of the same drive and
# back, against `find ... -exec mv -t` on the same files in the same run.
# Each round times four moves of the same tree: travox there and back,
# then mv there and back; the figure is the median over the rounds of
# each direction's ratio travox/mv.
set -euo pipefail
cd "$(dirname "$0")/.."
travox="$PWD/build/bin/travox"
[ -x "$travox" ] || { echo "move_one_drive: build/bin/travox is not built" >&2; exit 1; }
work="$PWD/build/bench-data/one-drive"
rounds=${MOVE_BENCH_ROUNDS:-7}
counts=${MOVE_BENCH_FILES:-"10000 100000"}

now() { date +%s%N; }
ms() { awk -v ns="$1" 'BEGIN { printf "%8.1f", ns / 1e6 }'; }
median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# One move, timed, after the same short pause for each of them, so that
# none starts while the file system still writes back the one before.
timed() {  # command...
  sleep 0.2
  local start
  start=$(now)
  "$@"
  echo $(($(now) - start))
}

count_in() { find "$1" -maxdepth 1 -type f | wc -l; }

travox_move() {  # from to
  (cd "$work" && DOS_DRIVES="C=$work" "$travox" /L "C:\\$1\\*.TXT" "C:\\$2" </dev/null >/dev/null)
}
mv_move() {  # from to
  find "$work/$1" -maxdepth 1 -type f -exec mv -t "$work/$2" {} +
}

declare -A median_travox
for count in $counts; do
  rm -rf "$work"
  mkdir -p "$work/SRC" "$work/DST"
  (cd "$work/SRC" && seq -f "F%06g.TXT" 1 "$count" | xargs touch)
  there="" back="" tr_there="" tr_back="" mv_there="" mv_back=""
  for ((r = 0; r < rounds; r++)); do
    t1=$(timed travox_move SRC DST)
    [ "$(count_in "$work/DST")" -eq "$count" ] || { echo "travox did not move every file" >&2; exit 1; }
    t2=$(timed travox_move DST SRC)
    [ "$(count_in "$work/SRC")" -eq "$count" ] || { echo "travox did not move every file back" >&2; exit 1; }
    m1=$(timed mv_move SRC DST)
    m2=$(timed mv_move DST SRC)
    [ "$(count_in "$work/SRC")" -eq "$count" ] || { echo "mv did not move every file back" >&2; exit 1; }
    tr_there+=" $t1" tr_back+=" $t2" mv_there+=" $m1" mv_back+=" $m2"
    there+=" $(awk -v a="$t1" -v b="$m1" 'BEGIN { print a / b }')"
    back+=" $(awk -v a="$t2" -v b="$m2" 'BEGIN { print a / b }')"
  done
  median_travox[$count]=$(echo "$tr_there" | median)
  printf 'one drive, %6d files, median of %d rounds: there travox %s ms, mv %s ms; back travox %s ms, mv %s ms\n' \
    "$count" "$rounds" "$(ms "$(echo "$tr_there" | median)")" "$(ms "$(echo "$mv_there" | median)")" \
    "$(ms "$(echo "$tr_back" | median)")" "$(ms "$(echo "$mv_back" | median)")"
  printf 'one drive, %6d files: median ratio travox/mv there %5.2f, back %5.2f\n' \
    "$count" "$(echo "$there" | median)" "$(echo "$back" | median)"
done
set -- $counts
if [ $# -ge 2 ]; then
  printf 'one drive: travox %s files / %s files %5.2f\n' "$2" "$1" \
    "$(awk -v a="${median_travox[$2]}" -v b="${median_travox[$1]}" 'BEGIN { print a / b }')"
fi
rm -rf "$work"
