#!/usr/bin/env bash
# The seeds of archive_fuzz: the archive parts of a small distribution that
# corv-mkdist makes, as it stores them (zstd) and decoded (a plain tar
# stream, the format of earlier builds), one file each in CORPUS.
#
#   distribution/fuzz_seeds.sh CORV-MKDIST CORPUS
set -euo pipefail

mkdist=$1
corpus=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

src=$work/source
mkdir -p "$src/MAIN" "$src/DATA" "$src/DISPLAY" "$src/HELP"
printf 'first file\n' >"$src/MAIN/A.TXT"
printf '\000\001\002\377binary\n' >"$src/MAIN/B.BIN"
: >"$src/MAIN/EMPTY"
printf '[corv]\npath=C:\\CORV\n' >"$src/DATA/CORV.INI"
printf 'keys\n' >"$src/HELP/KEYS.HLP"
printf 'read me\n' >"$src/READ.ME"
printf 'file id\n' >"$src/FILE_ID.DIZ"
touch -d '2001-02-03 04:05:06.789' "$src"/MAIN/* "$src"/DATA/* "$src"/HELP/*
"$mkdist" --level 3 "$src" "$work/dist" >/dev/null

mkdir -p "$corpus"
# A little-endian 64-bit number at byte $2 of file $1.
number() { od -An -tu8 --endian=little -j "$2" -N 8 "$1" | tr -d ' '; }
for dat in "$work"/dist/*.DAT; do
  name=$(basename "$dat" .DAT)
  size=$(stat -c %s "$dat")
  # The trailer's last 64 bytes: magic, start, size, checksum, magic.
  start=$(number "$dat" $((size - 56)))
  length=$(number "$dat" $((size - 48)))
  tail -c +$((start + 1)) "$dat" | head -c "$length" >"$corpus/$name.zst"
  zstd -q -d -c "$corpus/$name.zst" >"$corpus/$name.tar"
done
