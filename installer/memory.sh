#!/usr/bin/env bash
# Peak resident memory of a whole installation, measured with
# /usr/bin/time -v, for distributions of 10 and of 10,000 files made by
# archive programs of this script (shell scripts writing files into their
# current directory). Reported per size, as medians of the rounds:
#   all   the installer with its children (the largest of the processes)
#   own   the installer alone: its VmHWM, read by a command interpreter
#         wrapper at each child start and after the last child
set -euo pipefail
cd "$(dirname "$0")/.."
install="$PWD/build/bin/install"
doscmd="$PWD/build/bin/doscmd"
travox="$PWD/build/bin/travox"
for p in "$install" "$doscmd" "$travox"; do
  [ -x "$p" ] || { echo "memory.sh: $p is not built" >&2; exit 1; }
done
work="$PWD/build/bench-data/install-memory"
rounds=${INSTALL_MEMORY_ROUNDS:-3}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# An archive of `count` files of 100 bytes, named PREFIX0.DAT and on.
archive() {  # file count prefix
  printf '#!/bin/sh\ni=0\nwhile [ $i -lt %d ]; do printf %%0100d 0 > %s$i.DAT; i=$((i + 1)); done\n' \
    "$2" "$3" > "$1"
}

for files in 10 10000; do
  all=() own=()
  for ((r = 0; r < rounds; r++)); do
    rm -rf "$work"
    mkdir -p "$work/C/SETUP"
    dist="$work/C/SETUP"
    i=0
    for a in MAIN DATA DISPLAY HELP; do
      archive "$dist/$a.DAT" $((files / 4 + (i < files % 4 ? 1 : 0))) "${a:0:1}"
      i=$((i + 1))
    done
    cp "$travox" "$dist/TRAVOX"
    echo "read me" > "$dist/READ.ME"
    echo "corvaline" > "$dist/FILE_ID.DIZ"
    # The wrapper notes the installer's (its parent's) peak, runs doscmd,
    # and notes it again.
    cat > "$work/comspec" <<WRAP
#!/bin/sh
grep VmHWM /proc/\$PPID/status >> "$work/own"
"$doscmd" "\$@"
status=\$?
grep VmHWM /proc/\$PPID/status >> "$work/own"
exit \$status
WRAP
    chmod +x "$work/comspec"
    (cd "$dist" && printf '\r' | COMSPEC="$work/comspec" DOS_DRIVES="C=$work/C" \
      /usr/bin/time -v -o "$work/time" "$install" > /dev/null)
    moved=$(find "$work/C/CORV" -type f -name '*.DAT' | wc -l)
    [ "$moved" -eq "$files" ] || { echo "memory.sh: $moved of $files files installed" >&2; exit 1; }
    all+=("$(awk -F: '/Maximum resident set size/ { print $2 + 0 }' "$work/time")")
    own+=("$(awk '{ print $2 }' "$work/own" | sort -n | tail -1)")
  done
  echo "$files files: peak RSS all $(printf '%s\n' "${all[@]}" | median) kB," \
       "installer alone $(printf '%s\n' "${own[@]}" | median) kB ($rounds rounds)"
done
