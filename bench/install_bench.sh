#!/usr/bin/env bash
# The installer on a generated distribution of 20,000 files and 200 MiB over
# its four archives (built by corv-mkdist), keys piped, against what a user
# could do instead: tar -x -I zstd of the same four payloads, each followed by mv of
# its files into the same tree, in the same run. Three layouts:
#   one drive     distribution C:\SETUP, target C:\CORV (the mover renames)
#   two drives    distribution A:\, target C:\CORV on the same host file
#                 system (the mover moves each file by one rename, as mv
#                 does; tar -x + cp -p + rm, what a copy across drives
#                 costs, is timed too)
#   two file systems  the same with A: on a tmpfs (both copy; needs root and
#                 mount namespaces)
# The installer waits 5.4 s by design (four pauses of 500 ms, two of 200 ms,
# "Installation Complete." for 3000 ms): its figure is its time beyond
# those. Medians of several rounds, the files in the page cache for both.
# Peak resident memory: of the installer's whole tree (/usr/bin/time -v
# reports its largest process), of the installer alone (its VmHWM, read as
# installer/memory.sh reads it), and of each archive program alone.
#
#   INSTALL_BENCH_ROUNDS=5 bench/install_bench.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
source bench/common.bash
for prog in corv-mkdist install travox doscmd corv-sfx; do
  [ -x "build/bin/$prog" ] || { echo "install_bench: build/bin/$prog is not built" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "install_bench: needs /usr/bin/time (Debian package time)" >&2; exit 1; }
rounds=${INSTALL_BENCH_ROUNDS:-5}
work=$root/build/bench-data/install
waits_ns=5400000000

if [ "${1:-}" != "--inside" ]; then
  rm -rf "$work"
  mkdir -p "$work/src"
  # 5,000 files of 10,486 bytes in each folder (the last one shorter): 20,000
  # files and 200 MiB in all, random bytes, 8.3 names of their own per folder.
  for folder in MAIN:M DATA:D DISPLAY:S HELP:H; do
    mkdir "$work/src/${folder%:*}"
    head -c $((5000 * 10486 - 1000)) /dev/urandom | split -b 10486 -a 4 -d - "$work/src/${folder%:*}/${folder#*:}"
  done
  echo "Read me." >"$work/src/READ.ME"
  echo "Corvaline, a benchmark's distribution" >"$work/src/FILE_ID.DIZ"
  # Random bytes do not compress at any level: the quickest builds the same.
  build/bin/corv-mkdist --level 1 "$work/src" "$work/dist"
  rm -rf "$work/src"
  for a in MAIN DATA DISPLAY HELP; do payload "$work/dist/$a.DAT" "$work/$a.tar.zst"; done
  echo "Installing 20,000 files, 200 MiB: the installer beyond its 5.4 s of waits against tar -x + mv;"
  echo "median of $rounds rounds"
  bash "$0" --inside "one drive"
  bash "$0" --inside "two drives"
  if [ "$(id -u)" -eq 0 ] && unshare -m --propagation private true 2>/dev/null; then
    # The mount lives only in the namespace of this one run.
    unshare -m --propagation private bash -c \
      'mkdir -p "$1/fs2" && mount -t tmpfs -o size=1g tmpfs "$1/fs2" && bash "$2" --inside "two file systems"' \
      _ "$work" "$0"
  else
    echo "two file systems: skipped (needs root and mount namespaces)"
  fi
  rm -rf "$work"
  exit 0
fi

layout=$2
case $layout in
  "one drive") a=$work/c/SETUP c=$work/c drives="C=$work/c" ;;
  "two drives") a=$work/a c=$work/c drives="A=$work/a;C=$work/c" ;;
  "two file systems") a=$work/fs2/a c=$work/c drives="A=$work/fs2/a;C=$work/c" ;;
esac
target=$c/CORV
temp=$a/T

fresh() {
  rm -rf "$work/c" "$work/a" "${work:?}/fs2/a"
  mkdir -p "$a" "$c"
  cp -p "$work/dist"/* "$a/"
}

installed() {
  local n
  n=$(find "$target" -type f | wc -l)
  [ "$n" -eq 20002 ] || { echo "install_bench ($layout): $n files in the target, not 20,002" >&2; exit 1; }
}

install_once() {  # [time -v output: then COMSPEC notes the installer's own peak]
  (cd "$a" && printf '\r' | env -u COMSPEC DOS_DRIVES="$drives" \
    ${1:+COMSPEC="$root/bench/peak-interpreter" PEAK_DOSCMD="$a/doscmd" PEAK_LOG="$work/own" /usr/bin/time -v -o "$1"} \
    ./install >/dev/null)
}

# tar -x of each payload into a directory of the distribution's drive, then
# mv (or cp -p and rm) of what it gave into the archive's place in the tree.
by_hand() {  # mv|cp
  mkdir -p "$target/DISPLAY" "$target/HELP" "$temp"
  for pair in MAIN: DATA: DISPLAY:DISPLAY HELP:HELP; do
    (cd "$temp" && tar -x -I zstd -f "$work/${pair%:*}.tar.zst")
    if [ "$1" = mv ]; then
      find "$temp" -mindepth 1 -maxdepth 1 -exec mv -t "$target/${pair#*:}" {} +
    else
      find "$temp" -mindepth 1 -maxdepth 1 -exec cp -p -t "$target/${pair#*:}" {} +
      find "$temp" -mindepth 1 -delete
    fi
  done
  cp -p "$a/READ.ME" "$a/FILE_ID.DIZ" "$target/"
  rmdir "$temp"
}

inst="" ref="" ratio="" ref_cp="" ratio_cp=""
for ((r = 0; r < rounds; r++)); do
  fresh
  t=$(timed install_once)
  installed
  beyond=$((t - waits_ns))
  inst+="$beyond "
  fresh
  h=$(timed by_hand mv)
  installed
  ref+="$h " ratio+="$(awk -v a="$beyond" -v b="$h" 'BEGIN { print a / b }') "
  if [ "$layout" = "two drives" ]; then
    fresh
    h=$(timed by_hand cp)
    installed
    ref_cp+="$h " ratio_cp+="$(awk -v a="$beyond" -v b="$h" 'BEGIN { print a / b }') "
  fi
done
ms() { median | awk '{ printf "%7.0f ms", $1 / 1e6 }'; }
printf '  %-17s install %s, tar -x + mv %s; ratio %.2f (median of the rounds)\n' "$layout" \
  "$(echo "$inst" | ms)" "$(echo "$ref" | ms)" "$(echo "$ratio" | median)"
if [ -n "$ref_cp" ]; then
  printf '  %-17s                    tar -x + cp -p + rm %s; ratio %.2f\n' "" "$(echo "$ref_cp" | ms)" \
    "$(echo "$ratio_cp" | median)"
fi

# Memory, in a round of its own.
fresh
: >"$work/own"
install_once "$work/time"
installed
all=$(awk -F: '/Maximum resident set size/ { print $2 + 0 }' "$work/time")
own=$(sort -n "$work/own" | tail -1)
sfx=""
for name in MAIN DATA DISPLAY HELP; do
  rm -rf "$temp" && mkdir -p "$temp"
  (cd "$temp" && /usr/bin/time -f %M -o "$work/time" "$a/$name.DAT")
  sfx+="$name $(cat "$work/time") kB, "
done
rm -rf "$temp"
echo "                    peak RSS: install with its children $all kB, install alone $own kB;"
echo "                    archive programs alone: ${sfx%, }"
