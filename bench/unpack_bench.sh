#!/usr/bin/env bash
# Unpacking speed and peak memory of the archive program against tar -x -I
# zstd of the very same compressed payload (cut out of the .DAT file), in
# the same run: 200 MiB as 200 files of 1 MiB, and as 5,000 files of 40 KiB.
# Medians of several rounds; the files are in the page cache for both
# tools. Random bytes do not compress: this is the writing, the checksum
# and the passes over the archive; bench/compress_bench.sh has a real tree.
#
#   bench/unpack_bench.sh [ROUNDS]     (default 5; needs build/bin and /usr/bin/time)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
rounds=${1:-5}
bin=$root/build/bin
for prog in corv-mkdist corv-sfx travox doscmd; do
  [ -x "$bin/$prog" ] || { echo "unpack_bench: build/bin/$prog is not built (run make)" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "unpack_bench: needs /usr/bin/time (Debian package time)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/corv-unpack-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

# corv-mkdist wants every program of a distribution; the installer is only
# copied, so a placeholder does for this measurement.
mkdir -p "$work/bin"
cp "$bin/corv-mkdist" "$bin/corv-sfx" "$bin/travox" "$bin/doscmd" "$work/bin/"
printf '#!/bin/sh\n' >"$work/bin/install"
chmod +x "$work/bin/install"

source bench/common.bash

# Runs "$@" in a fresh empty directory; appends "seconds kilobytes".
measure() {
  local out=$1
  shift
  rm -rf "$work/out"
  mkdir "$work/out"
  (cd "$work/out" && /usr/bin/time -f '%e %M' -o "$work/time" "$@" >/dev/null)
  cat "$work/time" >>"$out"
}

shape() {
  local label=$1 count=$2 size=$3
  local src=$work/src-$label
  mkdir -p "$src/MAIN" "$src/DATA" "$src/DISPLAY" "$src/HELP"
  echo readme >"$src/READ.ME"
  echo id >"$src/FILE_ID.DIZ"
  head -c $((count * size)) /dev/urandom >"$work/blob"
  split -b "$size" -d -a 6 "$work/blob" "$src/MAIN/F"
  rm "$work/blob"
  # Random bytes do not compress at any level: the quickest builds the same.
  "$work/bin/corv-mkdist" --level 1 "$src" "$work/dist-$label"
  local dat=$work/dist-$label/MAIN.DAT
  payload "$dat" "$work/payload.tar.zst"

  : >"$work/sfx.txt"
  : >"$work/tar.txt"
  for ((r = 0; r < rounds; r++)); do
    measure "$work/sfx.txt" "$dat"
    measure "$work/tar.txt" tar -x -I zstd -f "$work/payload.tar.zst"
  done
  local sfxTime tarTime sfxMem tarMem
  sfxTime=$(cut -d' ' -f1 "$work/sfx.txt" | median)
  tarTime=$(cut -d' ' -f1 "$work/tar.txt" | median)
  sfxMem=$(cut -d' ' -f2 "$work/sfx.txt" | sort -n | tail -1)
  tarMem=$(cut -d' ' -f2 "$work/tar.txt" | sort -n | tail -1)
  printf '%-28s corv-sfx %6.2f s %6d KB peak   tar -x -I zstd %6.2f s %6d KB peak   ratio %.2f\n' \
    "$label ($count files, $((count * size / 1048576)) MiB)" "$sfxTime" "$sfxMem" "$tarTime" "$tarMem" \
    "$(echo "$sfxTime $tarTime" | awk '{ print ($2 > 0) ? $1 / $2 : 0 }')"
  if command -v strace >/dev/null; then
    rm -rf "$work/out" && mkdir "$work/out"
    local calls
    calls=$(cd "$work/out" && strace -c -f -o "$work/strace" "$dat" && awk '$NF == "total" { print $4 }' "$work/strace")
    rm -rf "$work/out" && mkdir "$work/out"
    local tarCalls
    tarCalls=$(cd "$work/out" && strace -c -f -o "$work/strace" tar -x -I zstd -f "$work/payload.tar.zst" &&
      awk '$NF == "total" { print $4 }' "$work/strace")
    printf '%-28s host calls: corv-sfx %d, tar -x -I zstd %d (both processes)\n' "" "$calls" "$tarCalls"
  fi
  rm -rf "$src" "$work/dist-$label" "$work/payload.tar.zst" "$work/out"
}

echo "Unpacking 200 MiB, median of $rounds rounds (peak memory: the largest round)"
shape large 200 1048576
shape many 5120 40960
