#!/usr/bin/env bash
# The compressed archives on a real tree, against tar and zstd -19 of the
# same folders, in the same run: the payload sizes, the time corv-mkdist
# takes to build the distribution, and the time and peak memory of
# unpacking the four archives against tar -x -I zstd of those streams.
# The tree: 150 C headers of /usr/include, 40 programs of /usr/bin, 20
# licence texts and 300 kernel headers, flattened into the four folders
# under 8.3 names. Medians of several rounds; files in the page cache.
#
#   bench/compress_bench.sh [ROUNDS]   (default 5; needs build/bin, zstd, /usr/bin/time)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
rounds=${1:-5}
bin=$root/build/bin
for prog in corv-mkdist corv-sfx travox doscmd; do
  [ -x "$bin/$prog" ] || { echo "compress_bench: build/bin/$prog is not built (run make)" >&2; exit 1; }
done
for tool in zstd tar /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "compress_bench: needs $tool" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/corv-compress-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin"
cp "$bin/corv-mkdist" "$bin/corv-sfx" "$bin/travox" "$bin/doscmd" "$work/bin/"
printf '#!/bin/sh\n' >"$work/bin/install"
chmod +x "$work/bin/install"

source bench/common.bash

# Copies the first COUNT regular files of the list on standard input into
# FOLDER as PREFIX001.EXT, ... with their dates.
fill() {  # FOLDER PREFIX EXT COUNT
  local folder=$1 prefix=$2 ext=$3 count=$4 n=0 f
  mkdir -p "$folder"
  while IFS= read -r f && [ "$n" -lt "$count" ]; do
    [ -f "$f" ] && [ ! -L "$f" ] && [ -r "$f" ] || continue
    n=$((n + 1))
    cp -p "$f" "$folder/$(printf '%s%03d%s' "$prefix" "$n" "$ext")"
  done
}

src=$work/src
fill "$src/DISPLAY" H .H 150 < <(ls /usr/include/*.h)
fill "$src/MAIN" P .EXE 40 < <(find /usr/bin -maxdepth 1 -type f -size +20k | sort)
fill "$src/HELP" L .TXT 20 < <(ls /usr/share/common-licenses/* /usr/share/doc/*/copyright 2>/dev/null)
fill "$src/DATA" K .H 300 < <(find /usr/include/linux -name '*.h' -type f | sort)
echo readme >"$src/READ.ME"
echo id >"$src/FILE_ID.DIZ"
folders=(MAIN DATA DISPLAY HELP)
echo "The tree: $(du -sb "$src" | cut -f1) bytes in $(find "$src" -type f | wc -l) files"

# The reference: tar -c --format=pax | zstd -19 of each folder.
: >"$work/build.txt"
: >"$work/ref-build.txt"
for ((r = 0; r < rounds; r++)); do
  rm -rf "$work/dist"
  timed "$work/bin/corv-mkdist" "$src" "$work/dist" >>"$work/build.txt"
  start=$(now)
  for f in "${folders[@]}"; do
    (cd "$src/$f" && tar -c --format=pax -f - $(ls) | zstd -19 -q -c >"$work/$f.tar.zst")
  done
  echo $(($(now) - start)) >>"$work/ref-build.txt"
done

ours=0
theirs=0
for f in "${folders[@]}"; do
  payload "$work/dist/$f.DAT" "$work/$f.payload"
  a=$(stat -c %s "$work/$f.payload")
  b=$(stat -c %s "$work/$f.tar.zst")
  ours=$((ours + a))
  theirs=$((theirs + b))
  printf '  %-8s payload %9d bytes   tar | zstd -19 %9d bytes   ratio %.3f\n' "$f" "$a" "$b" \
    "$(echo "$a $b" | awk '{ print $1 / $2 }')"
done
printf 'payloads  %9d bytes   tar | zstd -19 %9d bytes   ratio %.3f (goal: at most 1.02)\n' "$ours" "$theirs" \
  "$(echo "$ours $theirs" | awk '{ print $1 / $2 }')"
printf 'build     corv-mkdist %.2f s (four archives at once)   tar | zstd -19, one folder after another %.2f s\n' \
  "$(median <"$work/build.txt" | awk '{ print $1 / 1e9 }')" "$(median <"$work/ref-build.txt" | awk '{ print $1 / 1e9 }')"

# Unpacking all four into fresh directories, both ways, turn about.
: >"$work/sfx.txt"
: >"$work/tar.txt"
: >"$work/sfx-mem.txt"
: >"$work/tar-mem.txt"
for ((r = 0; r < rounds; r++)); do
  for tool in sfx tar; do
    rm -rf "$work/out"
    for f in "${folders[@]}"; do mkdir -p "$work/out/$f"; done
    sync
    start=$(now)
    for f in "${folders[@]}"; do
      if [ $tool = sfx ]; then
        (cd "$work/out/$f" && /usr/bin/time -f %M -o "$work/mem" "$work/dist/$f.DAT")
      else
        (cd "$work/out/$f" && /usr/bin/time -f %M -o "$work/mem" tar -x -I zstd -f "$work/$f.tar.zst")
      fi
      cat "$work/mem" >>"$work/$tool-mem.txt"
    done
    echo $(($(now) - start)) >>"$work/$tool.txt"
  done
done
sfxTime=$(median <"$work/sfx.txt" | awk '{ print $1 / 1e6 }')
tarTime=$(median <"$work/tar.txt" | awk '{ print $1 / 1e6 }')
printf 'unpack    corv-sfx %.1f ms (%d KB peak)   tar -x -I zstd %.1f ms (%d KB peak)   ratio %.2f (goal: at most 1.2)\n' \
  "$sfxTime" "$(sort -n "$work/sfx-mem.txt" | tail -1)" "$tarTime" "$(sort -n "$work/tar-mem.txt" | tail -1)" \
  "$(echo "$sfxTime $tarTime" | awk '{ print ($2 > 0) ? $1 / $2 : 0 }')"
