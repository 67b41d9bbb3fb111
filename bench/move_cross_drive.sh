#!/usr/bin/env bash
# travox moving a 1 GiB file across drives, against cp followed by rm in
# the same run, on the same disk.
set -euo pipefail
cd "$(dirname "$0")/.."
travox="$PWD/build/bin/travox"
[ -x "$travox" ] || { echo "move_cross_drive: build/bin/travox is not built" >&2; exit 1; }
work="$PWD/build/bench-data/cross-drive"
size=$((1024 * 1024 * 1024))

now() { date +%s.%N; }
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { print b - a }'; }
div() { awk -v a="$1" -v b="$2" 'BEGIN { print a / b }'; }

rm -rf "$work"
mkdir -p "$work/c/SRC" "$work/d/DST"
head -c "$size" /dev/urandom >"$work/c/SRC/BIG.DAT"
sum=$(cksum <"$work/c/SRC/BIG.DAT")

best_travox=
best_cp=
for round in 1 2 3 4 5; do
  sync
  start=$(now)
  (cd "$work/c" && DOS_DRIVES="C=$work/c;D=$work/d" "$travox" 'C:\SRC\BIG.DAT' 'D:\DST' </dev/null >/dev/null)
  t_travox=$(seconds "$start" "$(now)")
  [ ! -e "$work/c/SRC/BIG.DAT" ] && [ "$(cksum <"$work/d/DST/BIG.DAT")" = "$sum" ] ||
    { echo "travox did not move the file whole" >&2; exit 1; }

  # The same move back with the host's tools.
  sync
  start=$(now)
  cp "$work/d/DST/BIG.DAT" "$work/c/SRC/BIG.DAT"
  rm "$work/d/DST/BIG.DAT"
  t_cp=$(seconds "$start" "$(now)")

  mib=$((size / 1024 / 1024))
  printf 'cross drive, 1 GiB, round %d: travox %6.3f s (%6.0f MiB/s), cp+rm %6.3f s (%6.0f MiB/s), throughput travox/(cp+rm) %4.2f\n' \
    "$round" "$t_travox" "$(div "$mib" "$t_travox")" "$t_cp" "$(div "$mib" "$t_cp")" \
    "$(div "$t_cp" "$t_travox")"
  best_travox=$(awk -v a="$t_travox" -v b="${best_travox:-$t_travox}" 'BEGIN { print (a < b ? a : b) }')
  best_cp=$(awk -v a="$t_cp" -v b="${best_cp:-$t_cp}" 'BEGIN { print (a < b ? a : b) }')
done
printf 'cross drive, 1 GiB, best of 5: travox %6.3f s, cp+rm %6.3f s, throughput travox/(cp+rm) %4.2f\n' \
  "$best_travox" "$best_cp" "$(div "$best_cp" "$best_travox")"
rm -rf "$work"
