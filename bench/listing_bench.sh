#!/usr/bin/env bash
# Option D of the mover on a directory of many files, answered N, against
# `ls -f | sort` on the same directory in the same run. Prints the best of
# several runs of each and their ratio.
set -euo pipefail
cd "$(dirname "$0")/.."
travox=$PWD/build/bin/travox
if [ ! -x "$travox" ]; then
  echo "listing_bench: $travox is not built; skipped"
  exit 0
fi
files=${LISTING_BENCH_FILES:-20000}
rounds=${LISTING_BENCH_ROUNDS:-5}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/src" "$work/dst"

# Valid short names of random length in random order, so that the sort has
# work to do and the directory's own order is not the listing's.
awk -v want="$files" 'BEGIN {
  srand(1996)
  chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_"
  while (made < want) {
    name = ""
    len = 3 + int(rand() * 6)
    for (k = 0; k < len; k++) name = name substr(chars, 1 + int(rand() * 38), 1)
    ext = int(rand() * 4)
    if (ext > 0) {
      name = name "."
      for (k = 0; k < ext; k++) name = name substr(chars, 1 + int(rand() * 38), 1)
    }
    if (!(name in seen)) {
      seen[name] = 1
      made++
      print name
    }
  }
}' | (cd "$work/src" && xargs touch --)
made=$(ls -f "$work/src" | grep -cv '^\.\.\?$')

now_ns() { date +%s%N; }

best_listing=
best_ls=
for ((r = 0; r < rounds; r++)); do
  start=$(now_ns)
  (cd "$work/src" && printf 'N' | DOS_DRIVES="C=$work" "$travox" /D '*.*' 'C:\DST' >"$work/out.txt")
  t=$(($(now_ns) - start))
  if [ -z "$best_listing" ] || [ "$t" -lt "$best_listing" ]; then best_listing=$t; fi

  start=$(now_ns)
  (cd "$work/src" && ls -f | LC_ALL=C sort >"$work/ls.txt")
  t=$(($(now_ns) - start))
  if [ -z "$best_ls" ] || [ "$t" -lt "$best_ls" ]; then best_ls=$t; fi
done

# The run must have listed every file and declined, or the figure means
# nothing.
if ! grep -q " $made files" "$work/out.txt" || ! grep -q ' No$' "$work/out.txt"; then
  echo "listing_bench: the listing of $made files did not end as expected:"
  tail -n 5 "$work/out.txt"
  exit 1
fi

ms() { awk -v ns="$1" 'BEGIN { printf "%.1f ms", ns / 1e6 }'; }
echo "listing_bench: $made files, best of $rounds runs"
echo "  travox /D answered N: $(ms "$best_listing")"
echo "  ls -f | sort:         $(ms "$best_ls")"
awk -v a="$best_listing" -v b="$best_ls" 'BEGIN { printf "  ratio:                %.2f\n", a / b }'
