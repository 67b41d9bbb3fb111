# Helpers of the benchmark scripts (sourced, not run by bench/run.sh).

now() { date +%s%N; }

# Runs a command after writing back what earlier ones left dirty; prints
# how long it took, in nanoseconds.
timed() {  # command...
  sync
  local start
  start=$(now)
  "$@"
  echo $(($(now) - start))
}

# The median of the numbers on standard input, separated by blanks or
# line ends.
median() {
  tr ' ' '\n' | grep -v '^$' | sort -g |
    awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# Writes the tar payload of a .DAT file (the bytes between the archive
# program and the 64-byte trailer that says where they lie) to a file.
payload() {  # DAT OUT
  local total start length
  total=$(stat -c %s "$1")
  start=$(tail -c 56 "$1" | head -c 8 | od -An -t u8 | tr -d ' ')
  length=$(tail -c 48 "$1" | head -c 8 | od -An -t u8 | tr -d ' ')
  if [ $((start + length + 64)) -ne "$total" ]; then
    echo "payload: $1 has no trailer of the kind expected" >&2
    return 1
  fi
  tail -c $((length + 64)) "$1" | head -c "$length" >"$2"
}
